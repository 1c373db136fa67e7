/*
 * Runs OpenStandardFiles before RunDumpgrid, whose result becomes the exit status.
 */
#include "dumpgrid.h"
#include "mapshare.h"

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunDumpgrid(argc, argv);
}
