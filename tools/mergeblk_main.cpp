#include "mergeblk.h"
#include "mapshare.h"

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunMergeblk(argc, argv);
}
