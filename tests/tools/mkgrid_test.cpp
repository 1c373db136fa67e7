/*
 * Runs the mkgrid program with chosen arguments and compares its whole output, its exit status and
 * the files it leaves with what is expected. The tests go from successful creation through
 * rejected arguments and names already in use to failures while creating or writing. The expected
 * texts are built from the shared banner, so a change of wording in the program must be matched
 * here to the byte.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "mapbytes.h"
#include "run_program.h"

namespace vexmoor {

namespace {

const std::string BANNER = "\r\nVexmoor database generator for ORVANE\n";
const std::string USAGE =
    "Usage: mkgrid <database filename to create> <width> <height>\n"
    "width must be at least 13, height at least 6.\n"
    "Example: mkgrid vxmap.dat 200 300 creates a database of 200x300 squares\n\n";

// The name is echoed exactly as given on the command line, and both lines are expected only when
// creation succeeds.
std::string Created(const std::string& name) {
    return BANNER + "Creating database '" + name + "'...\nDatabase successfully created\n";
}

TEST(Mkgrid, CreatesEmptyDatabaseHeightFirst) {
    struct Case {
        std::vector<std::string> args;
        int width, height;
    } cases[] = {
        {{"small.dat", "13", "6"}, 13, 6},
        {{"vxmap.dat", "200", "300"}, 200, 300},
        {{"m.dat", "20abc", " 7"}, 20, 7},  // digits up to the first non-digit
        {{"m.dat", "+32", "006"}, 32, 6},
    };
    for (const Case& c : cases) {
        RunResult r = RunProgram("mkgrid", c.args);
        EXPECT_EQ(r.out, Created(c.args[0])) << c.args[1];
        EXPECT_EQ(r.status, 0);
        // Exactly one file may be left, so a stray temporary file fails the test too.
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files[c.args[0]], EmptyMap(c.width, c.height)) << c.args[1];
    }
    // The header bytes themselves: height 300 (2C 01) before width 200 (C8 00).
    RunResult r = RunProgram("mkgrid", {"vxmap.dat", "200", "300"});
    EXPECT_EQ(r.files["vxmap.dat"].substr(0, 4), std::string("\x2C\x01\xC8\x00", 4));
    // 200 * 300 squares of 8 bytes make 480000, and the 4 header bytes bring it to 480004.
    EXPECT_EQ(r.files["vxmap.dat"].size(), 480004u);
}

TEST(Mkgrid, WrongArgumentsGiveUsageAndNoFile) {
    // 12 and 5 lie just below the least width and height, so they pin both limits from below.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"x.dat"},
        {"x.dat", "13"},
        {"x.dat", "12", "6"},
        {"x.dat", "13", "5"},
        {"x.dat", "13", "6", "extra"},
        {"x.dat", "abc", "6"},
        {"x.dat", "-200", "300"},
        {"x.dat", "32768", "6"},   // does not fit in 16 bits
        {"x.dat", "13", "65542"},  // would wrap to 6
    };
    for (const auto& args : cases) {
        RunResult r = RunProgram("mkgrid", args);
        EXPECT_EQ(r.out, BANNER + USAGE) << testing::PrintToString(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.files.empty());
    }
}

TEST(Mkgrid, NeverOverwritesAnExistingName) {
    RunResult r = RunProgram("mkgrid", {"old.dat", "13", "6"}, {{"old.dat", "keep me"}});
    EXPECT_EQ(r.out, BANNER + "Error: 'old.dat' file already exists\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files["old.dat"], "keep me");

    // A link that leads nowhere is a name in use too: nothing is created through it.
    TempDir d;
    ASSERT_EQ(symlink("target.dat", (d / "link.dat").c_str()), 0);
    r = RunProgramIn(d.path, "mkgrid", {"link.dat", "13", "6"});
    EXPECT_EQ(r.out, BANNER + "Error: 'link.dat' file already exists\n");
    EXPECT_EQ(r.status, 1);
    // access is asked about the target itself, since a file made through the link would appear
    // under that name.
    EXPECT_NE(access((d / "target.dat").c_str(), F_OK), 0);
}

TEST(Mkgrid, FailuresToCreateOrWriteLeaveNoFile) {
    const std::string error = "Error while creating database (possibly disk full)\n";
    RunResult r = RunProgram("mkgrid", {"nodir/x.dat", "13", "6"});
    // The line announcing the creation comes out before the failure, so it is expected ahead of
    // the error.
    EXPECT_EQ(r.out, BANNER + "Creating database 'nodir/x.dat'...\n" + error);
    EXPECT_EQ(r.status, 1);

    // 8 MB of squares where only 1 MiB fits: the partial file must not be left.
    FileSizeLimit limit(1 << 20);
    // The limit is set after the first run, so it bears on this one alone.
    r = RunProgram("mkgrid", {"big.dat", "1000", "1000"});
    EXPECT_EQ(r.out, BANNER + "Creating database 'big.dat'...\n" + error);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.files.empty());
}

}  // namespace

}  // namespace vexmoor
