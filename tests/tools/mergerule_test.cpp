#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "merge_squares.h"
#include "mergerule.h"

namespace vexmoor {

namespace {

// The kinds of square pairs a merge meets: the odd ones, a second
// explorer's map beside a first (fewer items, the same terrain), pairs that
// differ only in crck-lifted codes, and both sides packed and settled.
struct Kind {
    const char* what;
    std::function<square(uint32_t)> s, d;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"odd squares", [](uint32_t k) { return Odd(k); }, [](uint32_t k) { return k % 3 ? Odd(k + 77777) : Odd(k); }},
        {"explorer and partner", [](uint32_t k) { return Explorer(k); },
         [](uint32_t k) {
             square s = k % 3 ? square{} : Explorer(k);
             s.item[2] = 0;
             if (k % 50 == 1) s.ter ^= 1;
             return s;
         }},
        {"lifted codes",
         // clang-format off
         [](uint32_t k) { return square{0, 0, {int16_t(k % 7), int16_t(k % 5 ? 40 : 0), 0}}; },
         [](uint32_t k) { return square{0, 0, {int16_t(k % 7 + (k % 2) * 1000), 0, 0}}; }},
        // clang-format on
        // A hand-edited partner: two thirds of the squares, mostly equal,
        // the items often behind empty slots, on either side.
        {"hand-edited partner with gaps",
         [](uint32_t k) { return k % 7 == 3 ? Gapped(Explorer(k), k / 7) : Explorer(k); },
         [](uint32_t k) {
             if (k % 3 == 2) return square{};
             square s = Explorer(k);
             s.item[2] = 0;
             if (k % 97 == 5) s.ter ^= 1;
             return Gapped(s, k);
         }},
        {"packed items, empty or equal fields",
         // clang-format off
         [](uint32_t k) { return square{uint8_t(k % 2), uint8_t(k % 3 | (k % 4 ? 0 : 0x40)), {int16_t(k % 9), int16_t(k % 9 ? 2 : 0), 0}}; },
         [](uint32_t k) { return square{uint8_t(k % 5 % 2), uint8_t(k % 7 % 3 | (k % 5 ? 0 : SCOUTED)), {int16_t(k % 9), 0, 0}}; }},
        // clang-format on
    };
    return kinds;
}

TEST(QuickMerge, GivesWhatMergeSquareGivesSquareBySquare) {
    for (const Kind& kind : Kinds())
        for (bool crck : {false, true})
            for (size_t n : {size_t(1), size_t(3), size_t(4), size_t(1001)}) {
                std::vector<uint8_t> s(n * SQUARE_BYTES), d(n * SQUARE_BYTES), want(n * SQUARE_BYTES), flags(n);
                for (size_t k = 0; k < n; k++) {
                    EncodeSquare(kind.s(uint32_t(k)), &s[k * SQUARE_BYTES]);
                    EncodeSquare(kind.d(uint32_t(k)), &d[k * SQUARE_BYTES]);
                    square merged = kind.d(uint32_t(k));
                    MergeSquare(kind.s(uint32_t(k)), merged, crck);
                    EncodeSquare(merged, &want[k * SQUARE_BYTES]);
                }
                std::vector<uint8_t> before = d;
                QuickMerge(s.data(), d.data(), n, crck, flags.data());
                size_t quick = 0;
                for (size_t k = 0; k < n; k++) {
                    const uint8_t* got = &d[k * SQUARE_BYTES];
                    const uint8_t* old = &before[k * SQUARE_BYTES];
                    bool changed = std::memcmp(got, old, SQUARE_BYTES) != 0;
                    if (flags[k] == NEEDS_MERGE) {
                        EXPECT_FALSE(changed) << kind.what << " square " << k;
                        continue;
                    }
                    quick++;
                    EXPECT_EQ(std::memcmp(got, &want[k * SQUARE_BYTES], SQUARE_BYTES), 0)
                        << kind.what << " square " << k;
                    EXPECT_EQ(flags[k], changed ? QUICK_CHANGED : QUICK_SAME) << kind.what << " square " << k;
                }
                // The pass must take on common squares, not leave them all.
                if (n > 4) {
                    EXPECT_GT(quick, 0u) << kind.what << " crck " << crck;
                }
            }
}

// Squares whose items lie behind empty slots are settled by the vector pass
// when their lists, packed, need no sorting out; repeats, reorders and
// conflicts are left for MergeSquare.
TEST(QuickMerge, SettlesGappedListsThatNeedNoSortingOut) {
    struct Case {
        square s, d;
        bool crck, quick;
    } cases[] = {
        {{}, {0, 0, {0, 7, 2710}}, false, true},
        {{1, 0, {7, 2710, 0}}, {1, 0, {0, 7, 2710}}, false, true},
        {{0, 0, {0, 7, 0}}, {0, 0, {7, 0, 2710}}, false, true},
        {{0, 0, {0, 0, 9}}, {0, 0, {9, 0, 0}}, false, true},
        {{0, 0, {7, 0, 2710}}, {0, 0, {0, 0, 7}}, false, true},
        {{0, 0, {0, 33, 0}}, {0, 0, {0, 1033, 0}}, true, true},
        {{0, 0, {0, 0, 5}}, {0, 0, {5, 0, 5}}, false, false},        // a repeat keeps its slot
        {{0, 0, {9, 0, 9}}, {0, 0, {9, 0, 0}}, false, false},        // a repeat in the source
        {{0, 0, {0, 5, 1005}}, {}, false, true},                     // 1005 after 5 is another item
        {{0, 0, {0, 1005, 5}}, {}, false, false},                    // 5 after *5 is a repeat
        {{0, 0, {2710, 0, 7}}, {0, 0, {0, 7, 2710}}, false, false},  // another order
        {{2, 0, {0, 7, 0}}, {1, 0, {0, 7, 0}}, false, false},        // terrains differ
    };
    for (const Case& c : cases) {
        uint8_t s[SQUARE_BYTES], d[SQUARE_BYTES], flag = 0xFF;
        EncodeSquare(c.s, s);
        EncodeSquare(c.d, d);
        QuickMerge(s, d, 1, c.crck, &flag);
        square want = c.d;
        MergeSquare(c.s, want, c.crck);
        EXPECT_EQ(flag != NEEDS_MERGE, c.quick) << c.d.item[0] << " " << c.d.item[1] << " " << c.d.item[2];
        if (c.quick) {
            EXPECT_TRUE((DecodeSquare(d) == want)) << c.d.item[0] << " " << c.d.item[1] << " " << c.d.item[2];
        }
    }
}

// Every pair of item lists over a few codes that meet the rules (empty,
// codes 1000 apart, one lifted by crck), in every slot: the vector pass
// gives what MergeSquare gives wherever it settles a square.
TEST(QuickMerge, GivesWhatMergeSquareGivesForEveryListOfFewCodes) {
    const int16_t codes[] = {0, 5, 1005, 7};
    auto list = [&codes](int k) { return square{0, 0, {codes[k % 4], codes[k / 4 % 4], codes[k / 16]}}; };
    const size_t n = 64 * 64;
    for (bool crck : {false, true}) {
        std::vector<uint8_t> s(n * SQUARE_BYTES), d(n * SQUARE_BYTES), flags(n);
        for (size_t k = 0; k < n; k++) {
            EncodeSquare(list(int(k % 64)), &s[k * SQUARE_BYTES]);
            EncodeSquare(list(int(k / 64)), &d[k * SQUARE_BYTES]);
        }
        QuickMerge(s.data(), d.data(), n, crck, flags.data());
        size_t quick = 0;
        for (size_t k = 0; k < n; k++) {
            square want = list(int(k / 64));
            MergeSquare(list(int(k % 64)), want, crck);
            if (flags[k] == NEEDS_MERGE) continue;
            quick++;
            EXPECT_TRUE((DecodeSquare(&d[k * SQUARE_BYTES]) == want))
                << "source " << k % 64 << " destination " << k / 64;
        }
        EXPECT_GT(quick, n / 64) << crck;
    }
}

// A run of squares takes what MergeSquare gives each of them, the vector
// pass or not; each square's flag says whether it changed and what
// MergeSquare found there.
TEST(MergeSquares, GivesEachSquareWhatMergeSquareGivesWithItsConflicts) {
    for (const Kind& kind : Kinds())
        for (bool crck : {false, true})
            for (size_t n : {size_t(1), size_t(5), size_t(1001)}) {
                std::vector<uint8_t> s(n * SQUARE_BYTES), d(n * SQUARE_BYTES), flags(n, 0xFF);
                for (size_t k = 0; k < n; k++) {
                    EncodeSquare(kind.s(uint32_t(k)), &s[k * SQUARE_BYTES]);
                    EncodeSquare(kind.d(uint32_t(k)), &d[k * SQUARE_BYTES]);
                }
                const std::vector<uint8_t> before = d;
                MergeSquares(s.data(), d.data(), n, crck, flags.data());
                for (size_t k = 0; k < n; k++) {
                    square want = kind.d(uint32_t(k));
                    int found = MergeSquare(kind.s(uint32_t(k)), want, crck);
                    uint8_t want_bytes[SQUARE_BYTES];
                    EncodeSquare(want, want_bytes);
                    bool changed = std::memcmp(want_bytes, &before[k * SQUARE_BYTES], SQUARE_BYTES) != 0;
                    EXPECT_EQ(std::memcmp(&d[k * SQUARE_BYTES], want_bytes, SQUARE_BYTES), 0)
                        << kind.what << " square " << k;
                    EXPECT_EQ(flags[k], (changed ? QUICK_CHANGED : QUICK_SAME) | found << CONFLICT_SHIFT)
                        << kind.what << " square " << k;
                }
            }
}

}  // namespace

}  // namespace vexmoor
