/*
 * Passes the command line to RunMergeblk and exits with its status, unless AnswerAbout ends the
 * run first with 0.
 */
#include "cli.h"
#include "mergeblk.h"
#include "stdfiles.h"

namespace vexmoor {

namespace {

// The two flags exclude each other: RunMergeblk takes one word, as argument 9, and a tenth
// argument gets its usage text.
const About ABOUT{"mergeblk",
                  "Usage: mergeblk SOURCE DEST X0 Y0 X1 Y1 WIDTH HEIGHT [over|crck]\n"
                  "Merges the block of WIDTH x HEIGHT squares at column X0, row Y0 of the\n"
                  "database SOURCE into DEST at column X1, row Y1 (database columns and rows,\n"
                  "from 0). Conflicts are listed on the screen and in error.lst, at positions\n"
                  "in the last coordinate system of setup.txt.\n"
                  "\n"
                  "  over                   overwrite the destination squares instead of merging\n"
                  "  crck                   take source items below 100 as numbered plants (*n)\n",
                  "Keep a backup of DEST. See mergeblk(1).\n"};

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    if (AnswerAbout(argc, argv, ABOUT)) return 0;
    // 0 only once the destination is flushed and closed and the conflict list closed without
    // error.
    return RunMergeblk(argc, argv);
}
