/*
 * Checks cell by cell how menus are drawn and taken away again. Each test loads a menu from a
 * short definition, opens it, redraws single items with DrawItem where the highlight matters, and
 * reads back characters, colours and the cursor position. Where closing or clipping is tested, a
 * copy of the screen taken before OpenMenu is the reference.
 */
#include "menu_fixture.h"

namespace vexmoor {

namespace {

// Held as uint8_t because a cell's character compares as an unsigned code; a signed char would
// turn 201 into -55.
constexpr uint8_t TL = 201, HL = 205, TR = 187, VL = 186, BL = 200, BR = 188;

TEST(OpenMenu, FramedBoxSavesAndRestoresTheScreenExactly) {
    menu m;
    LoadText("f 1 1 10 4 5 3 14 2 Go 0 0 0 3 x", &m, 1);
    Screen s;
    Fill(s);
    const Screen before = s;
    OpenMenu(s, m);

    EXPECT_EQ(At(s, 4, 2).ch, TL);
    EXPECT_EQ(Chars(s, 5, 2, 10), std::string(10, char(HL)));
    EXPECT_EQ(At(s, 15, 2).ch, TR);
    for (int line = 3; line <= 6; line++) {
        EXPECT_EQ(At(s, 4, line).ch, VL) << line;
        EXPECT_EQ(At(s, 15, line).ch, VL) << line;
    }
    EXPECT_EQ(At(s, 4, 7).ch, BL);
    EXPECT_EQ(Chars(s, 5, 7, 10), std::string(10, char(HL)));
    EXPECT_EQ(At(s, 15, 7).ch, BR);
    for (int line = 2; line <= 7; line++) {
        EXPECT_EQ(At(s, 16, line).ch, ' ') << line;
        EXPECT_EQ(CellBg(At(s, 16, line)), BLACK) << line;
        EXPECT_TRUE(SameCell(At(s, 17, line), At(before, 17, line))) << line;
    }
    EXPECT_EQ(CellFg(At(s, 4, 2)), 14);
    EXPECT_EQ(CellBg(At(s, 4, 2)), BLACK);
    EXPECT_EQ(Chars(s, 5, 3, 6), "Go x  ");
    EXPECT_EQ(Chars(s, 11, 3, 4), "    ");  // the rest of the interior is cleared
    EXPECT_EQ(Chars(s, 5, 6, 10), std::string(10, ' '));
    EXPECT_EQ(Chars(s, 1, 1, 20), Chars(before, 1, 1, 20));

    CloseMenu(s, m);
    EXPECT_TRUE(SameCells(s, before));
    EXPECT_TRUE(m.save.empty());
}

TEST(OpenMenu, UnframedBoxClearsItsInteriorOnly) {
    menu m;
    // An empty label still puts the value one column after the item's start; dx -1 takes that
    // column back, so "ab" begins at column 10, the left edge of the box.
    LoadText("u 1 0 4 2 10 5 7 1 \\0 0 -1 0 2 ab", &m, 1);
    Screen s;
    Fill(s);
    const Screen before = s;
    OpenMenu(s, m);
    for (int line = 4; line <= 7; line++)
        for (int col = 8; col <= 15; col++) {
            const bool inside = line >= 5 && line <= 6 && col >= 10 && col <= 13;
            if (inside) {
                EXPECT_EQ(CellBg(At(s, col, line)), BLACK) << col << "," << line;
            } else {
                EXPECT_TRUE(SameCell(At(s, col, line), At(before, col, line))) << col << "," << line;
            }
        }
    EXPECT_EQ(Chars(s, 10, 5, 4), "ab  ");
    EXPECT_EQ(Chars(s, 10, 6, 4), "    ");
    // An unframed menu stays on the screen when closed: the picture must equal the open one, not
    // the one before.
    Screen open = s;
    CloseMenu(s, m);
    EXPECT_TRUE(SameCells(s, open));
}

TEST(OpenMenu, BoxPastTheScreenEdgeIsClipped) {
    menu m;
    LoadText("edge 1 1 10 4 75 23 7 1 Label 0 0 0 8 value", &m, 1);
    Screen s;
    Fill(s);
    const Screen before = s;
    OpenMenu(s, m);
    EXPECT_EQ(At(s, 74, 22).ch, TL);
    EXPECT_EQ(Chars(s, 75, 23, 6), "Label ");
    CloseMenu(s, m);
    EXPECT_TRUE(SameCells(s, before));
}

// Items drawn by OpenMenu and DrawItem: label, value field, colours.
TEST(DrawItem, LabelsValuesAndHighlight) {
    menu m;
    // Each value starts one blank after its label: column 11 for "Name:", 10 for "100%", 9 for
    // "Off".
    LoadText("d 3 0 30 3 5 3 14 2  Name: 0 0 0 6 ab  100% 0 0 1 3 long_text  Off 0 0 2 4 zz", &m, 1);
    m.enabled[2] = 0;
    Screen s;
    OpenMenu(s, m);

    EXPECT_EQ(Chars(s, 5, 3, 12), "Name: ab    ");
    EXPECT_EQ(CellFg(At(s, 5, 3)), 14);
    EXPECT_EQ(CellFg(At(s, 11, 3)), 14);
    EXPECT_EQ(CellBg(At(s, 11, 3)), BLACK);
    EXPECT_EQ(Chars(s, 5, 4, 15), "100% long text ");  // longer than the field: in full
    EXPECT_EQ(Chars(s, 5, 5, 9), "Off zz   ");
    EXPECT_EQ(CellFg(At(s, 5, 5)), DARKGRAY);
    EXPECT_EQ(CellFg(At(s, 9, 5)), DARKGRAY);

    DrawItem(s, m, 0, true);
    for (int col = 11; col <= 16; col++) {
        EXPECT_EQ(CellBg(At(s, col, 3)), 2) << col;
        EXPECT_EQ(CellFg(At(s, col, 3)), 14) << col;
    }
    EXPECT_EQ(WhereX(s), 13);  // just after "ab", where typing goes on
    EXPECT_EQ(WhereY(s), 3);
    DrawItem(s, m, 1, true);
    EXPECT_EQ(WhereX(s), 19);
    EXPECT_EQ(CellBg(At(s, 18, 4)), 2);
    EXPECT_EQ(CellBg(At(s, 19, 4)), BLACK);  // no padding past a long text
    // Asking for the highlight on a disabled item has no effect: it stays dark grey on black.
    DrawItem(s, m, 2, true);
    EXPECT_EQ(CellBg(At(s, 9, 5)), BLACK);
    EXPECT_EQ(CellFg(At(s, 9, 5)), DARKGRAY);
}

TEST(DrawItem, SubMenuItemShowsItsLabelInCyanAndTheCountOfSetValues) {
    menu m, sub;
    LoadText("top 1 0 30 3 5 3 14 2 More 3 0 0 9", &m, 1);
    // The values are 1, 0 and 5; the two that are not zero make the 2 shown after "More".
    LoadText("sub 3 1 10 3 20 10 7 1 a 1 0 0 3 1 b 1 0 1 3 0 c 1 0 2 3 5", &sub, 1);
    Screen s;
    OpenMenu(s, m);
    EXPECT_EQ(Chars(s, 5, 3, 11), "More       ");
    EXPECT_EQ(CellFg(At(s, 5, 3)), CYAN);

    m.items[0].sub = &sub;
    DrawItem(s, m, 0, true);
    EXPECT_EQ(Chars(s, 5, 3, 11), "More 2     ");
    for (int col = 5; col <= 14; col++) {
        EXPECT_EQ(CellFg(At(s, col, 3)), CYAN) << col;
        EXPECT_EQ(CellBg(At(s, col, 3)), 2) << col;
    }
    // The cursor goes right after the label, not after the count.
    EXPECT_EQ(WhereX(s), 9);
}

}  // namespace

}  // namespace vexmoor
