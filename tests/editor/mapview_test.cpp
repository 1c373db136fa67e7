/*
 * Checks how squares of the map window are drawn on the text screen, and how loading a window
 * writes pending edits back first. The drawing tests put squares straight into window memory, draw
 * one, and read characters and colours back from the screen cells. The loading tests create a real
 * map file, change the window or the file behind it, call ShowMap and compare window, screen and
 * file. An edit made by hand here must also set the window's changed flag, as the write-back
 * depends on it.
 */
#include "mapview.h"

#include <sys/stat.h>

#include "asmain.h"
#include "map_fixture.h"

namespace vexmoor {

namespace {

// Each test makes its own map if it needs one, because drawing a single square uses only window
// memory and the name tables.
class MapViewTest : public MapFixture {};

TEST_F(MapViewTest, CellLayoutAndColours) {
    st.win.mapwin[2][3] = square{4, SCOUTED | 3, {12, 1005, 2042}};
    ShowSquare(st, 2, 3);
    // Cell (2, 3): columns 13 to 18, lines 13 to 16.
    EXPECT_EQ(Text(13, 13, 6), "\xDA\xC4\xC4\xC4\xC4\xC4");
    EXPECT_EQ(Text(13, 14, 6), "\xB3Te12 ");
    EXPECT_EQ(Text(13, 15, 6),
              "\xB3"
              "B35  ");
    EXPECT_EQ(Text(13, 16, 6), "\xB3* 42 ");
    // clang-format off
    struct Expect { int col, line, fg; };
    // The items' colours come from the thousands of their codes: 12 is light gray, 1005 light
    // green and 2042 light red. Column 18 is blank after "42" but still has the item's colour,
    // since the whole field is painted.
    for (Expect e : {Expect{13, 13, LIGHTGRAY}, {18, 13, LIGHTGRAY}, {13, 14, LIGHTGRAY},
                     {14, 14, MAGENTA}, {15, 14, MAGENTA}, {16, 14, LIGHTGRAY}, {14, 15, WHITE},
                     {16, 15, LIGHTGREEN}, {14, 16, LIGHTGRAY}, {16, 16, LIGHTRED}, {18, 16, LIGHTRED}}) {
        // clang-format on
        EXPECT_EQ(CellFg(At(e.col, e.line)), e.fg) << e.col << "," << e.line;
    }
    for (int line = 13; line <= 16; line++)
        for (int col = 13; col <= 18; col++) EXPECT_EQ(CellBg(At(col, line)), BLACK);
    // Nothing outside the cell was touched.
    EXPECT_EQ(At(12, 14).ch, ' ');
    EXPECT_EQ(At(19, 14).ch, ' ');
    EXPECT_EQ(At(13, 17).ch, ' ');
}

TEST_F(MapViewTest, TerrainColourByCode) {
    const int expected[TERCOLOR_NO] = {BLACK,     YELLOW, LIGHTGREEN, BROWN, MAGENTA, GREEN, RED,  LIGHTRED,
                                       LIGHTGRAY, BLUE,   GREEN,      GREEN, GREEN,   GREEN, GREEN};
    // Codes 10 to 14 have no name in the fixture, so this also shows that the colour does not
    // depend on a name being loaded.
    for (int ter = 0; ter < TERCOLOR_NO; ter++) {
        st.win.mapwin[0][0] = square{uint8_t(ter), 0, {}};
        ShowSquare(st, 0, 0);
        EXPECT_EQ(CellFg(At(2, 2)), expected[ter]) << ter;
        EXPECT_EQ(CellFg(At(3, 2)), expected[ter]) << ter;
    }
}

TEST_F(MapViewTest, FieldTexts) {
    // clang-format off
    struct Case { int ter, bui; std::string terrain, structure; int fg; };
    // Past the loaded names but within the tables: nothing; outside them: "??".
    for (Case c : {Case{0, 0, "Ta", "B0", BLACK}, {9, 4, "Tj", "B4", BLUE}, {10, 5, "  ", "  ", GREEN},
                   {3, 4, "Td", "B4", BROWN}, {14, 29, "  ", "  ", GREEN}, {15, 30, "??", "??", LIGHTGRAY},
                   {255, 63, "??", "??", LIGHTGRAY}, {3, 128 | 64 | 2, "Td", "B2", BROWN}}) {
        // clang-format on
        st.win.mapwin[1][1] = square{uint8_t(c.ter), uint8_t(c.bui), {}};
        ShowSquare(st, 1, 1);
        EXPECT_EQ(Text(8, 6, 2), c.terrain) << c.ter;
        EXPECT_EQ(CellFg(At(8, 6)), c.fg) << c.ter;
        EXPECT_EQ(Text(8, 7, 2), c.structure) << c.bui;
        EXPECT_EQ(Text(8, 8, 2), (c.bui & 128) ? "* " : "  ") << c.bui;
    }
}

// A code from 0 to 2999 splits into thousands, which pick the colour, and a rest: 0 is blank, 899
// is still a number, and from 900 on it indexes the plant names, so 1903 is name 3, "Yew", in
// light green. A rest of 905 to 939 is a slot with no name loaded and stays blank; 940 is past the
// table. Negative codes are printed while they fit three characters.
TEST_F(MapViewTest, ItemField) {
    // clang-format off
    struct Case { int code; std::string text; int fg; };
    // clang-format on
    const Case cases[] = {
        {0, "   ", LIGHTGRAY},      {42, "42 ", LIGHTGRAY},  {7, "7  ", LIGHTGRAY},   {250, "250", LIGHTGRAY},
        {899, "899", LIGHTGRAY},    {903, "Yew", LIGHTGRAY}, {902, "Ox ", LIGHTGRAY}, {1005, "5  ", LIGHTGREEN},
        {1903, "Yew", LIGHTGREEN},  {2042, "42 ", LIGHTRED}, {2000, "   ", LIGHTRED}, {2250, "250", LIGHTRED},
        {905, "   ", LIGHTGRAY},    {939, "   ", LIGHTGRAY}, {940, "???", LIGHTGRAY}, {1999, "???", LIGHTGREEN},
        {1937, "   ", LIGHTGREEN},  {2905, "   ", LIGHTRED}, {2940, "???", LIGHTRED}, {3001, "???", LIGHTRED},
        {32767, "???", LIGHTRED},   {-5, "-5 ", LIGHTGRAY},  {-99, "-99", LIGHTGRAY}, {-100, "???", LIGHTGRAY},
        {-32768, "???", LIGHTGRAY},
    };
    for (const Case& c : cases) {
        // The field is written over what an earlier, longer value left.
        GotoXY(st.screen, 10, 10);
        PutStr(st.screen, "XXXX");
        GotoXY(st.screen, 10, 10);
        ShowItem(st, c.code);
        // The fourth X must survive: the field is exactly three wide, padded when short and never
        // spilling into the next cell.
        EXPECT_EQ(Text(10, 10, 4), c.text + "X") << c.code;
        for (int col = 10; col < 13; col++) EXPECT_EQ(CellFg(At(col, 10)), c.fg) << c.code;
    }
}

TEST_F(MapViewTest, CursorMarkAndStatusLine) {
    MakeMap(40, 30);
    DefineSystem(0, 10, 20, -1, "North");
    ActivateSystem(st.xy, 0);
    ASSERT_TRUE(ShowMap(st, 10, 20));
    EXPECT_EQ(Status(), "(0 0)        North");
    // Set without drawing the square, so the "Tc" below proves that marking the cursor redraws the
    // terrain field itself.
    st.win.mapwin[2][3].ter = 2;
    MarkCursor(st, 2, 3, true);
    // The cursor is on map square (12, 23); less the zero point (10, 20), with y reversed, that is
    // (2,-3).
    EXPECT_EQ(Status(), "(0 0)        North   (2,-3)");
    EXPECT_EQ(Text(14, 14, 2), "Tc");
    for (int col : {14, 15}) {
        EXPECT_EQ(CellBg(At(col, 14)), CYAN);
        EXPECT_EQ(CellFg(At(col, 14)), LIGHTGREEN);
    }
    EXPECT_EQ(CellBg(At(13, 14)), BLACK);  // only the terrain field is marked
    EXPECT_EQ(CellBg(At(16, 14)), BLACK);
    EXPECT_EQ(CellFg(At(1, 25)), LIGHTGRAY);
    EXPECT_EQ(CellFg(At(14, 25)), GREEN);
    EXPECT_EQ(CellFg(At(22, 25)), GREEN);
    MarkCursor(st, 2, 3, false);
    EXPECT_EQ(CellBg(At(14, 14)), BLACK);
    EXPECT_EQ(st.screen.bg, BLACK);
    // A longer earlier value is wiped out by the trailing blanks.
    MarkCursor(st, 12, 5, false);
    MarkCursor(st, 0, 0, false);
    EXPECT_EQ(Status(), "(0 0)        North   (0,0)");
}

TEST_F(MapViewTest, ShowMapDrawsTheWindow) {
    MakeMap(30, 20);
    PutFileSquare(15, 7, square{1, 2, {900, 0, 0}}, 20);
    ASSERT_TRUE(ShowMap(st, 14, 6));
    EXPECT_EQ(st.win.orgx, 14);
    EXPECT_EQ(st.win.orgy, 6);
    EXPECT_EQ(st.win.XX, 30);
    EXPECT_EQ(st.win.YY, 20);
    EXPECT_EQ(Text(7, 6, 6), "\xB3TbOak");  // window square (1, 1)
    EXPECT_EQ(Text(7, 7, 3),
              "\xB3"
              "B2");
    for (int j = 0; j < 6; j++)
        for (int i = 0; i < 13; i++) EXPECT_EQ(At(6 * i + 1, 4 * j + 1).ch, 0xDA) << i << "," << j;
    // Thirteen cells of six columns end at column 78, so the last two columns stay blank.
    EXPECT_EQ(At(79, 1).ch, ' ');
    EXPECT_EQ(Status(), "(14 6)");  // no system defined: an empty name
}

TEST_F(MapViewTest, ShowMapWritesBackWithTheOldOrigin) {
    MakeMap(30, 20);
    ASSERT_TRUE(ShowMap(st, 0, 0));
    st.win.mapwin[12][5] = square{3, 1, {5, 6, 7}};
    st.win.changed = true;
    // The new origin equals the edited square's place, so a write-back using it too early would
    // put the square at (24, 10) instead of (12, 5).
    ASSERT_TRUE(ShowMap(st, 12, 5));
    EXPECT_FALSE(st.win.changed);
    EXPECT_TRUE(FileSquare(12, 5) == (square{3, 1, {5, 6, 7}}));
    EXPECT_TRUE(st.win.mapwin[0][0] == (square{3, 1, {5, 6, 7}}));  // read back at the new origin
}

TEST_F(MapViewTest, FailedWriteBackKeepsWindowAndEdits) {
    MakeMap(30, 20);
    ASSERT_TRUE(ShowMap(st, 0, 0));
    std::string good = st.win.dbname;
    st.win.mapwin[1][1] = square{5, 0, {}};
    ShowSquare(st, 1, 1);
    st.win.changed = true;
    st.win.dbname = dir;  // a directory cannot be written as a database
    // A move and then a reload in place: both have to write first, and the second try starts from
    // the edits the first one kept.
    for (auto [x, y] : {std::pair{12, 0}, std::pair{0, 0}}) {
        EXPECT_FALSE(ShowMap(st, x, y));
        EXPECT_EQ(st.win.orgx, 0);
        EXPECT_EQ(st.win.orgy, 0);
        EXPECT_TRUE(st.win.changed);
        EXPECT_EQ(st.win.mapwin[1][1].ter, 5);
        EXPECT_EQ(Text(8, 6, 2), "Tf");
        EXPECT_TRUE(st.alert);
        EXPECT_EQ(Text(1, 25, 31), "Edits kept, not saved: Database") << Status();
        EXPECT_EQ(CellBg(At(80, 25)), RED);
    }
    st.win.dbname = good;
    // With the file reachable again, the same edits are saved and the successful load removes the
    // alert without a ClearAlert call.
    ASSERT_TRUE(ShowMap(st, 12, 0));
    EXPECT_FALSE(st.alert);
    EXPECT_EQ(Status(), "(12 0)");
    EXPECT_EQ(FileSquare(1, 1).ter, 5);
}

TEST_F(MapViewTest, ClearAlertRestoresStatusLine) {
    MakeMap(30, 20);
    DefineSystem(0, 1, 2, 1, "Grid");
    ActivateSystem(st.xy, 0);
    ASSERT_TRUE(ShowMap(st, 3, 4));
    // ClearAlert is given no position, so the cursor it redraws comes from these fields: (3+4-1,
    // 4+1-2) is (6,3).
    st.curx = 4;
    st.cury = 1;
    MarkCursor(st, 4, 1, true);
    ShowAlert(st, "A message that runs over the whole line");
    MarkCursor(st, 4, 1, true);  // leaves the message standing
    EXPECT_EQ(Status(), "A message that runs over the whole line");
    ClearAlert(st);
    EXPECT_FALSE(st.alert);
    EXPECT_EQ(Status(), "(2 2)        Grid    (6,3)");
    // Column 60 lies beyond the message's text, so the alert's background must be cleared across
    // the line, not just under the words.
    EXPECT_EQ(CellBg(At(60, 25)), BLACK);
}

// Another program changed squares of the window meanwhile, one of them the
// square the user edited: the move shows its changes and names that square.
TEST_F(MapViewTest, WriteBackOverAnotherProgramsChangeIsShown) {
    MakeMap(30, 20);
    ASSERT_TRUE(ShowMap(st, 0, 0));
    st.win.mapwin[1][1].ter = 3;
    st.win.changed = true;
    PutFileSquare(1, 1, square{5, 0, {}}, 20);
    PutFileSquare(4, 2, square{6, 0, {}}, 20);
    ASSERT_TRUE(ShowMap(st, 0, 0));
    EXPECT_EQ(Status(), "Saved; your values replaced another program's on (1 1)");
    EXPECT_EQ(Text(8, 6, 2), "Td");    // the user's square
    // Only edited squares are written; writing the whole window would have put the old terrain 0
    // back over this 6.
    EXPECT_EQ(Text(26, 10, 2), "Tg");  // the other program's, shown at once
    EXPECT_EQ(FileSquare(1, 1).ter, 3);
    EXPECT_EQ(FileSquare(4, 2).ter, 6);

    // Without an edit over theirs nothing is said.
    st.win.mapwin[0][0].ter = 2;
    st.win.changed = true;
    PutFileSquare(5, 5, square{7, 0, {}}, 20);
    ClearAlert(st);
    ASSERT_TRUE(ShowMap(st, 0, 0));
    EXPECT_FALSE(st.alert);
    EXPECT_EQ(FileSquare(5, 5).ter, 7);
}

// Unlike a failed write-back, which returns false, a map that cannot be opened for reading ends
// the program. EXPECT_EXIT runs it in a child process and matches the message on its standard
// error.
TEST_F(MapViewTest, MissingDatabaseIsAnAbnormalEnd) {
    st.win.dbname = dir + "/gone.dat";
    EXPECT_EXIT(RunAsMain([&] { ShowMap(st, 0, 0); }), ::testing::ExitedWithCode(3), "Abnormal program termination");
}

}  // namespace

}  // namespace vexmoor
