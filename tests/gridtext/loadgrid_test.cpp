// loadgrid's count of what changed, --exact over texts of many pieces and
// over a whole map, a text out of the map's order on a map larger than one
// window of marks, and the same load on one core as on all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include "fileio.h"
#include "map_folder.h"

namespace vexmoor {

namespace {

const square FOREST{1, 0, {}};

// The text's square lines in the opposite order: out of the map's order.
std::string Backwards(const std::string& text) {
    const size_t body = text.find(HEADER) + HEADER.size();
    std::vector<std::string> lines;
    for (size_t at = body; at < text.size();) {
        const size_t end = text.find('\n', at) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    std::reverse(lines.begin(), lines.end());
    std::string back = text.substr(0, body);
    for (const std::string& l : lines) back += l;
    return back;
}

// Each square is counted once however often it is listed, and only as
// changed when its last line gives it another value than the map's.
TEST(Loadgrid, CountsEachSquareOnceAndOnlyItsChange) {
    std::string db = EmptyMap(20, 8);
    for (int k = 1; k <= 3; k++) PutSquare(db, k, k, FOREST);
    struct Case {
        const char* what;
        const char* option;
        std::string lines;
        std::map<std::pair<int, int>, square> puts;
        const char* out;
    } cases[] = {
        {"in the map's order, one as the map holds it",
         "--",
         "1,1,Fo,,,,,\n2,2,#2,,,,,\n",
         {{{2, 2}, {2, 0, {}}}},
         "1 square changed in 'vxmap.dat' (2 listed)\n"},
        {"changed and back, and changed twice",
         "--",
         "1,1,#2,,,,,\n2,2,#2,,,,,\n1,1,Fo,,,,,\n2,2,#3,,,,,\n",
         {{{2, 2}, {3, 0, {}}}},
         "1 square changed in 'vxmap.dat' (2 listed)\n"},
        {"nothing changes", "--", "3,3,Fo,,,,,\n", {}, "0 squares changed in 'vxmap.dat' (1 listed)\n"},
        {"--exact, the one listed as the map holds it",
         "--exact",
         "2,2,Fo,,,,,\n",
         {{{1, 1}, {}}, {{3, 3}, {}}},
         "0 squares changed in 'vxmap.dat' (1 listed), 2 others emptied\n"},
        {"--exact, out of order, emptied and back",
         "--exact",
         "3,3,..,,,,,\n2,2,Fo,,,,,\n3,3,Fo,,,,,\n",
         {{{1, 1}, {}}},
         "0 squares changed in 'vxmap.dat' (2 listed), 1 other emptied\n"},
    };
    for (const Case& c : cases) {
        MapFolder dir({{"vxmap.dat", db}, {"in.csv", GRID_LINE + HEADER + c.lines}});
        const RunResult r = dir.Run("loadgrid", {c.option, "in.csv", "vxmap.dat"});
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        std::string want = db;
        for (const auto& [at, s] : c.puts) PutSquare(want, at.first, at.second, s);
        EXPECT_EQ(dir.Read("vxmap.dat"), want) << c.what;
    }
    MapFolder dir({{"in.csv", GRID_LINE + HEADER + "1,1,#2,,,,,\n2,2,..,,,,,\n1,1,Fo,,,,,\n"}});
    const RunResult r = dir.Run("loadgrid", {"--new", "in.csv", "new.dat"});
    EXPECT_EQ(r.out, "Database 'new.dat' created, 20 x 8 squares, 1 not empty (2 listed)\n");
    EXPECT_EQ(dir.Read("new.dat"), MapBytes(20, 8, {{{1, 1}, FOREST}}));
}

// An older dump of many pieces, with whole columns missing where pieces
// meet, gives the older map back with --exact, in the map's order and out
// of it, counted alike.
TEST(Loadgrid, ExactOverManyPiecesInTheMapsOrderAndOutOfIt) {
    const int XX = 700, YY = 300;
    std::string old = RandomMap(XX, YY, 5);
    const std::string now = RandomMap(XX, YY, 6);
    long listed = 0, changed = 0, emptied = 0;
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++) {
            if ((x * YY + y) % 7 == 0 || (x >= 100 && x < 140) || x == 0 || x == XX - 1) PutSquare(old, x, y, {});
            const bool empty = SquareAt(old, x, y) == square{}, same = SquareAt(old, x, y) == SquareAt(now, x, y);
            listed += !empty, changed += !empty && !same, emptied += empty && !same;
        }
    MapFolder dir({{"old.dat", old}});
    ASSERT_EQ(dir.Run("dumpgrid", {"-o", "old.csv", "old.dat"}).status, 0);
    const std::string text = dir.Read("old.csv");
    ASSERT_GT(text.size(), size_t(4) << 20);
    WriteFile(dir / "back.csv", Backwards(text));
    for (const char* file : {"old.csv", "back.csv"}) {
        WriteFile(dir / "vxmap.dat", now);
        const RunResult r = dir.Run("loadgrid", {"--exact", file, "vxmap.dat"});
        EXPECT_EQ(r.out, std::to_string(changed) + " squares changed in 'vxmap.dat' (" + std::to_string(listed) +
                             " listed), " + std::to_string(emptied) + " others emptied\n")
            << file;
        EXPECT_EQ(FirstDifference(dir.Read("vxmap.dat"), old), -1) << file;
    }
}

// Two squares at the corners of a map of a million: --exact empties every
// square between them, far more than the check of the text keeps.
TEST(Loadgrid, ExactFromTwoSquaresEmptiesAWholeMap) {
    const std::string lines = "0,0,Fo,,,,,\n1023,1023,Fo,,,,,\n";
    const std::string want = MapBytes(1024, 1024, {{{0, 0}, FOREST}, {{1023, 1023}, FOREST}});
    for (const std::string& text : {lines, Backwards(HEADER + lines).substr(HEADER.size())}) {
        MapFolder dir({{"vxmap.dat", RandomMap(1024, 1024)},
                       {"in.csv", "# vexmoor map 1024 x 1024, coordinates: Grid (x 0, y 0, down)\n" + HEADER + text}});
        const RunResult r = dir.Run("loadgrid", {"--exact", "in.csv", "vxmap.dat"});
        EXPECT_EQ(r.out, "2 squares changed in 'vxmap.dat' (2 listed), 1048574 others emptied\n") << text;
        EXPECT_EQ(FirstDifference(dir.Read("vxmap.dat"), want), -1) << text;
    }
}

// A text out of the map's order is taken a window of 2^28 squares at a
// time: on a larger map (a file with holes, 2 GiB) the squares of both
// windows are written, the last line of each winning.
TEST(Loadgrid, OutOfOrderOnAMapOfMoreThanOneWindow) {
    const int XX = 16385, YY = 16384;
    MapFolder dir({{"in.csv", "# vexmoor map 16385 x 16384, coordinates: Grid (x 0, y 0, down)\n" + HEADER +
                                  "16384,16383,Fo,,,,,\n0,0,Fo,,,,,\n16384,16383,#2,,,,,\n"}});
    const std::string big = dir / "big.dat";
    const int fd = open(big.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string header = MapHeaderBytes(XX, YY);
    ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), ssize_t(header.size()));
    ASSERT_EQ(ftruncate(fd, off_t(MapFileSize(YY, XX))), 0);
    const RunResult r = dir.Run("loadgrid", {"in.csv", "big.dat"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "2 squares changed in 'big.dat' (2 listed)\n");
    for (const auto& [x, y, s] : {std::tuple{0, 0, FOREST}, std::tuple{16384, 16383, square{2, 0, {}}}}) {
        uint8_t bytes[SQUARE_BYTES];
        ASSERT_EQ(pread(fd, bytes, sizeof bytes, off_t(SquareOffset(x, y, YY))), ssize_t(sizeof bytes));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), SquareBytes(s)) << x << " " << y;
    }
    close(fd);
}

// The text is cut into pieces by its own length, never by the cores: on one
// core a load says and writes what it says and writes on all, for a good
// text, one out of the map's order, one with more bad lines than are named,
// and one whose quoted line breaks make pieces begin inside quotes.
TEST(Loadgrid, OneCoreLoadsAsAllDo) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "a machine of one core";
    const int XX = 700, YY = 300;
    MapFolder dir({{"src.dat", RandomMap(XX, YY, 7)}});
    ASSERT_EQ(dir.Run("dumpgrid", {"-o", "good.csv", "src.dat"}).status, 0);
    const std::string good = dir.Read("good.csv");
    std::string bad = good, quoted = good.substr(0, good.find(HEADER) + HEADER.size());
    for (size_t k = 1, at = 0; k <= 25; k++) {
        at = bad.find('\n', bad.size() * k / 26) + 1;
        bad.insert(at, k % 2 ? "1,1,Xx,,,,,\n" : "1,1,\"F\no\",,,,,\n");
    }
    for (int k = 0; k < 10; k++)
        quoted += std::to_string(k) + ",0,Fo,,,,,\n" + std::to_string(k) + ",1,\"" + std::string(300000, '\n') +
                  "\",,,,,\n" + std::to_string(k) + ",2,Fo,,,,,\n";
    const std::string texts[] = {good, Backwards(good) + "350,150,..,,,,,\n", bad, quoted};
    for (const std::string& text : texts) {
        ASSERT_GT(text.size(), size_t(2) << 20);
        WriteFile(dir / "in.csv", text);
        RunResult r[2];
        std::string map[2];
        for (int one = 0; one < 2; one++) {
            cpu_set_t first;
            CPU_ZERO(&first);
            for (int c = 0; c < CPU_SETSIZE; c++)
                if (CPU_ISSET(c, &all)) {
                    CPU_SET(c, &first);
                    break;
                }
            ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), one ? &first : &all), 0);
            WriteFile(dir / "vxmap.dat", RandomMap(XX, YY, 8));
            r[one] = dir.Run("loadgrid", {"in.csv", "vxmap.dat"});
            ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
            map[one] = dir.Read("vxmap.dat");
        }
        EXPECT_EQ(r[0].status, r[1].status);
        EXPECT_EQ(r[0].out, r[1].out);
        EXPECT_EQ(r[0].err, r[1].err);
        EXPECT_EQ(FirstDifference(map[0], map[1]), -1);
    }
}

}  // namespace

}  // namespace vexmoor
