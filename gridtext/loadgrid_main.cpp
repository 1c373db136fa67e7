/*
 * Calls OpenStandardFiles before any other work, then exits with RunLoadgrid's status.
 */
#include "loadgrid.h"
#include "stdfiles.h"

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunLoadgrid(argc, argv);
}
