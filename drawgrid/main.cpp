#include "drawgrid.h"
#include "mapshare.h"

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunDrawgrid(argc, argv);
}
