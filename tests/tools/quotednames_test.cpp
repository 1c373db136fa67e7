// The tools quote a command-line name as one line that sends the terminal
// no command: its control codes show as '?'.
#include <gtest/gtest.h>

#include "mapbytes.h"
#include "run_program.h"

namespace vexmoor {

namespace {

// Only the ESC and the CR are control codes, so each turns into one '?', while the printable "[2J"
// between them comes through as it is.
const std::string CLEAR = "\x1b[2J\r", CLEAR_SHOWN = "?[2J?";

// Lays the files that the cases share over a case's own; a case entry under one of these four
// names would be replaced.
std::map<std::string, std::string> Files(std::map<std::string, std::string> more) {
    more["terrain.dat"] = ReadFile(SourcePath("data/terrain.dat"));
    more["plants.dat"] = ReadFile(SourcePath("data/plants.dat"));
    more["vxmap.dat"] = EmptyMap(20, 20);
    // An empty list is still one that opens, so retagsq given "conv" gets as far as complaining
    // about its map names.
    more["conv.vxl"] = "";
    return more;
}

TEST(QuotedNames, ControlCodesShowAsQuestionMarks) {
    const std::string name = CLEAR + "a.dat", shown = CLEAR_SHOWN + "a.dat";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        std::string said;
    } cases[] = {
        {"mkgrid", {name, "20", "20"}, {}, "Creating database '" + shown + "'...\n"},
        {"mkgrid", {name, "20", "20"}, {{name, ""}}, "Error: '" + shown + "' file already exists\n"},
        {"mergeblk", {name, "vxmap.dat", "0", "0", "0", "0", "2", "2"}, {}, "Can't find file " + shown + "\n"},
        {"mergeblk",
         {"vxmap.dat", name, "0", "0", "0", "0", "2", "2"},
         {{name, EmptyMap(20, 20)}},
         "Database '" + shown + "' have been updated successfully.\n"},
        {"mergeblk",
         {"vxmap.dat", "vxmap.dat", "0", "0", "5", "5", "2", "2", CLEAR},
         {},
         "Unrecognized flag: " + CLEAR_SHOWN + "\n"},
        {"huntgrid", {CLEAR + "zz"}, {}, "Error - Unrecognized parameter: '" + CLEAR_SHOWN + "zz'\n"},
        {"huntgrid", {"*5" + CLEAR}, {}, "Searching for '*5" + CLEAR_SHOWN + "'...\n"},
        {"retagsq", {"vxmap.dat", "out.dat", CLEAR}, {}, "can't open '" + CLEAR_SHOWN + "'\n"},
        {"retagsq", {name, "out.dat", "conv"}, {}, "can't open '" + shown + "'\n"},
        {"retagsq",
         {name, name, "conv"},
         {{name, EmptyMap(20, 20)}},
         "Error: '" + shown + "' and '" + shown + "' are the same file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.said);
        RunResult r = RunProgram(c.program, c.args, Files(c.files));
        // Looks for the line anywhere in the output, since banners and other lines may surround
        // it.
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        // Covers the whole output, so a second line that echoes the raw name fails too. The CR
        // can't be checked this way: huntgrid and mergeblk print carriage returns of their own.
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    }
}

}  // namespace

}  // namespace vexmoor
