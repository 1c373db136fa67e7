#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "hunt.h"
#include "mapbytes.h"
#include "run_program.h"

namespace vexmoor {

namespace {

using Matches = std::vector<std::pair<int, int>>;

// Every match of the database's records one by one, in file order, as far
// as the bytes go.
Matches PlainMatches(const std::string& db, HuntTarget target) {
    Matches m;
    int YY = MapHeight(db);
    const auto* p = reinterpret_cast<const uint8_t*>(db.data());
    for (size_t k = 0; HEADER_BYTES + (k + 1) * SQUARE_BYTES <= db.size(); k++)
        if (SquareMatches(p + HEADER_BYTES + k * SQUARE_BYTES, target)) m.emplace_back(int(k / YY), int(k % YY));
    return m;
}

struct Scanned {
    Matches matches;
    bool ok;
};

Scanned Scan(const std::string& path, const MapHeader& h, HuntTarget target, int threads, size_t range) {
    int fd = open(path.c_str(), O_RDONLY);
    Scanned s{{}, false};
    if (fd < 0) return s;
    s.ok = ScanMapThreaded(
        fd, h, target, [&](int c, int r) { s.matches.emplace_back(c, r); }, threads, range);
    close(fd);
    return s;
}

// Matches on both sides of every border of ranges of 64 records, at the
// first and last square, in runs and alone; the threaded scan must give
// them in file order like the plain one, also when the file ends early.
TEST(ScanMap, ThreadsReportInFileOrderAcrossRangeBorders) {
    constexpr int W = 37, H = 29;  // 1073 squares, not a whole number of ranges
    std::string db = MapBytes(W, H, [](int x, int y) {
        int k = x * H + y, m = k % 64;
        square s = Varied(uint32_t(k));
        if (s.item[0] == 45) s.item[0] = 0;
        if (s.item[1] == 45) s.item[1] = 0;
        if (s.item[2] == 45) s.item[2] = 0;
        if (m == 0 || m == 63 || m == 1 || k == W * H - 1 || (k > 400 && k < 470) || k % 97 == 5) s.item[k % 3] = 45;
        if (k % 11 == 0) s.item[0] = s.item[2] = 45;  // two slots, one match
        s.bui = uint8_t((m == 0 || m == 63 || k % 13 == 0 ? 3 : 1) | (k % 2 ? SCOUTED : 0));
        return s;
    });
    TempDir d;
    WriteFile(d / "map.dat", db);
    std::string cut = db.substr(0, HEADER_BYTES + 700 * SQUARE_BYTES + 3);  // ends within range 10
    WriteFile(d / "cut.dat", cut);
    MapHeader h{H, W};
    for (HuntTarget target : {HuntTarget{45, HuntMode::item}, HuntTarget{3, HuntMode::structure}}) {
        Matches want = PlainMatches(db, target), want_cut = PlainMatches(cut, target);
        ASSERT_GT(want.size(), 100u);
        for (int threads : {1, 2, 3, 8})
            for (size_t range : {size_t(64), size_t(1), size_t(W * H), size_t(5000)}) {
                Scanned s = Scan(d / "map.dat", h, target, threads, range);
                EXPECT_TRUE(s.ok) << threads << " threads, ranges of " << range;
                EXPECT_EQ(s.matches, want) << threads << " threads, ranges of " << range;
                Scanned c = Scan(d / "cut.dat", h, target, threads, range);
                EXPECT_FALSE(c.ok) << threads << " threads, ranges of " << range;
                EXPECT_EQ(c.matches, want_cut) << threads << " threads, ranges of " << range;
            }
    }
}

}  // namespace

}  // namespace vexmoor
