/*
 * Runs OpenStandardFiles before RunDiffgrid, whose result becomes the exit status.
 */
#include "diffgrid.h"
#include "mapshare.h"

int main(int argc, char** argv) {
    OpenStandardFiles();
    return RunDiffgrid(argc, argv);
}
