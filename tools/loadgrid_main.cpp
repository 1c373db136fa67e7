#include "loadgrid.h"

int main(int argc, char** argv) { return RunLoadgrid(argc, argv); }
