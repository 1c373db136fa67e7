/*
 * Hands the command line to RunHuntgrid, whose result becomes the exit status, unless AnswerAbout
 * settles the run first.
 */
#include "cli.h"
#include "huntgrid.h"
#include "stdfiles.h"

namespace vexmoor {

namespace {

const About ABOUT{"huntgrid",
                  "Usage: huntgrid TARGET [DATABASE]\n"
                  "Lists every square of DATABASE (else setup.txt's DBAS file, else vxmap.dat)\n"
                  "that holds TARGET, on the screen and in search.lst, at positions in the last\n"
                  "coordinate system of setup.txt. TARGET is a creature number (12), a plant\n"
                  "of plants.dat (Oak) or *n, a structure of terrain.dat (Ca) or !n.\n"
                  "\n",
                  "See huntgrid(1).\n"};

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    // Has to come before RunHuntgrid, which returns 1 when terrain.dat or plants.dat can't be
    // read, before it looks at any argument.
    if (AnswerAbout(argc, argv, ABOUT)) return 0;
    return RunHuntgrid(argc, argv);
}
