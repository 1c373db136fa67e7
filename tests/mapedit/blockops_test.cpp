#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blockops.h"
#include "mapbytes.h"
#include "mergesquare.h"

namespace vexmoor {

namespace {

// Every operation changes its own field and no other.
TEST(BlockOps, EachOperationTouchesOnlyItsField) {
    const square s{3, 5 | SCOUTED, {7, 1005, 0}};
    const PasteBuffer buffer{1, 1, {square{9, 2, {11, 0, 0}}}};
    struct Case {
        const char* what;
        BlockOp op;
        square want;
    } cases[] = {
        // clang-format off
        {"terrain", {BlockOpKind::fill_terrain, {0, 0, 1, 1}, 8}, {8, 5 | SCOUTED, {7, 1005, 0}}},
        {"structure, its mark kept", {BlockOpKind::fill_structure, {0, 0, 1, 1}, 2}, {3, 2 | SCOUTED, {7, 1005, 0}}},
        {"scouted cleared", {BlockOpKind::clear_scouted, {0, 0, 1, 1}}, {3, 5, {7, 1005, 0}}},
        {"items emptied", {BlockOpKind::empty_items, {0, 0, 1, 1}}, {3, 5 | SCOUTED, {0, 0, 0}}},
        {"cut leaves nothing", {BlockOpKind::clear, {0, 0, 1, 1}}, {}},
        {"terrain replaced", {BlockOpKind::replace_terrain, {0, 0, 1, 1}, 3, 4}, {4, 5 | SCOUTED, {7, 1005, 0}}},
        {"another terrain kept", {BlockOpKind::replace_terrain, {0, 0, 1, 1}, 2, 4}, s},
        {"structure replaced", {BlockOpKind::replace_structure, {0, 0, 1, 1}, 5, 1}, {3, 1 | SCOUTED, {7, 1005, 0}}},
        {"item replaced, marked form apart", {BlockOpKind::replace_item, {0, 0, 1, 1}, 1005, 40}, {3, 5 | SCOUTED, {7, 40, 0}}},
        {"empty slot is no item", {BlockOpKind::replace_item, {0, 0, 1, 1}, 0, 40}, s},
        {"paste of items only", {BlockOpKind::paste, {0, 0, 1, 1}, 0, 0, ITEMS_FIELD, &buffer}, {3, 5 | SCOUTED, {11, 0, 0}}},
        {"paste of all", {BlockOpKind::paste, {0, 0, 1, 1}, 0, 0, ALL_FIELDS, &buffer}, {9, 2, {11, 0, 0}}},
        {"merge keeps own terrain and structure", {BlockOpKind::merge_paste, {0, 0, 1, 1}, 0, 0, ALL_FIELDS, &buffer},
         {3, 5 | SCOUTED, {7, 1005, 11}}},
        {"merge of terrain only", {BlockOpKind::merge_paste, {0, 0, 1, 1}, 0, 0, TERRAIN_FIELD, &buffer}, s},
        // clang-format on
    };
    for (const Case& c : cases) {
        const square got = ApplyOp(c.op, s, 0, 0);
        EXPECT_TRUE(got == c.want) << c.what << ": " << int(got.ter) << " " << int(got.bui) << " " << got.item[0] << " "
                                   << got.item[1] << " " << got.item[2];
        EXPECT_TRUE(SameFields(got, s, uint8_t(ALL_FIELDS & ~FieldsOf(c.op)))) << c.what;
    }
    const square unscouted{3, 5, {}};
    EXPECT_TRUE((ApplyOp({BlockOpKind::set_scouted, {0, 0, 1, 1}}, unscouted, 0, 0) == square{3, 5 | SCOUTED, {}}));
}

// A merged paste follows mergeblk's rule square by square, and counts the
// squares that kept something of their own.
TEST(BlockOps, MergedPasteFollowsMergeblksRule) {
    SquareGrid g{{0, 0, 3, 1}, {square{0, 0, {5, 7, 0}}, square{2, 1, {}}, square{0, 0, {5, 7, 9}}}};
    const PasteBuffer b{3, 1, {square{4, 3, {7, 9, 0}}, square{1, 1, {}}, square{0, 0, {11, 0, 0}}}};
    const std::vector<square> before = g.squares;
    int64_t conflicts = 0;
    std::vector<SquareChange> changes =
        ApplyToGrid({BlockOpKind::merge_paste, {0, 0, 0, 0}, 0, 0, ALL_FIELDS, &b}, g, &conflicts);
    for (int x = 0; x < 3; x++) {
        square want = before[size_t(x)];
        MergeSquare(b.squares[size_t(x)], want, false);
        EXPECT_TRUE(g.At(x, 0) == want) << x;
    }
    EXPECT_EQ(conflicts, 2);  // terrain differs at 1, too many items at 2
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].x, 0);
}

// "~" is one terrain, "#" another: the flood takes the squares joined four
// ways, never across a corner, and stops at the map's edge.
TEST(BlockOps, FloodFillStopsAtOtherTerrainsAndTheEdge) {
    struct Case {
        std::vector<std::string> rows;  // the map, row by row
        int x, y;
        std::vector<std::string> want;  // 'o' for a square of the region
    } cases[] = {
        {{"~~#~", "~##~", "~#~~"}, 0, 0, {"oo#~", "o##~", "o#~~"}},
        {{"~~#~", "~##~", "~#~~"}, 3, 0, {"~~#o", "~##o", "~#oo"}},
        {{"~#", "#~"}, 0, 0, {"o#", "#~"}},  // corners do not join
        {{"~~~", "~#~", "~~~"}, 1, 1, {"~~~", "~o~", "~~~"}},
        {{"~~~", "~#~", "~~~"}, 2, 2, {"ooo", "o#o", "ooo"}},
    };
    for (const Case& c : cases) {
        const int H = int(c.rows.size()), W = int(c.rows[0].size());
        std::vector<uint8_t> ter(size_t(W * H));
        for (int x = 0; x < W; x++)
            for (int y = 0; y < H; y++) ter[size_t(x * H + y)] = c.rows[size_t(y)][size_t(x)] == '~' ? 9 : 1;
        const SquareBits region = FloodRegion(ter.data(), W, H, c.x, c.y);
        std::vector<std::string> got = c.rows;
        for (int x = 0; x < W; x++)
            for (int y = 0; y < H; y++)
                if (region.Has(x * H + y)) got[size_t(y)][size_t(x)] = 'o';
        EXPECT_EQ(got, c.want) << c.x << " " << c.y;
    }
}

// A flood of the grid changes each square of the region once, with its
// value before; a square of the new terrain already, and the rest, stay.
TEST(BlockOps, FloodOfAGridListsItsChanges) {
    SquareGrid g{{0, 0, 3, 2}, {}};
    // Columns: (0,0) (0,1) | (1,0) (1,1) | (2,0) (2,1)
    g.squares = {square{2, 0, {4}}, square{2, 0, {}}, square{1, 0, {}},
                 square{2, 0, {}},  square{2, 0, {}}, square{1, 0, {}}};
    const std::vector<SquareChange> changes = ApplyToGrid({BlockOpKind::flood, {0, 0, 0, 0}, 9}, g);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_TRUE((changes[0].before == square{2, 0, {4}}) && (changes[0].after == square{9, 0, {4}}));
    EXPECT_EQ(changes[2].x, 1);
    EXPECT_EQ(changes[2].y, 1);
    EXPECT_EQ(g.At(2, 0).ter, 2);  // joined to the region only across a corner
}

// A block that reaches past the map acts on its part within the map, and
// squares that hold the value already are no change.
TEST(BlockOps, FillIsClippedToTheMapAndListsOnlyChanges) {
    SquareGrid g{{0, 0, 4, 3}, std::vector<square>(12)};
    g.At(3, 2).ter = 5;
    const std::vector<SquareChange> changes = ApplyToGrid({BlockOpKind::fill_terrain, {2, 1, 10, 10}, 5}, g);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].x, 2);
    EXPECT_EQ(changes[0].y, 1);
    EXPECT_EQ(changes[2].x, 3);
    EXPECT_EQ(changes[2].y, 1);
    EXPECT_EQ(g.At(1, 1).ter, 0);
    EXPECT_EQ(g.At(2, 2).ter, 5);
}

TEST(BlockOps, CopyTakesTheBlockWithinTheGrid) {
    SquareGrid g{{10, 20, 3, 3}, {}};
    for (int k = 0; k < 9; k++) g.squares.push_back(square{uint8_t(k), 0, {}});
    const PasteBuffer b = CopyArea(g, Area{11, 19, 5, 2});
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.height, 1);
    ASSERT_EQ(b.squares.size(), 2u);
    EXPECT_EQ(b.squares[0].ter, 3);  // (11, 20)
    EXPECT_EQ(b.squares[1].ter, 6);  // (12, 20)
}

// An operation's text names it: the same for the same operation on the same
// squares, another for another buffer.
TEST(BlockOps, TextTellsOperationsApart) {
    const PasteBuffer a{1, 1, {square{1, 0, {}}}}, b{1, 1, {square{2, 0, {}}}};
    EXPECT_EQ(OpText({BlockOpKind::fill_terrain, {1, 2, 3, 4}, 5}), "fill 1 2 3 4 terrain 5");
    EXPECT_EQ(OpText({BlockOpKind::replace_item, {0, 0, 2, 2}, 33, 1033}), "replace 0 0 2 2 item 33 by 1033");
    const BlockOp pa{BlockOpKind::paste, {4, 4, 0, 0}, 0, 0, ITEMS_FIELD, &a};
    const BlockOp pb{BlockOpKind::paste, {4, 4, 0, 0}, 0, 0, ITEMS_FIELD, &b};
    EXPECT_EQ(OpText(pa).rfind("paste 4 4 1 1 items, squares ", 0), 0u) << OpText(pa);
    EXPECT_NE(OpText(pa), OpText(pb));
    EXPECT_EQ(OpText(pa), OpText(BlockOp{pa}));
}

}  // namespace

}  // namespace vexmoor
