/*
 * Drives the map editor's key loop, EditMap, with scripted keys, and checks the screen, the
 * window's squares and the database file. Keys and checks wait in one queue: a check added with
 * Then runs when the loop reaches it, between two keys, so a test can see states that the final F1
 * would change. An edit lives in st.win.mapwin with st.win.changed set until a write-back takes it
 * to the file. Squares put straight into the file therefore need another ShowMap before the window
 * holds them.
 */
#include "editmap.h"

#include <unistd.h>

#include "map_fixture.h"
#include "mapview.h"
#include "squaremenu.h"

namespace vexmoor {

namespace {

class EditMapTest : public MapFixture {
protected:
    StepKeys steps;

    // A failed ASSERT in here leaves only this helper; the calling test goes on.
    void Open(int XX, int YY, int x0 = 0, int y0 = 0) {
        MakeMap(XX, YY);
        st.keys = &steps;
        ASSERT_TRUE(ShowMap(st, x0, y0));
    }
    // Runs the loop over `keys` (scan codes, or ordinary keys as negative
    // character codes), then F1.
    bool Run(std::initializer_list<int> keys) {
        // The sign separates two overlapping ranges of codes: -'8' queues the character 8, while a
        // positive number queues an extended key.
        for (int k : keys) k < 0 ? steps.Key(-k) : steps.Ext(k);
        // Ends the loop, so Run({}) plays whatever a test has already queued and then quits.
        steps.Ext(SCAN_F1);
        return EditMap(st);
    }
    bool Marked(int i, int j) const { return CellBg(At(6 * i + 2, 4 * j + 2)) == CYAN; }
    // Looks at all 13 by 6 squares, so a mark left behind on an old square raises the count above
    // 1.
    int MarkedCells() const {
        int n = 0;
        for (int j = 0; j < 6; j++)
            for (int i = 0; i < 13; i++) n += Marked(i, j);
        return n;
    }
};

TEST_F(EditMapTest, CursorKeysStopAtTheWindowEdges) {
    struct Case {
        int x, y, scan, ex, ey;
    };
    const Case cases[] = {
        {5, 2, SCAN_HOME, 0, 2}, {5, 2, SCAN_END, 12, 2},  {5, 2, SCAN_PGUP, 5, 0},  {5, 2, SCAN_PGDN, 5, 5},
        {5, 2, SCAN_UP, 5, 1},   {5, 0, SCAN_UP, 5, 0},    {5, 2, SCAN_DOWN, 5, 3},  {5, 5, SCAN_DOWN, 5, 5},
        {5, 2, SCAN_LEFT, 4, 2}, {0, 2, SCAN_LEFT, 0, 2},  {5, 2, SCAN_RIGHT, 6, 2}, {12, 2, SCAN_RIGHT, 12, 2},
        {5, 2, SCAN_INS, 5, 2},  {5, 2, SCAN_ALT_S, 5, 2},
    };
    // The origin lies away from every edge of the map, so a key that wrongly scrolled would have
    // room to do so and be noticed.
    Open(40, 30, 12, 10);
    for (const Case& c : cases) {
        st.curx = c.x;
        st.cury = c.y;
        EXPECT_TRUE(Run({c.scan}));
        EXPECT_EQ(st.curx, c.ex) << c.scan;
        EXPECT_EQ(st.cury, c.ey) << c.scan;
        EXPECT_EQ(st.win.orgx, 12);  // the cursor keys never scroll
        EXPECT_EQ(st.win.orgy, 10);
        EXPECT_TRUE(Marked(c.ex, c.ey));
        EXPECT_EQ(MarkedCells(), 1) << c.scan;
        EXPECT_EQ(Status(), StatusOf("(12 10)", "", Pos("(", 12 + c.ex, ",", 10 + c.ey)));
        // EditMap leaves its mark on the screen when it returns; without this the next case would
        // count two.
        MarkCursor(st, c.ex, c.ey, false);
    }
}

TEST_F(EditMapTest, ScrollingKeepsTheOriginInsideTheMap) {
    // A sideways scroll moves 12 columns and a vertical one 5 rows, one less than the window
    // shows. The origin stops at XX - 13 and YY - 6: from 180 on a map 200 wide, 192 is cut to
    // 187, and from row 291 of 300, 296 is cut to 294. The digits 4, 6, 8 and 2 scroll like the
    // Ctrl-arrows.
    struct Case {
        int XX, YY, x0, y0, key, ex, ey;
    };
    const Case cases[] = {
        // clang-format off
        {200, 300, 180, 10, SCAN_CTRL_RIGHT, 187, 10}, {200, 300, 187, 10, SCAN_CTRL_RIGHT, 187, 10},
        {200, 300, 100, 10, SCAN_CTRL_RIGHT, 112, 10}, {200, 300, 100, 10, SCAN_CTRL_LEFT, 88, 10},
        {200, 300, 5, 10, SCAN_CTRL_LEFT, 0, 10},      {200, 300, 0, 0, SCAN_CTRL_LEFT, 0, 0},
        {200, 300, 0, 0, SCAN_CTRL_UP, 0, 0},          {200, 300, 0, 3, SCAN_CTRL_UP, 0, 0},
        {200, 300, 0, 20, SCAN_CTRL_UP, 0, 15},        {200, 300, 0, 20, SCAN_CTRL_DOWN, 0, 25},
        {200, 300, 0, 291, SCAN_CTRL_DOWN, 0, 294},    {200, 300, 0, 294, SCAN_CTRL_DOWN, 0, 294},
        {200, 300, 180, 10, -'6', 187, 10},            {200, 300, 100, 10, -'4', 88, 10},
        {200, 300, 0, 20, -'8', 0, 15},                {200, 300, 0, 291, -'2', 0, 294},
        {13, 6, 0, 0, SCAN_CTRL_RIGHT, 0, 0},          {13, 6, 0, 0, -'2', 0, 0},
        // clang-format on
    };
    for (const Case& c : cases) {
        RemoveTree(st.win.dbname);
        Open(c.XX, c.YY, c.x0, c.y0);
        // Terrain 4 is put where the cursor should end up, so the "Te" read below proves that the
        // right part of the map was loaded.
        PutFileSquare(c.ex + 3, c.ey + 2, square{4, 0, {}}, c.YY);
        st.curx = 3;
        st.cury = 2;
        ClrScr(st.screen);  // every scroll redraws, even at an edge
        EXPECT_TRUE(Run({c.key}));
        EXPECT_EQ(st.win.orgx, c.ex) << c.key << " from " << c.x0 << "," << c.y0;
        EXPECT_EQ(st.win.orgy, c.ey) << c.key << " from " << c.x0 << "," << c.y0;
        EXPECT_EQ(st.curx, 3);
        EXPECT_EQ(st.cury, 2);
        EXPECT_EQ(Text(20, 10, 2), "Te");  // the square now under the cursor
        EXPECT_TRUE(Marked(3, 2));
        EXPECT_EQ(MarkedCells(), 1);
        EXPECT_EQ(Status(), StatusOf(Pos("(", c.ex, " ", c.ey), "", Pos("(", c.ex + 3, ",", c.ey + 2)));
    }
}

TEST_F(EditMapTest, EveryWindowMoveWritesBackFirst) {
    for (int key : std::initializer_list<int>{SCAN_CTRL_RIGHT, SCAN_CTRL_LEFT, SCAN_CTRL_UP, SCAN_CTRL_DOWN, -'8', -'2',
                                              -'4', -'6', SCAN_ALT_K}) {
        RemoveTree(st.win.dbname);
        Open(60, 40, 24, 10);
        // Alt-K needs a second system to switch to, or it would not move anything.
        DefineSystem(0, 0, 0, 1, "Grid");
        DefineSystem(1, 5, 5, -1, "Other");
        PutFileSquare(27, 12, square{3, 2, {1, 2, 3}}, 40);
        ASSERT_TRUE(ShowMap(st, 24, 10));
        st.curx = 3;
        st.cury = 2;
        steps.Ext(SCAN_ALT_C);
        // An extended key reaches the loop as two codes, 0 and then the scan code; here they are
        // queued one by one.
        steps.Key(key < 0 ? -key : 0);
        if (key > 0) steps.Key(key);
        // Runs after the move but before F1, so the write-back seen here cannot be the one made on
        // quitting.
        steps.Then([&, key] {
            EXPECT_FALSE(st.win.changed) << key;
            EXPECT_TRUE(FileSquare(27, 12) == square{}) << key;
        });
        steps.Ext(SCAN_F1);
        EXPECT_TRUE(EditMap(st));
    }
}

TEST_F(EditMapTest, AltCClearsTheCursorSquareAndF1WritesItBack) {
    Open(30, 20, 2, 3);
    // Origin (2,3) plus cursor (4,1) gives map square (6,4).
    PutFileSquare(6, 4, square{3, SCOUTED | 2, {12, 1005, 2042}}, 20);
    ASSERT_TRUE(ShowMap(st, 2, 3));
    st.curx = 4;
    st.cury = 1;
    EXPECT_EQ(Text(25, 6, 6), "\xB3Td12 ");
    steps.Ext(SCAN_ALT_C);
    steps.Then([&] {
        EXPECT_TRUE(st.win.changed);
        EXPECT_TRUE(st.win.mapwin[4][1] == square{});
        EXPECT_EQ(Text(25, 5, 6), "\xDA\xC4\xC4\xC4\xC4\xC4");
        EXPECT_EQ(Text(25, 6, 6), "\xB3Ta   ");
        // The literal is split because a hex escape swallows the hex digits after it: B0 would
        // become part of \xB3.
        EXPECT_EQ(Text(25, 7, 6),
                  "\xB3"
                  "B0   ");
        EXPECT_EQ(Text(25, 8, 6), "\xB3     ");
        EXPECT_TRUE(Marked(4, 1));
        EXPECT_TRUE(FileSquare(6, 4) == (square{3, SCOUTED | 2, {12, 1005, 2042}}));  // not yet
    });
    steps.Ext(SCAN_F1);
    EXPECT_TRUE(EditMap(st));
    EXPECT_FALSE(st.win.changed);
    EXPECT_TRUE(FileSquare(6, 4) == square{});
    EXPECT_TRUE(Marked(4, 1));  // the screen is left as it was
}

TEST_F(EditMapTest, AltKSwitchesToTheNextSystemAndRedraws) {
    Open(40, 30, 10, 20);
    DefineSystem(0, 0, 0, 1, "Grid");
    DefineSystem(1, 10, 20, -1, "North");
    DefineSystem(2, -5, 3, 1, "Harbour");
    ActivateSystem(st.xy, 0);
    ASSERT_TRUE(ShowMap(st, 10, 20));
    st.curx = 2;
    st.cury = 3;
    // The cursor is at map position (12,23). North has its origin at (10,20) and counts y the
    // other way, which gives (2,-3); Harbour gives 12 + 5 and 23 - 3, so (17,20). The third press
    // wraps round to Grid.
    const char* expected[] = {"(0 0)        North   (2,-3)", "(15 17)      Harbour (17,20)",
                              "(10 20)      Grid    (12,23)"};
    for (const char* e : expected) {
        steps.Ext(SCAN_ALT_K);
        // The check runs only in Run, after this loop has ended, so e is captured by value.
        steps.Then([&, e] {
            EXPECT_EQ(Status(), e);
            EXPECT_EQ(MarkedCells(), 1);
        });
    }
    EXPECT_TRUE(Run({}));
    EXPECT_EQ(st.xy.xyactive, 0);
}

TEST_F(EditMapTest, AltKWithoutSystemsChangesNothing) {
    Open(40, 30, 10, 20);
    st.curx = 2;
    st.cury = 3;
    EXPECT_TRUE(Run({SCAN_ALT_K, SCAN_ALT_K}));
    EXPECT_EQ(Status(), StatusOf("(10 20)", "", "(12,23)"));
    EXPECT_EQ(st.xy.xyactive, 0);
}

TEST_F(EditMapTest, FailedWriteBackRefusesMovesAndAsksBeforeQuitting) {
    Open(60, 40, 12, 5);
    std::string good = st.win.dbname;
    st.win.dbname = dir;  // a directory: every write-back fails
    st.curx = 1;
    st.cury = 1;
    steps.Ext(SCAN_ALT_C);
    steps.Ext(SCAN_CTRL_RIGHT);
    steps.Then([&] {
        EXPECT_EQ(st.win.orgx, 12);
        EXPECT_TRUE(st.win.changed);
        // Position 0 means that the status line begins with this text; the reason after it is left
        // open.
        EXPECT_EQ(Status().find("Edits kept, not saved: Database '"), 0u) << Status();
    });
    // This would scroll from row 5 to row 0, but the edit still cannot be written, so the window
    // must stay.
    steps.Key('8');
    steps.Then([&] { EXPECT_EQ(st.win.orgy, 5); });
    steps.Ext(SCAN_F1);
    steps.Then([&] { EXPECT_EQ(Status().find("F1 again quits without saving: Database '"), 0u) << Status(); });
    steps.Ext(SCAN_RIGHT);  // any other key takes the question back
    steps.Then([&] {
        EXPECT_EQ(Status(), StatusOf("(12 5)", "", "(14,6)"));
        EXPECT_EQ(st.curx, 2);
    });
    // The question was taken back, so this F1 asks again instead of quitting.
    steps.Ext(SCAN_F1);
    steps.Then([&] { st.win.dbname = good; });  // the disk is back
    // This key both withdraws the question and scrolls; the write-back now succeeds, so the origin
    // goes from 12 to 24.
    steps.Ext(SCAN_CTRL_RIGHT);
    steps.Then([&] {
        EXPECT_EQ(st.win.orgx, 24);
        EXPECT_EQ(FileSquare(13, 6).ter, 0);
        EXPECT_FALSE(st.win.changed);
    });
    steps.Ext(SCAN_F1);
    EXPECT_TRUE(EditMap(st));
}

TEST_F(EditMapTest, SecondF1LeavesWithTheEditsUnsaved) {
    Open(30, 20);
    PutFileSquare(0, 0, square{2, 0, {}}, 20);
    ASSERT_TRUE(ShowMap(st, 0, 0));
    st.win.dbname = dir;
    steps.Ext(SCAN_ALT_C);
    steps.Ext(SCAN_F1);
    steps.Ext(SCAN_F1);
    // False tells the caller that edits were left unsaved.
    EXPECT_FALSE(EditMap(st));
    EXPECT_TRUE(st.win.changed);
    // Both F1 keys were used, so the first one did not leave the loop.
    EXPECT_TRUE(steps.steps.empty());
}

TEST_F(EditMapTest, QuickKeysSetTheTerrainOfAnUnsetSquare) {
    struct Case {
        int ter, key, expected;
        bool changed;
    };
    // A letter in either case sets its terrain only where there is none: c turns 0 into 2 but
    // leaves 4 alone. The key of terrain 0 works on any terrain and clears it. Keys that belong to
    // no terrain, such as z and @, change nothing.
    const Case cases[] = {
        {0, 'c', 2, true}, {0, 'C', 2, true},  {4, 'c', 4, false}, {4, 'a', 0, true},
        {4, 'A', 0, true}, {0, 'z', 0, false}, {0, 'j', 9, true},  {0, '@', 0, false},
    };
    Open(30, 20);
    for (const Case& c : cases) {
        // Goes straight into the window, with a structure and an item that the quick key must
        // leave untouched.
        st.win.mapwin[5][2] = square{uint8_t(c.ter), 3, {7, 0, 0}};
        st.win.changed = false;
        ShowSquare(st, 5, 2);
        st.curx = 5;
        st.cury = 2;
        steps.Key(c.key);
        steps.Then([&, c] {
            EXPECT_EQ(st.win.mapwin[5][2].ter, c.expected) << char(c.key);
            EXPECT_EQ(st.win.changed, c.changed) << char(c.key);
            // The new terrain shows under the cursor at once.
            EXPECT_EQ(Text(32, 10, 2), std::string("T") + char('a' + c.expected)) << char(c.key);
            EXPECT_EQ(CellBg(At(32, 10)), CYAN);
            EXPECT_EQ(st.win.mapwin[5][2].bui, 3);
            EXPECT_EQ(st.win.mapwin[5][2].item[0], 7);
            st.win.changed = false;  // F1 must not write this fixture's squares
        });
        EXPECT_TRUE(Run({}));
    }
}

TEST_F(EditMapTest, DigitKeysAreNeverQuickKeys) {
    Open(30, 20, 0, 10);
    // Even as the quick key of terrain 3, 8 still scrolls up, from row 10 to row 5.
    st.names.terkey[3] = '8';
    EXPECT_TRUE(Run({-'8'}));
    EXPECT_EQ(st.win.orgy, 5);
    EXPECT_EQ(st.win.mapwin[0][0].ter, 0);
    EXPECT_FALSE(st.win.changed);
}

TEST_F(EditMapTest, EnterEditsTheSquareThroughTheSquareMenu) {
    Open(30, 20);
    LoadEditorMenus();
    PutFileSquare(2, 1, square{3, 1, {12, 0, 0}}, 20);
    ASSERT_TRUE(ShowMap(st, 0, 0));
    st.curx = 2;
    st.cury = 1;
    steps.Key(KEY_ENTER_CODE);
    steps.Ext(SCAN_DOWN);  // to the structure field, which gets another one
    steps.Type("B4");
    // This F1 closes the square menu; the one queued after the check leaves the key loop.
    steps.Ext(SCAN_F1);
    steps.Then([&] {
        // Only the structure goes from 1 to 4; the fields not typed into keep their values.
        EXPECT_TRUE(st.win.mapwin[2][1] == (square{3, 4, {12, 0, 0}}));
        EXPECT_TRUE(st.win.changed);
        EXPECT_EQ(Text(13, 6, 6), "\xB3Td12 ");
        EXPECT_EQ(Text(13, 7, 6),
                  "\xB3"
                  "B4   ");
        EXPECT_TRUE(Marked(2, 1));
    });
    steps.Ext(SCAN_F1);
    EXPECT_TRUE(EditMap(st));
    EXPECT_TRUE(FileSquare(2, 1) == (square{3, 4, {12, 0, 0}}));
}

TEST_F(EditMapTest, AltGGoesToTheTypedPositionAfterWritingBack) {
    Open(60, 40, 12, 5);
    LoadEditorMenus();
    DefineSystem(0, 10, 20, -1, "North");
    ActivateSystem(st.xy, 0);
    ASSERT_TRUE(ShowMap(st, 12, 5));
    // An edit made by hand at map square (12,5), which the first go-to has to write back before
    // the window moves.
    st.win.mapwin[0][0].ter = 6;
    st.win.changed = true;
    struct Case {
        const char *x, *y;
        int ex, ey;
    };
    // Positions are typed in the active system and become the window's origin: 5,3 in North is 10
    // + 5 and 20 - 3, so (15,17). Results off the map are pulled to the nearest allowed origin, at
    // most 60 - 13 = 47 and 40 - 6 = 34, at least 0.
    for (Case c : {Case{"5", "3", 15, 17}, Case{"90", "-90", 47, 34}, Case{"-30", "30", 0, 0}}) {
        steps.Ext(SCAN_ALT_G);
        steps.Type(c.x);
        steps.Key(KEY_ENTER_CODE);
        steps.Type(c.y);
        steps.Ext(SCAN_F1);
        steps.Then([&, c] {
            EXPECT_EQ(st.win.orgx, c.ex) << c.x << "," << c.y;
            EXPECT_EQ(st.win.orgy, c.ey) << c.x << "," << c.y;
            EXPECT_EQ(MarkedCells(), 1);
        });
    }
    EXPECT_TRUE(Run({}));
    EXPECT_EQ(FileSquare(12, 5).ter, 6);
}

TEST_F(EditMapTest, OtherKeysLeaveTheSquareAlone) {
    Open(30, 20);
    PutFileSquare(0, 0, square{2, 1, {5, 0, 0}}, 20);
    ASSERT_TRUE(ShowMap(st, 0, 0));
    // The digits 1 and 5 do not scroll, 27 is Esc, and the positive codes are extended keys
    // without an editing action here.
    EXPECT_TRUE(Run({-'1', -'5', -27, -' ', SCAN_DEL, SCAN_ALT_S, 200}));
    EXPECT_FALSE(st.win.changed);
    EXPECT_TRUE(st.win.mapwin[0][0] == (square{2, 1, {5, 0, 0}}));
    EXPECT_EQ(MarkedCells(), 1);
}

}  // namespace

}  // namespace vexmoor
