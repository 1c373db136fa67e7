#include "mkgrid.h"

int main(int argc, char** argv) { return RunMkgrid(argc, argv); }
