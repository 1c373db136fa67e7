// The field rules of the three-way merge of one square, and the lines that
// name its conflicts.
#include "squaremerge.h"

#include <gtest/gtest.h>

#include "mapbytes.h"
#include "textform.h"
#include "textform_fixture.h"

namespace vexmoor {

namespace {

// Terrain 0 "..", 1 "Fo", 4 "é,"; structure 0 (none), 1 "Vi", 2 "\"T";
// items 900 Oak, 904 Ash, 15, 7, 1033 *33, 2007 !7.
constexpr int16_t OAK = 900, ASH = 904, STAR33 = 1033, BANG7 = 2007;
// These share one byte with the scouted mark, so the cases write VI | SCOUTED for a marked
// village, while a bare VI means the mark is absent.
constexpr uint8_t VI = 1, TOWER = 2;

// Each row is merged once and checked for its result and its conflict lines, then merged again
// with the sides swapped. A field that one side left as in the base takes the other side's value;
// a field changed differently on both keeps ours and gets a line. Items merge by count, not by
// slot: from Oak, with Oak, 15 on ours and *33, Oak on theirs, the result is ours' order followed
// by what theirs added, Oak, 15, *33.
TEST(MergeThreeWay, FieldRules) {
    // The third slot is empty, so one item can be added before the limit of three matters. In the
    // row "more than three after a removal", theirs dropped 15, which leaves Oak, 7 and adds Ash,
    // !7: four items, so ours' three stay whole, with the 15 that theirs removed.
    const square base{1, VI, {OAK, 15, 0}};
    // A base that already has the mark is needed to test its clearing. The clearing holds when
    // theirs left the whole square alone, but is lost when both sides changed the square and
    // theirs still has the mark.
    const square scouted{1, VI | SCOUTED, {OAK, 15, 0}};
    struct Case {
        const char* what;
        square base, ours, theirs, result;
        // Empty means that no conflict is expected. Otherwise there is one line for each field in
        // conflict, in the order terrain, structure, items.
        std::string lines;
    } cases[] = {
        // clang-format off
        // Whole squares.
        {"only ours changed the square", base, {0, 0, {}}, base, {0, 0, {}}, ""},
        {"only theirs changed the square", base, base, {4, TOWER, {7, 0, 0}}, {4, TOWER, {7, 0, 0}}, ""},
        {"both changed it alike: taken once", base, {4, 0, {7, 7, 0}}, {4, 0, {7, 7, 0}}, {4, 0, {7, 7, 0}}, ""},
        {"only ours changed it: its cleared mark too", scouted, base, scouted, base, ""},
        // Terrain and structure, each a field.
        {"terrain on ours, items on theirs", base, {4, VI, {OAK, 15, 0}}, {1, VI, {0, 15, 7}}, {4, VI, {0, 15, 7}},
         ""},
        {"terrain alike on both, structure on theirs", base, {4, VI, {OAK, 15, 7}}, {4, TOWER, {OAK, 15, 0}},
         {4, TOWER, {OAK, 15, 7}}, ""},
        {"terrain differently on both", base, {0, VI, {OAK, 15, 0}}, {4, VI, {OAK, 15, 7}}, {0, VI, {OAK, 15, 7}},
         "3,4: terrain .. (ours) / é, (theirs)\n"},
        {"structure differently on both", base, {1, TOWER, {OAK, 15, 0}}, {1, 0, {OAK, 0, 0}}, {1, TOWER, {OAK, 0, 0}},
         "3,4: structure \"T (ours) / (empty) (theirs)\n"},
        // The scouted mark.
        {"scouted set on ours, terrain on theirs", base, {1, VI | SCOUTED, {OAK, 15, 0}}, {4, VI, {OAK, 15, 0}},
         {4, VI | SCOUTED, {OAK, 15, 0}}, ""},
        {"scouted set on theirs, structure on ours", base, {1, TOWER, {OAK, 15, 0}}, {1, VI | SCOUTED, {OAK, 15, 0}},
         {1, TOWER | SCOUTED, {OAK, 15, 0}}, ""},
        {"scouted cleared on ours, theirs has it: kept", scouted, {4, VI, {OAK, 15, 0}},
         {1, VI | SCOUTED, {OAK, 0, 0}}, {4, VI | SCOUTED, {OAK, 0, 0}}, ""},
        // The items, a multiset.
        {"reordered on theirs, added on ours: ours' order", base, {1, VI, {OAK, 15, 7}}, {1, VI, {15, OAK, 0}},
         {1, VI, {OAK, 15, 7}}, ""},
        {"an item added on each side", {1, VI, {OAK, 0, 0}}, {1, VI, {OAK, 15, 0}}, {1, VI, {STAR33, OAK, 0}},
         {1, VI, {OAK, 15, STAR33}}, ""},
        {"removed on ours, added on theirs", base, {1, VI, {15, 0, 0}}, {1, VI, {OAK, 15, 7}}, {1, VI, {15, 7, 0}}, ""},
        {"the same item added on both: once", {1, VI, {OAK, 0, 0}}, {4, VI, {OAK, 15, 0}}, {1, VI, {15, OAK, 0}},
         {4, VI, {OAK, 15, 0}}, ""},
        {"one of two oaks removed on ours, both on theirs", {1, VI, {OAK, OAK, 15}}, {1, VI, {OAK, 15, 0}},
         {1, VI, {15, 0, 0}}, {1, VI, {15, 0, 0}}, ""},
        {"an oak added on theirs, removed on ours", base, {1, VI, {15, 0, 0}}, {1, VI, {OAK, OAK, 15}},
         {1, VI, {15, OAK, 0}}, ""},
        {"a gap in the slots is packed", {1, VI, {0, OAK, 0}}, {1, VI, {0, OAK, 15}}, {1, VI, {7, OAK, 0}},
         {1, VI, {OAK, 15, 7}}, ""},
        {"more than three: ours kept", base, {1, VI, {OAK, 15, STAR33}}, {1, VI, {BANG7, 15, OAK}},
         {1, VI, {OAK, 15, STAR33}}, "3,4: items Oak, 15, *33 (ours) + !7 (theirs): more than three\n"},
        {"more than three after a removal", base, {1, VI, {OAK, 15, 7}}, {1, VI, {OAK, ASH, BANG7}},
         {1, VI, {OAK, 15, 7}}, "3,4: items Oak, 7 (ours) + Ash, !7 (theirs): more than three\n"},
        {"every field at once", base, {0, TOWER | SCOUTED, {OAK, 15, 7}}, {4, 0, {ASH, OAK, 15}},
         {0, TOWER | SCOUTED, {OAK, 15, 7}},
         "3,4: terrain .. (ours) / é, (theirs)\n3,4: structure \"T (ours) / (empty) (theirs)\n"
         "3,4: items Oak, 15, 7 (ours) + Ash (theirs): more than three\n"},
        // clang-format on
    };
    const TextForm form(TrickyNames());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SquareMerge m = MergeThreeWay(c.base, c.ours, c.theirs);
        // Terrain and structure are cast to int because a stream would print such small codes as
        // characters.
        EXPECT_TRUE((m.result == c.result)) << int(m.result.ter) << " " << int(m.result.bui) << " " << m.result.item[0]
                                            << " " << m.result.item[1] << " " << m.result.item[2];
        EXPECT_EQ(ConflictLines(3, 4, m, c.ours, c.theirs, form), c.lines);
        EXPECT_EQ(m.conflicts != 0, !c.lines.empty());
        // With the sides swapped, the same fields merge and conflict.
        const SquareMerge swapped = MergeThreeWay(c.base, c.theirs, c.ours);
        // Which fields conflict must not depend on which side is called ours.
        EXPECT_EQ(swapped.conflicts, m.conflicts);
        if (!m.conflicts) {
            // Terrain can be compared only without a conflict, since a conflict keeps the first
            // side's value: .. one way and é, the other. Items are left out because their order
            // follows the side given as ours.
            EXPECT_EQ(swapped.result.ter, m.result.ter);
        }
    }
}

}  // namespace

}  // namespace vexmoor
