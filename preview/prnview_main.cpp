#include <cstdio>

#include "cli.h"
#include "prnview.h"
#include "stdfiles.h"

namespace vexmoor {

namespace {

void Usage() {
    std::fputs(
        "Usage: prnview [-o FOLDER] [-p PAGES] SPOOLFILE\n"
        "Draws what a LaserJet (PCL) or EPSON (ESC/P) printer would print from\n"
        "SPOOLFILE: page-1.png, page-2.png, ... and printout.pdf, in FOLDER or here.\n"
        "\n"
        "  -o FOLDER  write the pages into FOLDER\n"
        "  -p PAGES   draw only these pages: 3, 2-5, or -2 for the last two\n"
        "  --help     show this help and end\n"
        "  --version  show the version and end\n"
        "\n"
        "See prnview(1).\n",
        stdout);
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    if (AnswerAbout(argc, argv, "prnview", Usage)) return 0;
    return PrnviewMain(argc, argv);
}
