// --help, -h and --version of every program, every other command line of the
// editor and the database tools as it was, and the one voice of the programs
// the suite adds.
#include <gtest/gtest.h>

#include "cli.h"
#include "suite.h"

namespace vexmoor {

namespace {

const char* const ADDED[] = {"prnview", "drawgrid", "dumpgrid", "loadgrid", "diffgrid"};

TEST(About, EveryProgramAnswersHelpAndVersion) {
    for (const std::string& program : SuitePrograms()) {
        SCOPED_TRACE(program);
        RunResult help = RunProgram(program, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("Usage: " + program + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find(ABOUT_OPTIONS), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
        EXPECT_TRUE(help.files.empty());
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;

        RunResult h = RunProgram(program, {"-h"});
        EXPECT_EQ(h.status, 0);
        EXPECT_EQ(h.out, help.out);
        EXPECT_EQ(h.err, "");

        RunResult version = RunProgram(program, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, program + " (Vexmoor map suite) " VEXMOOR_VERSION "\n");
        EXPECT_EQ(version.err, "");
        EXPECT_TRUE(version.files.empty());
    }
}

// For the editor and the database tools only the one argument is an option;
// with others, the words are what they always were: file names, targets,
// flags.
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
        // clang-format off
        {"mkgrid", {"--help", "20", "10"}, 0,
         "\r\nVexmoor database generator for ORVANE\nCreating database '--help'...\nDatabase successfully created\n", ""},
        {"mkgrid", {"-h", "20", "10"}, 0,
         "\r\nVexmoor database generator for ORVANE\nCreating database '-h'...\nDatabase successfully created\n", ""},
        {"mkgrid", {"--version", "x"}, 1, mkgrid_usage, ""},
        {"orvane", {"--version", "lpt1"}, 1, "", "\r\n\nVexmoor Map Editor v1.4\n\rCan't find '--version' file\n"},
        {"orvane", {"-h", "lpt1"}, 1, "", "\r\n\nVexmoor Map Editor v1.4\n\rCan't find '-h' file\n"},
        {"retagsq", {"--help", "b.dat"}, 1,
         "\n\nDatabase conversion program v1.0 for ORVANE (Vexmoor Mapper)\n"
         "Usage: " + BinPath("retagsq") + " <source> <dest> <conversion list>\n"
         "  <source>    : the map data you want to convert\n"
         "  <dest>      : the file you want to convert to\n"
         "  <conv.list> : description of conversion items\n", ""},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args[0]);
        RunResult r = RunProgram(c.program, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// The added programs read their options anywhere on the line, and a wrong
// one is a usage error: one line naming it, one pointing at --help, status 2.
TEST(About, AddedProgramsSpeakWithOneVoice) {
    for (const std::string program : ADDED) {
        SCOPED_TRACE(program);
        const std::string try_help = "Try '" + program + " --help' for more information.\n";
        RunResult bad = RunProgram(program, {"-x"});
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, program + ": Unrecognized option: '-x'\n" + try_help);
        RunResult unknown = RunProgram(program, {"a.dat", "--colour"});
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.err, program + ": Unrecognized option: '--colour'\n" + try_help);

        RunResult help = RunProgram(program, {"a.dat", "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out, RunProgram(program, {"--help"}).out);
        RunResult version = RunProgram(program, {"--version", "a.dat"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, program + " (Vexmoor map suite) " VEXMOOR_VERSION "\n");
        EXPECT_EQ(version.err, "");
        EXPECT_TRUE(version.files.empty());
    }
}

}  // namespace

}  // namespace vexmoor
