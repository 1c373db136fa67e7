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
        // Both sides the same, now and then a square MergeSquare changes
        // even so (bit 6, gaps, repeats, codes that crck lifts).
        {"the same on both sides", [](uint32_t k) { return k % 13 == 5 ? Odd(k) : Explorer(k); },
         [](uint32_t k) { return k % 13 == 5 ? Odd(k) : Explorer(k); }},
        // A source that knows less than the destination: nothing, or some
        // of its items behind empty slots, now and then something more.
        {"a source that knows less",
         [](uint32_t k) {
             if (k % 3 == 0) return square{};
             square s = Explorer(k);
             s.item[2] = 0;
             if (k % 29 == 4) s.item[1] = int16_t(k % 90 + 1);
             if (k % 31 == 7) s.bui |= SCOUTED;
             return Gapped(s, k / 3);
         },
         [](uint32_t k) { return k % 37 == 11 ? Odd(k) : Explorer(k); }},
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

// Squares that the vector pass settles by comparison alone (left as they
// are, the source's bringing nothing to a destination in its merged form, or
// taken whole, the source's in its merged form into an empty destination),
// beside one that it must leave to the rule: in every place of a group of
// eight, every square is merged as MergeSquare merges it.
TEST(QuickMerge, SettlesByComparisonOnlyWhatItMay) {
    struct Case {
        const char* what;
        square s, d;
        bool crck;
    } cases[] = {
        // clang-format off
        {"bit 6 in both", {3, 0x40 | 2, {5, 0, 0}}, {3, 0x40 | 2, {5, 0, 0}}, false},
        {"a gap in both", {3, 2, {0, 5, 0}}, {3, 2, {0, 5, 0}}, false},
        {"a gap before the last item", {3, 2, {5, 0, 7}}, {3, 2, {5, 0, 7}}, false},
        {"a repeat before an item", {3, 2, {5, 5, 7}}, {3, 2, {5, 5, 7}}, false},
        {"a marked repeat before an item", {3, 2, {1005, 5, 7}}, {3, 2, {1005, 5, 7}}, false},
        {"a new item", {0, 0, {0, 0, 9}}, {3, 2, {5, 7, 0}}, false},
        {"the marked form of an item", {0, 0, {1005, 0, 0}}, {3, 2, {5, 7, 0}}, false},
        {"the terrain and structure as an item", {0, 0, {0x0203, 0, 0}}, {3, 2, {0, 0, 0}}, false},
        {"another terrain", {4, 0, {}}, {3, 2, {5, 0, 0}}, false},
        {"another structure", {0, 1, {}}, {3, 2, {5, 0, 0}}, false},
        {"a terrain where there is none", {4, 0, {}}, {0, 2, {5, 0, 0}}, false},
        {"a structure where there is none", {0, 1, {}}, {3, 0, {5, 0, 0}}, false},
        {"the scouted mark", {0, SCOUTED, {}}, {3, 2, {5, 0, 0}}, false},
        {"a code crck lifts", {3, 2, {33, 0, 0}}, {3, 2, {33, 0, 0}}, true},
        {"a negative code crck lifts", {3, 2, {-5, 0, 0}}, {3, 2, {-5, 0, 0}}, true},
        {"nothing below nothing", {0, 0, {-1000, 0, 0}}, {3, 2, {5, 0, 0}}, false},
        {"a square into an empty one", {3, 2, {5, 7, 0}}, {}, false},
        {"bit 6 into an empty square", {3, 0x40 | 2, {5, 0, 0}}, {}, false},
        {"a gap into an empty square", {3, 2, {0, 5, 0}}, {}, false},
        {"a repeat into an empty square", {3, 2, {5, 5, 7}}, {}, false},
        {"a marked repeat into an empty square", {3, 2, {1005, 5, 0}}, {}, false},
        {"a code crck lifts into an empty square", {3, 2, {33, 0, 0}}, {}, true},
        {"codes crck lifts into one", {3, 2, {33, 1033, 0}}, {}, true},
        // clang-format on
    };
    for (bool taken : {false, true})
        for (const Case& c : cases)
            for (size_t at = 0; at < 16; at++) {
                const size_t n = 24;
                std::vector<uint8_t> s(n * SQUARE_BYTES), d(n * SQUARE_BYTES), flags(n, 0xFF);
                // The others, in their merged form: left as they are (the
                // source's the same, empty or an item of the destination's
                // behind empty slots), or taken whole into an empty square
                // or the same on both sides.
                auto square_at = [&](size_t k, bool source) {
                    if (k == at) return source ? c.s : c.d;
                    int16_t first = int16_t(100 + k), second = int16_t(k % 4 ? 300 + k : 0);
                    square e{uint8_t(1 + k % 12), uint8_t(k % 5 | (k % 2 ? SCOUTED : 0)), {first, second, 0}};
                    if (taken) return source || k % 2 ? e : square{};
                    if (!source || k % 3 == 1) return e;
                    return k % 3 == 0 ? square{} : square{0, 0, {0, 0, first}};
                };
                for (size_t k = 0; k < n; k++) {
                    EncodeSquare(square_at(k, true), &s[k * SQUARE_BYTES]);
                    EncodeSquare(square_at(k, false), &d[k * SQUARE_BYTES]);
                }
                uint8_t any = MergeSquares(s.data(), d.data(), n, c.crck, flags.data()), all = 0;
                for (size_t k = 0; k < n; k++) {
                    square want = square_at(k, false);
                    int found = MergeSquare(square_at(k, true), want, c.crck);
                    bool changed = !(want == square_at(k, false));
                    EXPECT_TRUE((DecodeSquare(&d[k * SQUARE_BYTES]) == want))
                        << c.what << " at " << at << ", square " << k << (taken ? ", taken" : "");
                    EXPECT_EQ(flags[k], (changed ? QUICK_CHANGED : QUICK_SAME) | found << CONFLICT_SHIFT)
                        << c.what << " at " << at << ", square " << k << (taken ? ", taken" : "");
                    all |= flags[k];
                }
                EXPECT_EQ(any, all) << c.what;
                // Every case changes the square or finds a conflict there.
                EXPECT_NE(flags[at], QUICK_SAME) << c.what;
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
                uint8_t any = MergeSquares(s.data(), d.data(), n, crck, flags.data()), all = 0;
                for (size_t k = 0; k < n; k++) {
                    all |= flags[k];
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
                EXPECT_EQ(any, all) << kind.what;
            }
}

}  // namespace

}  // namespace vexmoor
