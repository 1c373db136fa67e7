/*
 * Starts diffgrid: OpenStandardFiles runs first, then RunDiffgrid's result becomes the exit
 * status.
 */
#include "diffgrid.h"
#include "stdfiles.h"

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunDiffgrid(argc, argv);
}
