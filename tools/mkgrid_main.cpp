/*
 * Runs mkgrid as a program: unless AnswerAbout settles the command line, RunMkgrid's result
 * becomes the exit status.
 */
#include "cli.h"
#include "mkgrid.h"
#include "stdfiles.h"

namespace vexmoor {

namespace {

// The limits restate MIN_WIDTH, MIN_HEIGHT and the int16_t range RunMkgrid parses into; change
// them together.
const About ABOUT{"mkgrid",
                  "Usage: mkgrid FILE WIDTH HEIGHT\n"
                  "Creates FILE, an empty map database of WIDTH x HEIGHT squares (width 13 to\n"
                  "32767, height 6 to 32767). It never writes over anything that has the name.\n"
                  "\n",
                  "Example: mkgrid vxmap.dat 200 300. See mkgrid(1).\n"};

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    if (AnswerAbout(argc, argv, ABOUT)) return 0;
    return RunMkgrid(argc, argv);
}
