/*
 * Opens the standard files first, then hands over to PrnviewMain.
 */
#include "prnview.h"
#include "stdfiles.h"

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    return PrnviewMain(argc, argv);
}
