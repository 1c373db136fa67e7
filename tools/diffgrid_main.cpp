#include "diffgrid.h"

int main(int argc, char** argv) { return RunDiffgrid(argc, argv); }
