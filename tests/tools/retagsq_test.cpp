/*
 * Checks how retagsq rewrites the item codes of a map from a list of number pairs, and what it
 * leaves on disk when it refuses or fails. Most tests run the program in a folder with given
 * files, then compare its output, exit status and resulting files. The expected map comes from
 * Source(), a small map with known codes planted in it, passed through Converted(), which applies
 * a plain C++ function to each item slot. One test calls ConversionTable directly instead, and the
 * failure tests cap the file size so that writes break off part-way.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mapbytes.h"
#include "retagsq.h"
#include "run_program.h"

namespace vexmoor {

namespace {

const std::string BANNER = "\n\nDatabase conversion program v1.0 for ORVANE (Vexmoor Mapper)\n";

// Column 0 holds code 5 and column 1 code 17 in the first slot; row 2 holds 900 and row 3 holds -3
// in the third. The lists below use these codes, so their pairs have something to change.
std::string Source() {
    return MapBytes(13, 6, [](int x, int y) {
        // x * 6 + y runs from 0 to 77 without repeating, so each square gets its own seed.
        square s = Varied(uint32_t(x * 6 + y));
        s.item[0] = int16_t(x == 0 ? 5 : x == 1 ? 17 : s.item[0]);
        s.item[2] = int16_t(y == 2 ? 900 : y == 3 ? -3 : s.item[2]);
        return s;
    });
}

// The source with every item slot passed through `convert`.
std::string Converted(const std::string& src, int16_t (*convert)(int16_t)) {
    // Starting from a copy keeps the header, which the loop doesn't touch.
    std::string out = src;
    for (int x = 0; x < 13; x++)
        for (int y = 0; y < 6; y++) {
            square s = SquareAt(src, x, y);
            // Each slot is converted once from its original value, so a result is not looked up
            // again.
            for (int16_t& item : s.item) item = convert(item);
            PutSquare(out, x, y, s);
        }
    return out;
}

int16_t Unchanged(int16_t c) { return c; }

// With "5 17" and "17 30" a 5 must end as 17, not 30, and with "5 17" and "5 30" the first pair
// wins. A line starting with '*' ends the list, even when numbers follow it as in "* 0 1". The
// line "x 5" is expected to change nothing, so it does not act as the pair 0 5.
TEST(Retagsq, ConvertsEachCodeByItsFirstPairOnce) {
    struct Case {
        std::string list;
        int16_t (*convert)(int16_t);
    } cases[] = {
        {"5 17\n17 30\n*\n", [](int16_t c) -> int16_t { return c == 5    ? 17
                                                               : c == 17 ? 30
                                                                         : c; }},
        {"5 17\n5 30\n", [](int16_t c) -> int16_t { return c == 5 ? 17 : c; }},
        {"", Unchanged},
        {"*\n5 17\n", Unchanged},
        {"\n", Unchanged},  // the pair 0 0
        {"0 900\n", [](int16_t c) -> int16_t { return c == 0 ? 900 : c; }},
        {"900 5\n-3 2000",
         [](int16_t c) -> int16_t { return c == 900  ? 5
                                           : c == -3 ? 2000
                                                     : c; }},  // last line without line end
        {"x 5\n17 y\n", [](int16_t c) -> int16_t { return c == 17 ? 0 : c; }},     // unreadable halves are 0
        {"  \t 5\t 6 junk\n", [](int16_t c) -> int16_t { return c == 5 ? 6 : c; }},
        {std::string(40, ' ') + "5 6\n", [](int16_t c) -> int16_t { return c == 5 ? 6 : c; }},  // long line read whole
        {"5 6\r\n*\r\n0 1\r\n", [](int16_t c) -> int16_t { return c == 5 ? 6 : c; }},           // DOS line ends
        {"17 5\n5 17\n* 0 1\n0 1\n", [](int16_t c) -> int16_t { return c == 17  ? 5
                                                                       : c == 5 ? 17
                                                                                : c; }},
    };
    std::string src = Source();
    for (const Case& c : cases) {
        // The argument is "conv" but the file is conv.vxl: a name without an extension gets ".vxl"
        // added.
        RunResult r = RunProgram("retagsq", {"src.dat", "out.dat", "conv"}, {{"src.dat", src}, {"conv.vxl", c.list}});
        EXPECT_EQ(r.out, BANNER) << c.list;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.files["out.dat"], Converted(src, c.convert)) << c.list;
        EXPECT_EQ(r.files["src.dat"], src);
    }
}

TEST(Retagsq, ConversionTableMatchesTheScanOfPairs) {
    // Holds a repeated source (5), a chain (5 to 17 to 30), a swap of 0 and -1, and both ends of
    // the 16-bit range.
    std::vector<CodePair> pairs = {{5, 17}, {17, 30}, {5, 99}, {-1, 0}, {0, -1}, {32767, -32768}};
    std::vector<int16_t> table = ConversionTable(pairs);
    ASSERT_EQ(table.size(), 65536u);
    // The counter is an int because an int16_t could not go past 32767 to end the loop.
    for (int code = -32768; code <= 32767; code++) {
        int16_t want = int16_t(code);
        for (const CodePair& p : pairs)
            if (p.source == code) {
                want = p.dest;
                // Stopping at the first hit makes 5 give 17; the later pair 5 99 is not reached.
                break;
            }
        // The cast maps negative codes to the upper half of the table: -1 is at index 65535 and
        // -32768 at 32768.
        ASSERT_EQ(table[uint16_t(code)], want) << code;
    }
}

TEST(Retagsq, ListNamesAndPairCount) {
    std::string src = Source();
    auto five = [](int16_t c) -> int16_t { return c == 5 ? 6 : c; };
    // Both conv.txt and conv.txt.vxl exist with different results for 5, so getting 6 proves that
    // a name with an extension is used as typed.
    RunResult r = RunProgram("retagsq", {"src.dat", "out.dat", "conv.txt"},
                             {{"src.dat", src}, {"conv.txt", "5 6\n"}, {"conv.txt.vxl", "5 7\n"}});
    EXPECT_EQ(r.files["out.dat"], Converted(src, five));

    std::string list;
    for (int k = 0; k < 999; k++) list += "-20000 1\n";  // a code the map does not hold
    // 999 filler pairs and "5 6" make exactly 1000; the '*' line does not count as a pair.
    r = RunProgram("retagsq", {"src.dat", "out.dat", "c"}, {{"src.dat", src}, {"c.vxl", list + "5 6\n*\n"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files["out.dat"], Converted(src, five));  // the thousandth pair counts

    // One pair more, 1001 in all, is refused before the existing out.dat is changed.
    r = RunProgram("retagsq", {"src.dat", "out.dat", "c"},
                   {{"src.dat", src}, {"c.vxl", list + "5 6\n7 8\n"}, {"out.dat", "old"}});
    EXPECT_EQ(r.out, BANNER + "Error in 'c.vxl': more than 1000 pairs\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files["out.dat"], "old");
}

TEST(Retagsq, UsageAndFilesThatCannotBeOpened) {
    std::string src = Source();
    std::string usage = "Usage: " + BinPath("retagsq") +
                        " <source> <dest> <conversion list>\n"
                        "  <source>    : the map data you want to convert\n"
                        "  <dest>      : the file you want to convert to\n"
                        "  <conv.list> : description of conversion items\n";
    // In the third case a file named plain "conv" exists but is not used, and the message still
    // gives the name as typed.
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        std::string out;
    } cases[] = {
        {{"src.dat", "out.dat"}, {{"src.dat", src}}, BANNER + usage},
        {{}, {}, BANNER + usage},
        {{"src.dat", "out.dat", "conv"}, {{"src.dat", src}, {"conv", "5 6\n"}}, BANNER + "can't open 'conv'\n"},
        {{"none.dat", "out.dat", "c.vxl"}, {{"c.vxl", "5 6\n"}}, BANNER + "can't open 'none.dat'\n"},
        {{"src.dat", "nodir/out.dat", "c"}, {{"src.dat", src}, {"c.vxl", "5 6\n"}}, BANNER + "disk full\n"},
        {{"src.dat", "src.dat", "c"},
         {{"src.dat", src}, {"c.vxl", "5 6\n"}},
         BANNER + "Error: 'src.dat' and 'src.dat' are the same file\n"},
    };
    for (const Case& c : cases) {
        RunResult r = RunProgram("retagsq", c.args, c.files);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 1);
        std::map<std::string, std::string> left = c.files;
        EXPECT_EQ(r.files, left) << testing::PrintToString(c.args);  // nothing created or changed
    }
}

TEST(Retagsq, OverwritesAnExistingDestination) {
    std::string src = Source();
    // The list ends at once, so the result must equal the source. The old file's 5000 bytes are
    // more than the map's 628, so a tail left behind would show.
    RunResult r = RunProgram("retagsq", {"src.dat", "out.dat", "c"},
                             {{"src.dat", src}, {"c.vxl", "*"}, {"out.dat", std::string(5000, 'x')}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files["out.dat"], src);
}

TEST(Retagsq, FailuresWhileConvertingLeaveEveryOlderFileAsItWas) {
    // A damaged source is refused before the destination is touched.
    RunResult r = RunProgram("retagsq", {"src.dat", "out.dat", "c"},
                             {{"src.dat", Source().substr(0, 300)}, {"c.vxl", "5 6\n"}, {"out.dat", "old"}});
    EXPECT_EQ(r.out, BANNER +
                         "Database 'src.dat' is damaged: its header gives 13 x 6 squares (628 bytes), "
                         "the file has 300 bytes\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files["out.dat"], "old");

    // Writes that fail past the file size limit: a new destination is never
    // made, an older one stays as it was, a link and what it leads to too.
    std::string src = MapBytes(400, 400, [](int x, int y) { return Varied(uint32_t(x * 400 + y)); });
    TempDir d;
    WriteFile(d / "src.dat", src);
    WriteFile(d / "c.vxl", "5 6\n");
    WriteFile(d / "old.dat", "old");
    WriteFile(d / "real.dat", "old");
    ASSERT_EQ(symlink("real.dat", (d / "link.dat").c_str()), 0);
    // Writes to /dev/full fail with "no space left", which tests a destination that is a device
    // behind a link.
    ASSERT_EQ(symlink("/dev/full", (d / "full").c_str()), 0);
    // Set after src.dat is written, as that file is twice the limit; it stays in force to the end
    // of the test.
    FileSizeLimit limit(src.size() / 2);
    struct stat st;
    for (const char* dest : {"new.dat", "old.dat", "link.dat", "full"}) {
        r = RunProgramIn(d.path, "retagsq", {"src.dat", dest, "c"});
        EXPECT_EQ(r.out, BANNER + "Error while writing '" + dest + "'\n");
        EXPECT_EQ(r.status, 1);
        bool kept = dest != std::string("new.dat");
        // lstat looks at the link itself and not its target, so this also notices a link that was
        // removed.
        EXPECT_EQ(lstat((d / dest).c_str(), &st) == 0, kept) << dest;
    }
    EXPECT_EQ(ReadFile(d / "old.dat"), "old");
    EXPECT_EQ(ReadFile(d / "real.dat"), "old");
    // The comma expression fills st before its mode is read; the extra parentheses make it a
    // single macro argument.
    EXPECT_TRUE(S_ISLNK((lstat((d / "link.dat").c_str(), &st), st.st_mode)));
    EXPECT_EQ(TemporaryFilesIn(d.path), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(d / "src.dat"), src);

    // The same file under a second name is refused before anything is emptied.
    ASSERT_EQ(link((d / "src.dat").c_str(), (d / "alias.dat").c_str()), 0);
    r = RunProgramIn(d.path, "retagsq", {"src.dat", "alias.dat", "c"});
    EXPECT_EQ(r.out, BANNER + "Error: 'src.dat' and 'alias.dat' are the same file\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(d / "src.dat"), src);
}

// A full-size write to the disk limit: the partial file is removed.
TEST(Retagsq, DiskFullWhileWritingRemovesThePartialFile) {
    std::string src = MapBytes(400, 400, [](int x, int y) { return Varied(uint32_t(x * 400 + y)); });
    TempDir d;
    WriteFile(d / "src.dat", src);
    WriteFile(d / "c.vxl", "5 6\n");
    // Half the source's size is too little for the output, which is as long as the source, so the
    // write must fail before it is complete.
    FileSizeLimit limit(src.size() / 2);
    RunResult r = RunProgramIn(d.path, "retagsq", {"src.dat", "out.dat", "c"});
    EXPECT_EQ(r.out, BANNER + "Error while writing 'out.dat'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(access((d / "out.dat").c_str(), F_OK), 0);
}

}  // namespace

}  // namespace vexmoor
