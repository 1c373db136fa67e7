/*
 * Runs the mergeblk program on maps built for each test and checks its screen text, its exit
 * status and the files it leaves. Most tests hand the input files to RunProgram and compare the
 * ones it returns; those that need a link, a sparse file, a time stamp or a blocked error.lst
 * prepare a TempDir and use RunProgramIn. Small maps with hand-picked squares pin down the merge
 * rules and messages. For large blocks the expected map and conflict lines come from calling
 * MergeSquare on each pair of squares, so those tests check the tool's handling of blocks, not the
 * rule.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mapbytes.h"
#include "merge_squares.h"
#include "mergerule.h"
#include "run_program.h"

namespace vexmoor {

namespace {

const std::string BANNER = "\r\nVexmoor map copy program for ORVANE\n";
// Compared byte for byte, so the spelling has to stay as the program prints it. The text names
// over alone, but crck is accepted as the ninth argument too.
const std::string USAGE =
    "Usage:\n"
    "mergeblk <source dbase> <dest.dbase> <x0> <y0> <x1> <y1> <width> <height> {over}\n"
    "Copies a block which have a <widht> x <height> size, from upper-left\n"
    "corner (x0,y0) in source to (x1,y1) in destination.\n"
    "over switch on: direct overwrite to destination\n"
    "('COPY' means intelligent merging of data, see doc file for details)\n"
    "Warning: make a backup of the destination database before use\n";
// Follows the messages about a block that does not fit; wrong arguments and unusable files are
// reported without it.
const std::string NOT_EXECUTED = "Command wasn't executed.\n";

// Expected after every merge that runs to its end, also when it met conflicts or changed nothing.
std::string Updated(const std::string& name) { return "Database '" + name + "' have been updated successfully.\n"; }

// With the origin at (100, 50) and y growing upwards, file square (103, 48) is shown as (103 -
// 100, 50 - 48) = (3, 2). Conflicts are expected column by column, and within a square in the
// order terrain, structure, items.
TEST(Mergeblk, MergesTheBlockAndReportsConflictsInShownCoordinates) {
    std::string src = EmptyMap(13, 6);
    PutSquare(src, 1, 1, square{3, 0, {7, 0, 0}});
    // Two things clash here: structure 5 against 6, and six different items for three slots. The
    // destination's square then stays as it was, so want gets no new value for it.
    PutSquare(src, 2, 3, square{1, 5, {1, 2, 3}});
    // Items 33 and 1033 are 1000 apart and count as one, so the destination keeps its 1033. Its
    // terrain and structure are 0 and take the source's 2 and 1.
    PutSquare(src, 0, 0, square{2, 1, {33, 0, 0}});
    std::string dst = EmptyMap(110, 60);
    PutSquare(dst, 103, 48, square{4, 0, {0, 0, 0}});     // source (1, 1)
    PutSquare(dst, 104, 50, square{1, 6, {4, 5, 6}});     // source (2, 3)
    PutSquare(dst, 102, 47, square{0, 0, {1033, 0, 0}});  // source (0, 0)
    auto files =
        std::map<std::string, std::string>{{"src.dat", src}, {"dst.dat", dst}, {"setup.txt", "XY: 100 50 UP\n"}};

    RunResult r = RunProgram("mergeblk", {"src.dat", "dst.dat", "0", "0", "102", "47", "3", "4"}, files);
    std::string conflicts =
        "Error (3,2): terrain type differs\n"
        "Error (4,0): structure differs\n"
        "Error (4,0): too much plants and other stuffs\n";
    EXPECT_EQ(r.out, BANNER + conflicts + Updated("dst.dat"));
    EXPECT_EQ(r.files["error.lst"], conflicts);
    EXPECT_EQ(r.status, 0);
    std::string want = dst;
    // A terrain conflict keeps the destination's 4 but does not stop item 7 from being added.
    PutSquare(want, 103, 48, square{4, 0, {7, 0, 0}});
    PutSquare(want, 102, 47, square{2, 1, {1033, 0, 0}});
    EXPECT_EQ(r.files["dst.dat"], want);
    EXPECT_EQ(r.files["src.dat"], src);

    // crck lifts the source's 7 to 1007; the conflicts are the same.
    r = RunProgram("mergeblk", {"src.dat", "dst.dat", "0", "0", "102", "47", "3", "4", "crck"}, files);
    PutSquare(want, 103, 48, square{4, 0, {1007, 0, 0}});
    EXPECT_EQ(r.files["dst.dat"], want);
    EXPECT_EQ(r.out, BANNER + conflicts + Updated("dst.dat"));
}

// The block ends on the last row of the source (3 + 7 = 10) and on the last column and row of the
// destination (2 + 13 = 15, 1 + 7 = 8). Seeds from 9000 up keep the destination's squares apart
// from the source's, whose seeds end at 1909.
TEST(Mergeblk, OverCopiesSquaresExactly) {
    std::string src = MapBytes(20, 10, [](int x, int y) { return Varied(uint32_t(x * 100 + y)); });
    std::string dst = MapBytes(15, 8, [](int x, int y) { return Varied(uint32_t(9000 + x * 100 + y)); });
    RunResult r = RunProgram("mergeblk", {"src.dat", "dst.dat", "4", "3", "2", "1", "13", "7", "over"},
                             {{"src.dat", src}, {"dst.dat", dst}});
    EXPECT_EQ(r.out, BANNER + "Database 'dst.dat' have been overwritten successfully.\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files["error.lst"], "");
    std::string want = dst;
    for (int i = 0; i < 13; i++)
        for (int j = 0; j < 7; j++) PutSquare(want, 2 + i, 1 + j, SquareAt(src, 4 + i, 3 + j));
    EXPECT_EQ(r.files["dst.dat"], want);
}

// The destination is checked first, then the source's columns, then its rows. The 13 x 7 block
// from (8, 4) to (3, 0) breaks all three, as 3 + 13 > 15, 8 + 13 > 20 and 4 + 7 > 10, and gets the
// destination's message; sent to (0, 0) instead, it gets the column's.
TEST(Mergeblk, BlockChecksInOrder) {
    std::string src = EmptyMap(20, 10), dst = EmptyMap(15, 8);
    struct Case {
        std::vector<std::string> numbers;  // x0 y0 x1 y1 width height
        std::string message;               // empty: the block fits
    } cases[] = {
        {{"7", "2", "2", "1", "13", "7"}, ""},  // ends on the last column and row of both
        {{"0", "0", "3", "0", "13", "1"}, "The block you wanted to copy doesn't fit into the destination database.\n"},
        {{"0", "0", "0", "2", "1", "7"}, "The block you wanted to copy doesn't fit into the destination database.\n"},
        {{"8", "0", "0", "0", "13", "1"}, "Invalid column in source database.\n"},
        {{"0", "4", "0", "0", "1", "7"}, "Invalid row in source database.\n"},
        {{"8", "4", "3", "0", "13", "7"}, "The block you wanted to copy doesn't fit into the destination database.\n"},
        {{"8", "4", "0", "0", "13", "7"}, "Invalid column in source database.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"src.dat", "dst.dat"};
        args.insert(args.end(), c.numbers.begin(), c.numbers.end());
        RunResult r = RunProgram("mergeblk", args, {{"src.dat", src}, {"dst.dat", dst}});
        if (c.message.empty()) {
            EXPECT_EQ(r.out, BANNER + Updated("dst.dat"));
            EXPECT_EQ(r.status, 0);
            // A merge without conflicts still leaves an error.lst, while a refused block must be
            // turned down before that file is created.
            EXPECT_EQ(r.files.count("error.lst"), 1u);
        } else {
            EXPECT_EQ(r.out, BANNER + c.message + NOT_EXECUTED) << testing::PrintToString(c.numbers);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.files.count("error.lst"), 0u);
            EXPECT_EQ(r.files["dst.dat"], dst);
        }
    }
}

TEST(Mergeblk, ArgumentsAndFlags) {
    std::string db = EmptyMap(13, 6);
    const std::vector<std::string> block = {"a.dat", "b.dat", "0", "0", "0", "0", "2", "2"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = block;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Flags are case-sensitive. An unknown ninth argument is named even when a tenth follows,
    // while a known one with a tenth gives the usage text. Of the overflow cases, 65536 would
    // become a valid 0 if cut to 16 bits, and 32767 + 1 and 32000 + 1000 pass 32767; they get the
    // usage text, not a message about the map's size.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {with({"OVER"}), BANNER + "Unrecognized flag: OVER\n"},
        {with({"fast", "over"}), BANNER + "Unrecognized flag: fast\n"},
        {with({"over", "crck"}), BANNER + USAGE},  // only the ninth argument is a flag
        {{}, BANNER + USAGE},
        {{"a.dat", "b.dat", "0", "0", "0", "0", "2"}, BANNER + USAGE},
        {{"a.dat", "b.dat", "-1", "0", "0", "0", "2", "2"}, BANNER + USAGE},
        {{"a.dat", "b.dat", "0", "0", "0", "-1", "2", "2"}, BANNER + USAGE},
        {{"a.dat", "b.dat", "0", "0", "0", "0", "0", "2"}, BANNER + USAGE},
        {{"a.dat", "b.dat", "0", "0", "0", "0", "2", "zero"}, BANNER + USAGE},
        // 16-bit overflow: numbers that do not fit and edges past 32767.
        {{"a.dat", "b.dat", "0", "0", "65536", "0", "2", "2"}, BANNER + USAGE},
        {{"a.dat", "b.dat", "0", "0", "32767", "0", "1", "2"}, BANNER + USAGE},
        {{"a.dat", "b.dat", "0", "32000", "0", "0", "2", "1000"}, BANNER + USAGE},
        {{"a.dat", "b.dat", "0", "0", "0", "32767", "1", "1"}, BANNER + USAGE},
        {{"a.dat", "b.dat", "32767", "0", "0", "0", "1", "1"}, BANNER + USAGE},
    };
    for (const Case& c : cases) {
        RunResult r = RunProgram("mergeblk", c.args, {{"a.dat", db}, {"b.dat", db}});
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.files.count("error.lst"), 0u);
    }
    // Numbers are read up to the first non-digit.
    RunResult r =
        RunProgram("mergeblk", {"a.dat", "b.dat", "1x", "0", "0", "0", "2y", "2"}, {{"a.dat", db}, {"b.dat", db}});
    // Here 1x counts as 1 and 2y as 2, so the block is source columns 1 and 2; the word zero in
    // the cases above has no leading digit and is refused.
    EXPECT_EQ(r.out, BANNER + Updated("b.dat"));
}

TEST(Mergeblk, FilesThatCannotBeUsed) {
    std::string db = EmptyMap(13, 6);
    const std::vector<std::string> numbers = {"0", "0", "0", "0", "2", "2"};
    auto args = [&](const std::string& a, const std::string& b) {
        std::vector<std::string> v{a, b};
        v.insert(v.end(), numbers.begin(), numbers.end());
        return v;
    };
    RunResult r = RunProgram("mergeblk", args("none.dat", "b.dat"), {{"b.dat", db}});
    EXPECT_EQ(r.out, BANNER + "Can't find file none.dat\n");
    EXPECT_EQ(r.status, 1);
    r = RunProgram("mergeblk", args("a.dat", "none.dat"), {{"a.dat", db}});
    EXPECT_EQ(r.out, BANNER + "Can't find file none.dat\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files.count("error.lst"), 0u);

    // A source shorter than its header says.
    std::string shortdb = db.substr(0, 20);
    r = RunProgram("mergeblk", args("a.dat", "b.dat"), {{"a.dat", shortdb}, {"b.dat", db}});
    // 628 is the 4-byte header plus 13 * 6 squares of 8 bytes each.
    EXPECT_EQ(r.out, BANNER +
                         "Database 'a.dat' is damaged: its header gives 13 x 6 squares (628 bytes), "
                         "the file has 20 bytes\n");
    EXPECT_EQ(r.status, 1);

    // The remaining runs need an obstacle under the name error.lst before the program starts,
    // hence a directory of their own. Terrain 1 against 2 gives them one conflict line to write.
    TempDir d;
    std::string src = db;
    PutSquare(src, 0, 0, square{1, 0, {}});
    std::string dst = db;
    PutSquare(dst, 0, 0, square{2, 0, {}});
    WriteFile(d / "a.dat", src);
    WriteFile(d / "b.dat", dst);
    // error.lst cannot be created: nothing is copied.
    ASSERT_EQ(mkdir((d / "error.lst").c_str(), 0777), 0);
    r = RunProgramIn(d.path, "mergeblk", args("a.dat", "b.dat"));
    EXPECT_EQ(r.out, BANNER + "Can't create file error.lst\n");
    EXPECT_EQ(r.status, 1);
    // An unchanged destination shows that error.lst is opened before the first square is written.
    EXPECT_EQ(ReadFile(d / "b.dat"), dst);
    // error.lst that cannot be written.
    ASSERT_EQ(rmdir((d / "error.lst").c_str()), 0);
    // /dev/full opens normally and fails on writing, so this run gets past the creation of
    // error.lst and prints the conflict before it fails.
    ASSERT_EQ(symlink("/dev/full", (d / "error.lst").c_str()), 0);
    r = RunProgramIn(d.path, "mergeblk", args("a.dat", "b.dat"));
    EXPECT_EQ(r.out, BANNER + "Error (0,0): terrain type differs\nError while writing error.lst\n");
    EXPECT_EQ(r.status, 1);
}

// error.lst is emptied at the start of the copy: never when a database has
// that name, which would lose the map.
TEST(Mergeblk, NeverEmptiesADatabaseNamedLikeTheConflictList) {
    std::string src = EmptyMap(13, 6), dst = EmptyMap(13, 6);
    PutSquare(src, 0, 0, square{1, 0, {}});
    PutSquare(dst, 0, 0, square{2, 0, {}});
    for (bool source : {true, false}) {
        std::map<std::string, std::string> files{{"error.lst", source ? src : dst}, {"other.dat", source ? dst : src}};
        std::vector<std::string> args{
            source ? "error.lst" : "other.dat", source ? "other.dat" : "error.lst", "0", "0", "0", "0", "2", "2"};
        RunResult r = RunProgram("mergeblk", args, files);
        EXPECT_EQ(r.out, BANNER + "Can't use error.lst: it is the database 'error.lst'\n") << source;
        EXPECT_EQ(r.status, 1);
        // Compares the whole set of files, so the refusal may neither change a map nor leave a new
        // file behind.
        EXPECT_EQ(r.files, files) << source;
    }
}

TEST(Mergeblk, WriteFailuresAreReported) {
    // Squares past the file size limit cannot be written back, as on a failing disk.
    TempDir d;
    std::string db = MapBytes(400, 400, [](int x, int y) { return Varied(uint32_t(x * 400 + y)); });
    WriteFile(d / "a.dat", db);
    WriteFile(d / "b.dat", EmptyMap(400, 400));
    // Set after both maps are written, since it would cut those writes short too. The program
    // inherits the limit: a map has 4 + 400 * 400 * 8 = 1280004 bytes, so writing fails past
    // 640002, near column 200.
    FileSizeLimit limit(db.size() / 2);
    // The failed merge stays on record; the second run keeps that record
    // (its own command differs), says so first and keeps one of its own.
    const std::string first = "mergeblk a.dat b.dat 0 0 0 0 400 400";
    // The order matters: the merge without a flag leaves the unfinished record that the over run
    // must mention.
    for (const char* mode : {"", "over"}) {
        std::vector<std::string> args{"a.dat", "b.dat", "0", "0", "0", "0", "400", "400"};
        if (*mode) args.push_back(mode);
        RunResult r = RunProgramIn(d.path, "mergeblk", args);
        std::string note =
            *mode ? "'b.dat' holds an unfinished merge (" + first + "): run it again to finish it\n" : "";
        EXPECT_EQ(r.out, BANNER + note + "Error while writing 'b.dat'\n") << mode;
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> records = RecordsIn(d.path);
        ASSERT_EQ(records.size(), *mode ? 2u : 1u);
        // The last 13 bytes of a record are this line with its newline. The older record is read
        // again in the second round, so it must have survived.
        for (const std::string& record : records)
            EXPECT_EQ(ReadFile(record).substr(ReadFile(record).size() - 13), "written: yes\n");
    }
}

// The same file as source and destination, under one name or two: every
// square is merged from the file as it was before the run. The map is larger
// than the tool's buffers, so the block is worked on in several pieces.
TEST(Mergeblk, SameFileWorksFromTheOriginalSquares) {
    const std::string maps[] = {
        MapBytes(1000, 700, [](int x, int y) { return Varied(uint32_t(x * 701 + y)); }),
        MapBytes(700, 301, [](int x, int y) { return Odd(uint32_t(x * 301 + y)); }),
    };
    struct Case {
        int x0, y0, x1, y1, w, h;
        bool over, linked, crck = false;
        int map = 0;
    } cases[] = {
        {0, 0, 2, 1, 990, 690, false, false},  // destination after the source
        {3, 2, 1, 0, 990, 690, false, true},   // before it
        {0, 0, 0, 3, 1000, 697, true, false},  // within the same columns
        {2, 4, 1, 0, 900, 690, true, true},
        {1, 1, 1, 1, 500, 500, false, false},  // onto itself
        // Odd squares, through the vector pass and with crck.
        {0, 0, 3, 1, 690, 290, false, false, true, 1},
        {4, 2, 0, 1, 690, 290, false, true, false, 1},
    };
    for (const Case& c : cases) {
        const std::string& db = maps[c.map];
        TempDir d;
        WriteFile(d / "m.dat", db);
        std::string second = "m.dat";
        if (c.linked) {
            // A hard link gives the file a second name, so the names alone do not show that source
            // and destination are one.
            ASSERT_EQ(link((d / "m.dat").c_str(), (d / "n.dat").c_str()), 0);
            second = "n.dat";
        }
        std::vector<std::string> args{"m.dat", second};
        for (int v : {c.x0, c.y0, c.x1, c.y1, c.w, c.h}) args.push_back(std::to_string(v));
        if (c.over) args.push_back("over");
        if (c.crck) args.push_back("crck");
        RunResult r = RunProgramIn(d.path, "mergeblk", args);

        std::string want = db, conflicts;
        for (int i = 0; i < c.w; i++)
            for (int j = 0; j < c.h; j++) {
                // Both squares come from db, never from want. In the first case (2, 1) is written
                // from (0, 0) and later serves as the source for (4, 2); reading want there would
                // carry the merged value along.
                square out = SquareAt(db, c.x1 + i, c.y1 + j);
                square in = SquareAt(db, c.x0 + i, c.y0 + j);
                if (c.over) out = in;
                else {
                    int found = MergeSquare(in, out, c.crck);
                    conflicts += ConflictLinesOf(c.x1 + i, c.y1 + j, found);
                }
                PutSquare(want, c.x1 + i, c.y1 + j, out);
            }
        EXPECT_EQ(FirstDifference(ReadFile(d / "m.dat"), want), -1)
            << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
        EXPECT_EQ(FirstDifference(ReadFile(d / "error.lst"), conflicts), -1);
        std::string done = c.over ? "Database '" + second + "' have been overwritten successfully.\n" : Updated(second);
        EXPECT_EQ(FirstDifference(r.out, BANNER + conflicts + done), -1);
        EXPECT_EQ(r.status, 0);
    }
}

// Squares past 4 GiB in the largest maps (sparse files: no disk is used).
TEST(Mergeblk, ReachesTheFarCornerOfTheLargestMap) {
    TempDir d;
    // This is 4 + 32767 * 32767 * 8 = 8589410316 bytes, so sizes and offsets need 64 bits.
    const int64_t size = MapFileSize(32767, 32767);
    const off_t far = off_t(SquareOffset(32766, 32766, 32767));
    uint8_t header[HEADER_BYTES], rec[SQUARE_BYTES];
    EncodeHeader(MapHeader{32767, 32767}, header);
    for (const char* name : {"a.dat", "b.dat"}) {
        int fd = open((d / name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Growing the file leaves a hole that reads as zeros, so just the header and one square
        // are really written.
        ASSERT_EQ(ftruncate(fd, size), 0);
        ASSERT_EQ(pwrite(fd, header, sizeof header, 0), ssize_t(sizeof header));
        EncodeSquare(name[0] == 'a' ? square{5, 6, {7, 8, 9}} : square{0, 0, {1, 0, 0}}, rec);
        ASSERT_EQ(pwrite(fd, rec, sizeof rec, far), ssize_t(sizeof rec));
        close(fd);
    }
    RunResult r = RunProgramIn(d.path, "mergeblk", {"a.dat", "b.dat", "32766", "32766", "32766", "32766", "1", "1"});
    EXPECT_EQ(r.out, BANNER + "Error (32766,32766): too much plants and other stuffs\n" + Updated("b.dat"));
    int fd = open((d / "b.dat").c_str(), O_RDONLY);
    ASSERT_EQ(pread(fd, rec, sizeof rec, far), ssize_t(sizeof rec));
    close(fd);
    // One slot is taken by 1, so 7 and 8 fill the other two and 9 is left over, which is the
    // conflict shown above. Items that fit are added even then.
    EXPECT_TRUE((DecodeSquare(rec) == square{5, 6, {1, 7, 8}}));
}

}  // namespace

// The tool's work on whole chunks must give what MergeSquare gives square by
// square, for blocks at the maps' edges, a single square and a block taller
// than the source's columns are apart in its buffers.
TEST(Mergeblk, ChunkedMergeMatchesMergeSquare) {
    constexpr int W = 700, H = 301;  // more squares than one buffer holds
    struct Maps {
        std::string src, dst;
    } maps[] = {
        // Odd squares; one in three is the source's own square at the same place.
        {MapBytes(W, H, [](int x, int y) { return Odd(uint32_t(x * H + y)); }),
         MapBytes(W, H,
                  [](int x, int y) {
                      // The same seed gives the same square as in the source. 9000000 lies above
                      // the source's largest seed, 699 * 301 + 300 = 210699, so the other squares
                      // use seeds of their own.
                      return (x + y) % 3 == 0 ? Odd(uint32_t(x * H + y)) : Odd(uint32_t(9000000 + x * H + y));
                  })},
        // A first explorer's map merged into a second one's, who knows a
        // third of the squares with fewer items and a few other terrains.
        {MapBytes(W, H, [](int x, int y) { return Explorer(uint32_t(x * H + y)); }),
         MapBytes(W, H,
                  [](int x, int y) {
                      uint32_t k = uint32_t(x * H + y);
                      square s = k % 3 ? square{} : Explorer(k);
                      s.item[2] = 0;
                      // H is 301, so k % 301 is y and this hits row 7 of each column. The terrains
                      // here are 0 to 3, and ^ 3 always changes them: 0 to 3, 1 to 2.
                      if (k % 301 == 7) s.ter ^= 3;
                      return s;
                  })},
    };
    struct Case {
        int x0, y0, x1, y1, w, h;
        bool crck;
    } cases[] = {
        {0, 0, 0, 0, W, H, false},         {0, 0, 0, 0, W, H, true},
        {0, 0, 5, 3, W - 5, H - 3, false},  // to the destination's far corner
        {4, 7, 0, 0, W - 4, H - 7, true},   // from the source's far corner
        {W - 1, H - 1, 0, 0, 1, 1, false}, {0, 0, W - 1, H - 1, 1, 1, true},
    };
    for (const auto& [src, dst] : maps)
        for (const Case& c : cases) {
            std::vector<std::string> args{"src.dat", "dst.dat"};
            for (int v : {c.x0, c.y0, c.x1, c.y1, c.w, c.h}) args.push_back(std::to_string(v));
            if (c.crck) args.push_back("crck");
            RunResult r = RunProgram("mergeblk", args, {{"src.dat", src}, {"dst.dat", dst}});
            std::string want = dst, conflicts;
            for (int i = 0; i < c.w; i++)
                for (int j = 0; j < c.h; j++) {
                    square out = SquareAt(dst, c.x1 + i, c.y1 + j);
                    int found = MergeSquare(SquareAt(src, c.x0 + i, c.y0 + j), out, c.crck);
                    conflicts += ConflictLinesOf(c.x1 + i, c.y1 + j, found);
                    PutSquare(want, c.x1 + i, c.y1 + j, out);
                }
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(FirstDifference(r.files["dst.dat"], want), -1) << c.x0 << " " << c.x1 << " " << c.crck;
            EXPECT_EQ(FirstDifference(r.files["error.lst"], conflicts), -1) << c.x0 << " " << c.x1;
            EXPECT_EQ(FirstDifference(r.out, BANNER + conflicts + Updated("dst.dat")), -1);
        }
}

// Squares the merge does not change are not written: the destination of a
// merge that changes nothing keeps its time stamp; a changed square is
// written with the squares of its page.
TEST(Mergeblk, WritesOnlyWhatChanged) {
    std::string dst = MapBytes(40, 30, [](int x, int y) { return Explorer(uint32_t(x * 30 + y)); });
    // Holds 1005 and 5 side by side, which Explorer would not leave, since it drops a code when
    // one 1000 higher is already there. Merging the map into itself must still count as no change.
    PutSquare(dst, 3, 4, square{2, 1, {1005, 5, 0}});
    PutSquare(dst, 39, 29, square{2, 1, {5, 0, 0}});
    std::string same = EmptyMap(40, 30), one = EmptyMap(40, 30);
    PutSquare(one, 39, 29, square{0, 0, {77, 0, 0}});
    struct Case {
        const char* what;
        const std::string& src;
        bool written;
    } cases[] = {{"empty source", same, false}, {"itself", dst, false}, {"one new item", one, true}};
    for (const Case& c : cases) {
        TempDir d;
        WriteFile(d / "src.dat", c.src);
        WriteFile(d / "dst.dat", dst);
        // Both time stamps go back to 1000000 seconds after the start of 1970, so a write to the
        // file shows as a different value.
        timespec old[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (d / "dst.dat").c_str(), old, 0), 0);
        RunResult r = RunProgramIn(d.path, "mergeblk", {"src.dat", "dst.dat", "0", "0", "0", "0", "40", "30"});
        EXPECT_EQ(r.out, BANNER + Updated("dst.dat")) << c.what;
        std::string want = dst;
        if (c.written) {
            // The source's terrain and structure are 0 and leave 2 and 1 alone; 77 goes into the
            // first free slot, after 5.
            PutSquare(want, 39, 29, square{2, 1, {5, 77, 0}});
        }
        struct stat st;
        ASSERT_EQ(stat((d / "dst.dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec != 1000000, c.written) << c.what;
        EXPECT_EQ(FirstDifference(ReadFile(d / "dst.dat"), want), -1) << c.what;
    }
}

}  // namespace vexmoor
