/*
 * Calls OpenStandardFiles first; RunMergegrid's 0, 1 or 2 becomes the exit status.
 */
#include "mergegrid.h"
#include "stdfiles.h"

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunMergegrid(argc, argv);
}
