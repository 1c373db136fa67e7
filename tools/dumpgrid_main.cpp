#include "dumpgrid.h"

int main(int argc, char** argv) { return RunDumpgrid(argc, argv); }
