#include "mergeblk.h"

int main(int argc, char** argv) { return RunMergeblk(argc, argv); }
