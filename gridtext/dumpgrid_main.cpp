/*
 * Opens the standard files, then exits with the status RunDumpgrid returns.
 */
#include "dumpgrid.h"
#include "stdfiles.h"

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunDumpgrid(argc, argv);
}
