// --help and --version of every program, and every other command line as
// it was.
#include <gtest/gtest.h>

#include "suite.h"

namespace vexmoor {

namespace {

TEST(About, EveryProgramAnswersHelpAndVersion) {
    for (const std::string& program : SuitePrograms()) {
        SCOPED_TRACE(program);
        RunResult help = RunProgram(program, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.rfind("Usage: " + program + " ", 0) == 0 ||
                    help.out.rfind("usage: " + program + " ", 0) == 0)
            << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
        EXPECT_TRUE(help.files.empty());

        RunResult version = RunProgram(program, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, program + " (Vexmoor map suite) " VEXMOOR_VERSION "\n");
        EXPECT_EQ(version.err, "");
        EXPECT_TRUE(version.files.empty());
    }
}

// Only the one argument is an option; with others, the words are what they
// always were: file names, targets, flags.
TEST(About, OtherCommandLinesAreUnchanged) {
    const std::string mkgrid_usage =
        "\r\nVexmoor database generator for ORVANE\n"
        "Usage: mkgrid <database filename to create> <width> <height>\n"
        "width must be at least 13, height at least 6.\n"
        "Example: mkgrid vxmap.dat 200 300 creates a database of 200x300 squares\n\n";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {"mkgrid", {"--help", "20", "10"}, 0,
         "\r\nVexmoor database generator for ORVANE\nCreating database '--help'...\nDatabase successfully created\n", ""},
        {"mkgrid", {"--version", "x"}, 1, mkgrid_usage, ""},
        {"orvane", {"--version", "lpt1"}, 1, "", "\r\n\nVexmoor Map Editor v1.4\n\rCan't find '--version' file\n"},
        {"retagsq", {"--help", "b.dat"}, 1,
         "\n\nDatabase conversion program v1.0 for ORVANE (Vexmoor Mapper)\n"
         "Usage: " + BinPath("retagsq") + " <source> <dest> <conversion list>\n"
         "  <source>    : the map data you want to convert\n"
         "  <dest>      : the file you want to convert to\n"
         "  <conv.list> : description of conversion items\n", ""},
        {"prnview", {"--version", "lpt2"}, 2, "", "usage: prnview [-o folder] [-p pages] spoolfile\n  pages: 3, 2-5, or -2 for the last two\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args[0]);
        RunResult r = RunProgram(c.program, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace

}  // namespace vexmoor
