// Every program that opens a database, given a damaged one: one clear line,
// a non-zero exit status, and nothing written into the file.
#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>

#include "files.h"

namespace vexmoor {

namespace {

constexpr unsigned TIMEOUT = 10;  // seconds; a program that blocks fails instead of hanging the run

// Decides how Prepare makes map.dat. A directory and a FIFO have no bytes to compare afterwards,
// so the tests check those two differently.
enum class Kind { bytes, directory, fifo };

struct Damage {
    const char* what;
    Kind kind;
    std::string bytes;
};

// MapWith takes the height first, then the width and the number of squares that really follow,
// whereas Map(13, 6) takes the width first. Most entries set the header against the length: 300 by
// 200 promises 60000 squares and 78 follow. The largest header promises 1073676289 squares, whose
// size in bytes does not fit in 32 bits.
std::vector<Damage> Damages() {
    return {
        {"empty file", Kind::bytes, ""},
        {"half a header", Kind::bytes, std::string(3, '\x0D')},
        {"header only", Kind::bytes, MapWith(6, 13, 0)},
        {"zero width", Kind::bytes, MapWith(6, 0, 0)},
        {"zero height", Kind::bytes, MapWith(0, 13, 0)},
        {"zero width, squares after it", Kind::bytes, MapWith(6, 0, 78)},
        // -6 x -13 squares is 78 by the header's own arithmetic: the length matches.
        {"negative sizes matching the length", Kind::bytes, MapWith(-6, -13, 78)},
        {"negative height", Kind::bytes, MapWith(-1, 13, 78)},
        {"one square too many", Kind::bytes, MapWith(6, 13, 79)},
        {"one byte too many", Kind::bytes, MapWith(6, 13, 78) + "x"},
        {"one square too few", Kind::bytes, MapWith(6, 13, 77)},
        {"far shorter than its header says", Kind::bytes, MapWith(300, 200, 78)},
        {"header of the largest map", Kind::bytes, MapWith(32767, 32767, 78)},
        {"a directory", Kind::directory, ""},
        {"a FIFO", Kind::fifo, ""},
    };
}

// One command line that opens map.dat. The order of the fields matters, because Programs fills
// them by position and may leave out the last one.
struct Program {
    const char* role;  // also the test's name
    std::string program;
    std::vector<std::string> args;  // "map.dat" is the damaged database
    std::string prefix;             // fixed lines before the complaint
    std::string input = "";
};

// googletest finds this overload through the namespace of Program and prints the role where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const Program& p, std::ostream* os) { *os << p.role; }

const std::string HUNT_BANNER = "\r\nVexmoor search program for ORVANE\n";
const std::string MERGE_BANNER = "\r\nVexmoor map copy program for ORVANE\n";
const std::string RETAG_BANNER = "\n\nDatabase conversion program v1.0 for ORVANE (Vexmoor Mapper)\n";

// Each role puts map.dat in another argument place, with good.dat as the sound partner in the
// merges. The prefix must match what the program prints before the complaint to the letter,
// including the search text repeated by huntgrid.
std::vector<Program> Programs() {
    return {
        // The editor's start-up messages go to the console; only the complaint to standard output.
        {"Editor", "orvane", {"map.dat"}, "", "n\n"},
        {"Search", "huntgrid", {"1", "map.dat"}, HUNT_BANNER + "\rSearching for '1'...\n\n"},
        {"SearchByStructure", "huntgrid", {"Vi", "map.dat"}, HUNT_BANNER + "\rSearching for 'Vi'...\n\n"},
        {"ConversionSource", "retagsq", {"map.dat", "out.dat", "conv"}, RETAG_BANNER},
        {"MergeSource", "mergeblk", {"map.dat", "good.dat", "0", "0", "0", "0", "1", "1"}, MERGE_BANNER},
        {"MergeDestination", "mergeblk", {"good.dat", "map.dat", "0", "0", "0", "0", "1", "1"}, MERGE_BANNER},
        {"OverwriteDestination",
         "mergeblk",
         {"good.dat", "map.dat", "0", "0", "0", "0", "1", "1", "over"},
         MERGE_BANNER},
    };
}

class DamagedDatabase : public ::testing::Test {
protected:
    std::string dir = MakeTempDir();
    void TearDown() override { RemoveTree(dir); }

    // Builds a new directory for each damage, so a file left or changed by one run cannot affect
    // the next. The ASSERTs leave only this function, and the caller goes on after them.
    void Prepare(const Damage& d) {
        RemoveTree(dir);
        dir = MakeTempDir();
        PutNameFiles(dir);
        // The conversion is called with "conv" and needs this table, so that the damaged database
        // is the only thing left to complain about.
        WriteFile(dir + "/conv.vxl", "1 2\n900 901\n*\n");
        WriteFile(dir + "/good.dat", Map(13, 6));
        const std::string map = dir + "/map.dat";
        if (d.kind == Kind::bytes) WriteFile(map, d.bytes);
        if (d.kind == Kind::directory) {
            ASSERT_EQ(mkdir(map.c_str(), 0755), 0);
        }
        if (d.kind == Kind::fifo) {
            ASSERT_EQ(mkfifo(map.c_str(), 0644), 0);
        }
    }
};

// Adds the program parameter in a class of its own, so the mkgrid test can use the plain fixture
// and run once.
class DamagedDatabaseGiven : public DamagedDatabase, public ::testing::WithParamInterface<Program> {};

TEST_P(DamagedDatabaseGiven, OneLineAFailureStatusAndNoWrite) {
    const Program& p = GetParam();
    if (!Built(p.program)) GTEST_SKIP() << p.program << " is not built";
    // The damages are a loop inside one test per program, so the failure text gets its case from
    // SCOPED_TRACE.
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(p.program + ", database " + d.what);
        Prepare(d);
        // The editor needs a terminal before it looks at its files.
        RunResult r = p.program == "orvane" ? RunProgramAtTerminalIn(dir, p.program, p.args, p.input)
                                            : RunProgramIn(dir, p.program, p.args, p.input, TIMEOUT);
        // A status of 128 plus a signal number means the program was ended by that signal, and
        // SIGALRM is the one for the time limit. The other checks are skipped then, as the output
        // may be incomplete.
        if (r.status == 128 + SIGALRM) {
            ADD_FAILURE() << "blocked";
            continue;
        }
        EXPECT_NE(r.status, 0);
        // With the check above this leaves 1 to 127, an exit the program chose itself.
        EXPECT_LT(r.status, 128) << "ended by a signal";
        std::string complaint = After(r.out, p.prefix);
        EXPECT_TRUE(OneLineNaming(complaint, "map.dat")) << r.out;
        EXPECT_EQ(r.err.find("Abnormal"), std::string::npos) << r.err;
        // Reading the FIFO back would wait for a writer, so only plain files are compared.
        // EXPECT_TRUE keeps their binary contents out of the failure text.
        if (d.kind == Kind::bytes) {
            EXPECT_TRUE(ReadFile(dir + "/map.dat") == d.bytes) << "the damaged file was changed";
        }
        EXPECT_TRUE(ReadFile(dir + "/good.dat") == Map(13, 6)) << "the other database was changed";
        // access returns 0 when the file exists, so any other value means no out.dat was left
        // behind.
        EXPECT_NE(access((dir + "/out.dat").c_str(), F_OK), 0) << "a copy of a damaged database was left";
    }
}

// Roles become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Programs, DamagedDatabaseGiven, ::testing::ValuesIn(Programs()),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.role); });

// mkgrid never takes an existing entry for a new database, whatever it is.
TEST_F(DamagedDatabase, MkgridLeavesEveryExistingEntryAlone) {
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.what);
        Prepare(d);
        // 13 by 6 is the size of a sound map, so the existing entry is the only reason to refuse.
        RunResult r = RunProgramIn(dir, "mkgrid", {"map.dat", "13", "6"}, "", TIMEOUT);
        ASSERT_NE(r.status, 128 + SIGALRM) << "blocked";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "\r\nVexmoor database generator for ORVANE\nError: 'map.dat' file already exists\n");
        struct stat st;
        // lstat reads the type without opening the entry, so a FIFO does not block here and a link
        // put in its place would show.
        ASSERT_EQ(lstat((dir + "/map.dat").c_str(), &st), 0);
        if (d.kind == Kind::bytes) {
            EXPECT_EQ(ReadFile(dir + "/map.dat"), d.bytes);
        } else {
            EXPECT_TRUE(d.kind == Kind::directory ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode));
        }
    }
}

}  // namespace

}  // namespace vexmoor
