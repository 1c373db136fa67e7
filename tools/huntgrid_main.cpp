#include "huntgrid.h"

int main(int argc, char** argv) { return RunHuntgrid(argc, argv); }
