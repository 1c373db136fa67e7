#include <gtest/gtest.h>

#include "screen.h"

namespace vexmoor {

TEST(Screen, WritesAtTheCursorInTheCurrentColours) {
    Screen s;
    GotoXY(s, 78, 2);
    TextColor(s, YELLOW);
    TextBackground(s, CYAN);
    PutStr(s, "abcd");  // the last two fall off the right edge
    EXPECT_EQ(s.cells[1][77].ch, 'a');
    EXPECT_EQ(s.cells[1][79].ch, 'c');
    EXPECT_EQ(CellFg(s.cells[1][79]), YELLOW);
    EXPECT_EQ(CellBg(s.cells[1][79]), CYAN);
    EXPECT_EQ(s.cells[2][0].ch, ' ');  // nothing wrapped
    // The cursor runs on past the edge: 78 plus four characters gives 82, though column 80 is the
    // last one stored.
    EXPECT_EQ(WhereX(s), 82);
    PutStr(s, "\rX\n\b");
    EXPECT_EQ(s.cells[1][0].ch, 'X');
    EXPECT_EQ(WhereX(s), 1);
    EXPECT_EQ(WhereY(s), 3);
}

TEST(Screen, OffScreenWritesAreDropped) {
    Screen s;
    for (int line : {0, -3, 26, 1000}) {
        GotoXY(s, 1, line);
        PutStr(s, "zzz");
    }
    // Columns -5 to 0 use up six of the eight characters.
    GotoXY(s, -5, 1);
    PutStr(s, "zzzzzzzz");  // the last two land in columns 1 and 2
    EXPECT_EQ(s.cells[0][0].ch, 'z');
    EXPECT_EQ(s.cells[0][1].ch, 'z');
    EXPECT_EQ(s.cells[0][2].ch, ' ');
    for (int l = 1; l < SCREEN_HEIGHT; l++) EXPECT_EQ(s.cells[l][0].ch, ' ');
}

TEST(Screen, SavedRectanglesComeBackExactly) {
    Screen s;
    TextColor(s, WHITE);
    GotoXY(s, 75, 24);
    PutStr(s, "edge!");
    // Saving and restoring must clip the same way, or the saved cells would return to the wrong
    // places.
    auto saved = SaveRect(s, 74, 23, 85, 27);  // reaches past the corner
    TextBackground(s, BLUE);
    ClearRect(s, 74, 23, 85, 27);
    EXPECT_EQ(CellBg(s.cells[23][79]), BLUE);
    RestoreRect(s, 74, 23, 85, 27, saved);
    EXPECT_EQ(s.cells[23][74].ch, 'e');
    EXPECT_EQ(s.cells[23][78].ch, '!');
    EXPECT_EQ(CellFg(s.cells[23][78]), WHITE);
    EXPECT_EQ(CellBg(s.cells[23][79]), BLACK);
}

TEST(Screen, ClrScrUsesTheCurrentBackgroundAndHomes) {
    Screen s;
    TextBackground(s, RED);
    GotoXY(s, 10, 10);
    ClrScr(s);
    EXPECT_EQ(CellBg(s.cells[24][79]), RED);
    EXPECT_EQ(WhereX(s), 1);
    EXPECT_EQ(WhereY(s), 1);
}

}  // namespace vexmoor
