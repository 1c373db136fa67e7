// Maps of a few million squares: the tools work on them in large blocks, and
// the results must be those of the square-by-square rules, computed here.
#include <sched.h>

#include <gtest/gtest.h>

#include "mapbytes.h"
#include "merge_squares.h"
#include "mergerule.h"
#include "run_program.h"

namespace vexmoor {

namespace {

constexpr int W = 1800, H = 1700;  // 3.06 million squares, several buffers' worth

// The map is built on the first call and shared from then on, so tests take it by const reference
// and change only copies. The seed x * H + y numbers the squares column by column, giving each its
// own: (0, 1699) has 1699 and (1, 0) has 1700.
const std::string& BigMap() {
    static const std::string db = MapBytes(W, H, [](int x, int y) { return Varied(uint32_t(x * H + y)); });
    return db;
}

// setup.txt makes square (900, 850) the origin with y growing upwards, so file square (0, 0) is
// expected as (-900 850). The expected text is built by testing each square, column after column,
// which makes the order of the matches part of the check.
TEST(LargeMap, HuntgridListsEveryMatchInFileOrder) {
    // The code is what the target text stands for in the file: *12 is item 1000 + 12, and TR is 2
    // because terrain.dat names NO, HL and TR, counted from 0.
    struct Case {
        std::string target;
        bool structure;
        int code;
    } cases[] = {{"7", false, 7}, {"*12", false, 1012}, {"TR", true, 2}};
    for (const Case& c : cases) {
        RunResult r = RunProgram("huntgrid", {c.target},
                                 {{"terrain.dat", "0\n3\nNO x;\nHL x;\nTR x;\n"},
                                  {"plants.dat", "*"},
                                  {"setup.txt", "XY: 900 850 UP\n"},
                                  {"vxmap.dat", BigMap()}});
        std::string head = "\rSearching for '" + c.target + "'...\n\n";
        std::string screen = head, list = head;
        int count = 0;
        for (int x = 0; x < W; x++)
            for (int y = 0; y < H; y++) {
                square s = SquareAt(BigMap(), x, y);
                // The mask drops the top bit of bui, so a structure matches with that bit set or
                // clear. An item found in two slots still makes one hit.
                bool hit = c.structure ? (s.bui & 0x7F) == c.code
                                       : s.item[0] == c.code || s.item[1] == c.code || s.item[2] == c.code;
                if (!hit) continue;
                std::string at = "(" + std::to_string(x - 900) + " " + std::to_string(850 - y) + ")";
                screen += at + " ";
                list += at + "\n";
                count++;
            }
        ASSERT_GT(count, 1000) << c.target;
        EXPECT_EQ(FirstDifference(r.out, "\r\nVexmoor search program for ORVANE\n" + screen +
                                             "\n\n Total: " + std::to_string(count)),
                  -1)
            << c.target;
        EXPECT_EQ(FirstDifference(r.files["search.lst"], list + "\n Total: " + std::to_string(count)), -1);
    }
}

TEST(LargeMap, RetagsqConvertsLikeTheScanOfPairs) {
    std::vector<std::pair<int, int>> pairs;
    std::string list;
    // Varied yields at most 80 different item codes, 0 to 39 and 1000 to 1039, so 1000 pairs must
    // repeat many on the left side. The right side reaches at most 1039 + 999 = 2038, which fits
    // int16_t.
    for (int k = 0; k < 1000; k++) {
        square v = Varied(uint32_t(77777 + k));
        pairs.push_back({v.item[0], v.item[1] + k});
        list += std::to_string(pairs.back().first) + " " + std::to_string(pairs.back().second) + "\n";
    }
    RunResult r = RunProgram("retagsq", {"in.dat", "out.dat", "big"}, {{"in.dat", BigMap()}, {"big.vxl", list}});
    std::string want = BigMap();
    for (int x = 0; x < W; x++)
        for (int y = 0; y < H; y++) {
            square s = SquareAt(want, x, y);
            for (int16_t& item : s.item)
                for (const auto& [from, to] : pairs)
                    if (item == from) {
                        // The first pair with this code wins and its result is not looked up
                        // again: with 5 to 7 and 7 to 9 in the list, 5 ends as 7. An empty slot is
                        // 0 and is converted like any other code when a pair starts with 0.
                        item = int16_t(to);
                        break;
                    }
            PutSquare(want, x, y, s);
        }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(FirstDifference(r.files["out.dat"], want), -1);
}

TEST(LargeMap, MergeblkMergesAndCopiesLikeSquareBySquare) {
    // A destination that knows one square in thirteen, and a hand-edited
    // one that knows two squares in three, most like the source's but with
    // their items behind empty slots.
    const std::string sparse = MapBytes(
        W, H, [](int x, int y) { return (x * 7 + y) % 13 == 0 ? Varied(uint32_t(5000000 + x * H + y)) : square{}; });
    const std::string dense = MapBytes(W, H, [](int x, int y) {
        uint32_t k = uint32_t(x * H + y);
        if (k % 3 == 1) return square{};
        square s = SquareAt(BigMap(), x, y);
        // The new terrain is never the old one: 0 becomes 1 and 3 becomes 4. It conflicts wherever
        // the source's terrain is not 0.
        if (k % 2000 == 7) s.ter = uint8_t(s.ter % 12 + 1);
        // Gapped leaves a square with a full third slot as it is, so the slot is cleared first.
        s.item[2] = 0;
        // Here k % 3 is 0 or 2, so k itself would reach only four of Gapped's six layouts; k / 3
        // reaches all of them.
        return Gapped(s, k / 3);
    });
    struct Case {
        const std::string* dst;
        int x0, y0, x1, y1, w, h;
        const char* flag;
    } cases[] = {{&sparse, 0, 0, 0, 0, W, H, ""},
                 {&sparse, 3, 5, 7, 2, W - 10, H - 9, ""},
                 {&sparse, 9, 1, 0, 4, W - 9, H - 8, "over"},
                 {&dense, 0, 0, 0, 0, W, H, ""},
                 {&dense, 0, 0, 0, 0, W, H, "crck"},
                 {&dense, 2, 0, 0, 3, W - 2, H - 3, ""}};
    for (const Case& c : cases) {
        const std::string& dst = *c.dst;
        bool over = std::string(c.flag) == "over", crck = std::string(c.flag) == "crck";
        std::vector<std::string> args{"src.dat", "dst.dat"};
        for (int v : {c.x0, c.y0, c.x1, c.y1, c.w, c.h}) args.push_back(std::to_string(v));
        if (*c.flag) args.push_back(c.flag);
        RunResult r = RunProgram("mergeblk", args, {{"src.dat", BigMap()}, {"dst.dat", dst}});
        std::string want = dst, conflicts;
        for (int i = 0; i < c.w; i++)
            for (int j = 0; j < c.h; j++) {
                square in = SquareAt(BigMap(), c.x0 + i, c.y0 + j), out = SquareAt(dst, c.x1 + i, c.y1 + j);
                // With over the source square is taken whole, blank ones included, and MergeSquare
                // is not asked, so that case expects an empty error.lst.
                if (over) out = in;
                else if (int found = MergeSquare(in, out, crck)) {
                    conflicts += ConflictLinesOf(c.x1 + i, c.y1 + j, found);
                }
                PutSquare(want, c.x1 + i, c.y1 + j, out);
            }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(FirstDifference(r.files["dst.dat"], want), -1) << c.x0 << " " << c.x1 << " " << c.flag;
        EXPECT_EQ(FirstDifference(r.files["error.lst"], conflicts), -1) << c.x0 << " " << c.x1 << " " << c.flag;
        if (!over) {
            EXPECT_EQ(r.out.find(conflicts), r.out.find("Error ("));  // the screen's lines are the list's
            EXPECT_GT(conflicts.size(), 1000u);
        }
    }
}

// The first n of the cores the test may use, for the programs it starts,
// until it ends.
struct FirstCores {
    cpu_set_t old;
    // Sets the calling thread's mask, which programs started from it inherit. The lowest-numbered
    // allowed cores are picked: from {2, 3, 5} with n = 2 it keeps 2 and 3, and with fewer than n
    // allowed it keeps them all.
    explicit FirstCores(int n) {
        sched_getaffinity(0, sizeof old, &old);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int c = 0; c < CPU_SETSIZE && n > 0; c++)
            if (CPU_ISSET(c, &old)) CPU_SET(c, &some), n--;
        sched_setaffinity(0, sizeof some, &some);
    }
    FirstCores(const FirstCores&) = delete;
    FirstCores& operator=(const FirstCores&) = delete;
    ~FirstCores() { sched_setaffinity(0, sizeof old, &old); }
};

// What the tools write is the same on one core, on two and on all of them.
TEST(LargeMap, OutputsAreTheSameWhateverTheCores) {
    const std::string dst = MapBytes(W, H, [](int x, int y) {
        uint32_t k = uint32_t(x * H + y);
        square s = k % 3 ? SquareAt(BigMap(), x, y) : square{};
        if (k % 500 == 9) s.ter = uint8_t(s.ter % 12 + 1);
        return s;
    });
    auto outputs = [&] {
        RunResult merge =
            RunProgram("mergeblk", {"src.dat", "dst.dat", "0", "0", "0", "0", std::to_string(W), std::to_string(H)},
                       {{"src.dat", BigMap()}, {"dst.dat", dst}});
        RunResult hunt = RunProgram("huntgrid", {"7"},
                                    {{"terrain.dat", "0\n1\nNO x;\n"}, {"plants.dat", "*"}, {"vxmap.dat", BigMap()}});
        return std::vector<std::string>{merge.out, merge.files["dst.dat"], merge.files["error.lst"], hunt.out,
                                        hunt.files["search.lst"]};
    };
    const std::vector<std::string> all = outputs();
    ASSERT_GT(all[2].size(), 1000u);
    ASSERT_GT(all[4].size(), 1000u);
    for (int n : {1, 2}) {
        // Ends with each round of the loop, so the full mask is back before the next one;
        // otherwise the round for two cores would find just the one left by the round before.
        FirstCores cores(n);
        std::vector<std::string> got = outputs();
        for (size_t k = 0; k < got.size(); k++) EXPECT_EQ(FirstDifference(got[k], all[k]), -1) << n << " cores, " << k;
    }
}

}  // namespace

}  // namespace vexmoor
