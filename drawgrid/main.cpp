/*
 * Sets up the standard files before anything else runs, then ends with RunDrawgrid()'s status.
 */
#include "drawgrid.h"
#include "stdfiles.h"

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunDrawgrid(argc, argv);
}
