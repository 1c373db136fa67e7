/*
 * Runs retagsq as a program: a command line AnswerAbout does not settle goes to RunRetagsq, which
 * returns the exit status.
 */
#include "cli.h"
#include "retagsq.h"
#include "stdfiles.h"

namespace vexmoor {

namespace {

const About ABOUT{"retagsq",
                  "Usage: retagsq SOURCE DEST LIST\n"
                  "Writes DEST, a copy of the database SOURCE with its item codes rewritten by\n"
                  "the conversion list LIST (LIST.vxl when the name has no dot): one pair of\n"
                  "codes a line, old then new, up to a line that begins with '*'.\n"
                  "\n",
                  "See retagsq(1).\n"};

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    // Comes before RunRetagsq, so an answered command line exits 0 without the banner and with no
    // database opened.
    if (AnswerAbout(argc, argv, ABOUT)) return 0;
    return RunRetagsq(argc, argv);
}
