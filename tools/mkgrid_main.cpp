#include "mkgrid.h"
#include "mapshare.h"

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunMkgrid(argc, argv);
}
