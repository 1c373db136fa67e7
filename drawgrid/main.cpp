#include "drawgrid.h"

int main(int argc, char** argv) { return RunDrawgrid(argc, argv); }
