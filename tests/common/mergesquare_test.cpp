/*
 * Feeds a table of source and destination squares to MergeSquare and checks two results for each:
 * the returned conflict bits and the destination square, which the call edits in place. Terrain,
 * structure and items are judged separately, so a conflict in one still lets the others merge. In
 * a conflict the destination's value stands. The rows share no state, so a new one can go anywhere
 * in the table.
 */
#include <gtest/gtest.h>

#include "mapbytes.h"
#include "mergesquare.h"

namespace vexmoor {

namespace {

TEST(MergeSquare, FoldsTerrainStructureAndItems) {
    struct Case {
        const char* what;
        square s, d;
        // When set, a source code such as 33 is raised by 1000 to 1033 before it is compared or
        // stored, while 150 stays as it is and destination codes are left alone.
        bool crck;
        square want;
        // The conflict bits are ORed together, and 0 means that nothing was refused. A source item
        // already in the destination sets no bit, even when all three slots are full.
        int found;
    } cases[] = {
        // clang-format off
        {"empty destination takes all", {3, 5 | SCOUTED, {0, 7, 7}}, {}, false, {3, 5 | SCOUTED, {7, 0, 0}}, 0},
        {"terrains differ, rest merged", {3, 4, {8, 0, 0}}, {2, 0, {0, 0, 0}}, false, {2, 4, {8, 0, 0}}, TERRAIN_DIFFERS},
        {"source without terrain", {0, 0, {}}, {2, 1, {}}, false, {2, 1, {}}, 0},
        {"structures differ", {0, 3, {}}, {0, 2, {}}, false, {0, 2, {}}, STRUCTURE_DIFFERS},
        {"scouted from the source, bit 6 dropped", {0, 0x40 | SCOUTED, {}}, {0, 0x40 | 2, {}}, false, {0, 2 | SCOUTED, {}}, 0},
        {"scouted kept, bit 6 dropped", {0, 0x43, {}}, {0, 0x40 | SCOUTED, {}}, false, {0, 3 | SCOUTED, {}}, 0},
        {"items joined", {0, 0, {7, 9, 0}}, {0, 0, {5, 7, 0}}, false, {0, 0, {5, 7, 9}}, 0},
        {"too many items", {0, 0, {11, 0, 0}}, {0, 0, {5, 7, 9}}, false, {0, 0, {5, 7, 9}}, TOO_MANY_ITEMS},
        {"repeat is no overflow", {0, 0, {9, 5, 0}}, {0, 0, {5, 7, 9}}, false, {0, 0, {5, 7, 9}}, 0},
        {"marked form already there", {0, 0, {33, 0, 0}}, {0, 0, {1033, 0, 0}}, false, {0, 0, {1033, 0, 0}}, 0},
        {"marked form is another item", {0, 0, {1033, 0, 0}}, {0, 0, {33, 0, 0}}, false, {0, 0, {33, 1033, 0}}, 0},
        {"crck lifts source codes", {0, 0, {33, 150, 0}}, {0, 0, {0, 0, 0}}, true, {0, 0, {1033, 150, 0}}, 0},
        {"crck joins with the marked form", {0, 0, {33, 0, 0}}, {0, 0, {1033, 0, 0}}, true, {0, 0, {1033, 0, 0}}, 0},
        {"crck never lifts destination codes", {0, 0, {0, 0, 0}}, {0, 0, {33, 0, 0}}, true, {0, 0, {33, 0, 0}}, 0},
        {"all conflicts at once", {1, 1, {1, 2, 3}}, {2, 2, {4, 5, 6}}, false, {2, 2, {4, 5, 6}},
         TERRAIN_DIFFERS | STRUCTURE_DIFFERS | TOO_MANY_ITEMS},
        // An item behind an empty slot moves to the front without leaving a copy behind.
        {"gaps closed", {0, 0, {0, 0, 0}}, {0, 0, {0, 5, 0}}, false, {0, 0, {5, 0, 0}}, 0},
        {"gap before a source item", {0, 0, {0, 0, 5}}, {0, 0, {0, 0, 7}}, false, {0, 0, {7, 5, 0}}, 0},
        {"gap closed from the last slot", {}, {0, 0, {0, 0, 9}}, false, {0, 0, {9, 0, 0}}, 0},
        // An item left out as a repeat is not moved, so its slot keeps it.
        {"repeat of a marked form kept", {}, {0, 0, {1005, 5, 0}}, false, {0, 0, {1005, 5, 0}}, 0},
        {"plain repeat kept", {}, {0, 0, {5, 5, 0}}, false, {0, 0, {5, 5, 0}}, 0},
        {"repeat kept past a moved item", {}, {0, 0, {0, 5, 5}}, false, {0, 0, {5, 0, 5}}, 0},
        {"source item over a repeat", {0, 0, {7, 0, 0}}, {0, 0, {1005, 5, 0}}, false, {0, 0, {1005, 7, 0}}, 0},
        // clang-format on
    };
    for (const Case& c : cases) {
        // The call writes to its second argument, so it gets a copy and the table row stays as
        // declared. For instance, {1005, 5, 0} joined with 7 becomes {1005, 7, 0}: the 5 counts as
        // a repeat of 1005, so its slot is free for the 7.
        square d = c.d;
        EXPECT_EQ(MergeSquare(c.s, d, c.crck), c.found) << c.what;
        // The fields are printed by hand on a failure, with the two byte fields cast to int so
        // that they show as numbers and not as characters.
        EXPECT_TRUE((d == c.want)) << c.what << ": " << int(d.ter) << " " << int(d.bui) << " " << d.item[0] << " "
                                   << d.item[1] << " " << d.item[2];
    }
}

}  // namespace

}  // namespace vexmoor
