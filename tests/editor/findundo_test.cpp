// Alt-F, Alt-N, Alt-U, Alt-Y, Alt-H and the notes on line 25, through the key
// loop on a scripted screen.
#include <unistd.h>

#include "editmap.h"
#include "find.h"
#include "map_fixture.h"
#include "mapview.h"

namespace vexmoor {

namespace {

// terrain.dat and plants.dat as huntgrid reads them: 32 structures, more
// than the editor's tables hold, and plants named like the fixture's.
std::string TerrainDat() {
    std::string t = "2\n.. . ;Unexplored\nBe b ;Beach\n32\n  ;None\nVi;Village\n";
    for (int k = 2; k < 32; k++) t += "S" + std::string(1, char('A' + k % 26)) + (k >= 26 ? "x" : "") + ";Structure\n";
    return t;
}

class KeyLoopTest : public MapFixture {
protected:
    StepKeys steps;
    char cwd[4096] = {};

    void SetUp() override {
        MapFixture::SetUp();
        WriteFile(dir + "/terrain.dat", TerrainDat());
        WriteFile(dir + "/plants.dat", "Oak Ash Elm Vi\n*\n");
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        LoadEditorMenus();
        st.keys = &steps;
    }
    void TearDown() override {
        EXPECT_EQ(chdir(cwd), 0);
        MapFixture::TearDown();
    }
    void Open(int XX, int YY) {
        MakeMap(XX, YY);
        ASSERT_TRUE(ShowMap(st, 0, 0));
    }
    void Put(int x, int y, const square& s) { PutFileSquare(x, y, s, st.win.YY); }
    void Find(const std::string& text) {
        steps.Ext(SCAN_ALT_F);
        steps.Type(text);
        steps.Ext(SCAN_F1);
    }
    // Where the cursor stands, in map coordinates, and what line 25 says.
    void Expect(int x, int y, const std::string& status) {
        steps.Then([=, this] {
            EXPECT_EQ(st.win.orgx + st.curx, x) << status;
            EXPECT_EQ(st.win.orgy + st.cury, y) << status;
            EXPECT_EQ(Status(), status);
        });
    }
    void Finish() {
        steps.Ext(SCAN_F1);
        EXPECT_TRUE(EditMap(st));
    }
    std::string Normal() const {
        return StatusOf(Pos("(", st.win.orgx, " ", st.win.orgy), "",
                        Pos("(", st.win.orgx + st.curx, ",", st.win.orgy + st.cury));
    }
    // The steps of the map's undo history that Alt-U could take back.
    size_t Undoable() {
        if (st.history.fd < 0) return 0;
        std::string error;
        EXPECT_TRUE(RefreshHistory(st.history, &error)) << error;
        size_t n = 0;
        for (const StepInfo& s : st.history.steps) n += s.done && s.changes > 0;
        return n;
    }
};

TEST_F(KeyLoopTest, FindGoesToEachMatchInColumnOrderAndWraps) {
    Open(40, 30);
    for (auto [x, y] : {std::pair{20, 10}, {5, 3}, {35, 25}, {35, 2}}) Put(x, y, square{0, 0, {0, 900, 0}});
    ASSERT_TRUE(ShowMap(st, 0, 0));
    st.curx = 5;
    st.cury = 3;
    steps.Ext(SCAN_ALT_C);  // the window's edit counts, unsaved: (5 3) is no match now
    Find("Oak");
    Expect(20, 10, "Match 1 of 3");
    steps.Then([&] {
        EXPECT_EQ(st.win.orgx, 14);  // moved, the square in the window's middle
        EXPECT_EQ(st.win.orgy, 8);
        EXPECT_TRUE(FileSquare(5, 3) == square{});  // written back first
    });
    steps.Ext(SCAN_ALT_N);
    Expect(35, 2, "Match 2 of 3");
    steps.Ext(SCAN_ALT_N);
    Expect(35, 25, "Match 3 of 3");
    steps.Then([&] {
        EXPECT_EQ(st.win.orgx, 27);  // as near the middle as the map allows
        EXPECT_EQ(st.win.orgy, 23);
    });
    steps.Ext(SCAN_ALT_N);
    Expect(20, 10, "Match 1 of 3");
    steps.Ext(SCAN_DOWN);
    steps.Then([&] { EXPECT_EQ(Status(), Normal()); });  // the note lasts until the next key
    Finish();
}

TEST_F(KeyLoopTest, FindTakesWhatHuntgridTakes) {
    struct Case {
        const char* target;
        square s;
        const char* status;
    };
    const Case cases[] = {
        {"Ash", {0, 0, {0, 0, 901}}, "Match 1 of 1"},
        {"Vi", {0, 0, {903, 0, 0}}, "Match 1 of 1"},  // a plant before a structure
        {"Vi", {0, 1, {0, 0, 0}}, "Nothing on the map matches 'Vi'"},
        {"SF", {0, SCOUTED | 31, {0, 0, 0}}, "Match 1 of 1"},  // past the editor's 30 structures
        {"*33", {0, 0, {1033, 0, 0}}, "Match 1 of 1"},
        {"!7", {0, 0, {0, 2007, 0}}, "Match 1 of 1"},
        {"12ab", {0, 0, {12, 0, 0}}, "Match 1 of 1"},
        {"Elm", {0, 0, {901, 0, 0}}, "Nothing on the map matches 'Elm'"},
        {"Zzz", {0, 0, {12, 0, 0}}, "Error - Unrecognized parameter: 'Zzz'"},
        {"0", {0, 0, {0, 0, 0}}, "Error - Unrecognized parameter: '0'"},
        {"-5", {0, 0, {-5, 0, 0}}, "Error - Unrecognized parameter: '-5'"},
    };
    Open(30, 20);
    for (const Case& c : cases) {
        st.findmenu = menu{};  // a fresh box each time
        Put(17, 9, c.s);
        ASSERT_TRUE(ShowMap(st, 0, 0));
        st.curx = st.cury = 0;
        Find(c.target);
        const bool found = std::string(c.status).rfind("Match", 0) == 0;
        Expect(found ? 17 : 0, found ? 9 : 0, c.status);
        const bool error = std::string(c.status).rfind("Error", 0) == 0;  // an alert, else a note
        steps.Then([&, error] { EXPECT_EQ(CellBg(At(1, 25)), error ? RED : BLUE) << c.target; });
        Finish();
        Put(17, 9, square{});
    }
}

TEST_F(KeyLoopTest, AltNBeforeAnyFindAsksForTheTargetAndAltFKeepsIt) {
    Open(30, 20);
    Put(20, 9, square{0, 0, {0, 0, 902}});
    ASSERT_TRUE(ShowMap(st, 0, 0));
    steps.Ext(SCAN_ALT_N);
    steps.Then([&] { EXPECT_NE(Text(1, 12, 80).find("Find:"), std::string::npos) << Text(1, 12, 80); });
    steps.Type("Elm");
    steps.Ext(SCAN_F1);
    Expect(20, 9, "Match 1 of 1");
    steps.Ext(SCAN_ALT_F);
    steps.Then([&] { EXPECT_NE(Text(1, 12, 80).find("Find: Elm"), std::string::npos) << Text(1, 12, 80); });
    steps.Ext(SCAN_F1);  // the same text again
    Expect(20, 9, "Match 1 of 1");
    Finish();
}

// In the find box Enter searches; Esc and Tab close it with nothing
// searched and the last target kept; an empty target is asked for.
TEST_F(KeyLoopTest, FindBoxKeys) {
    Open(40, 30);
    Put(30, 20, square{0, 0, {0, 900, 0}});
    ASSERT_TRUE(ShowMap(st, 0, 0));
    auto untouched = [&](const char* what) {
        steps.Then([&, what] {
            EXPECT_EQ(st.win.orgx, 0) << what;
            EXPECT_EQ(st.win.orgy, 0) << what;
            EXPECT_EQ(st.curx + st.cury, 0) << what;
            EXPECT_EQ(Status(), Normal()) << what;
        });
    };
    steps.Ext(SCAN_ALT_N);  // before any find: the box, closed at once
    steps.Key(KEY_ESC_CODE);
    untouched("Alt-N, Esc");
    for (int out : {KEY_ESC_CODE, KEY_TAB_CODE}) {
        steps.Ext(SCAN_ALT_F);
        steps.Type("Oak");
        steps.Key(out);
        untouched(out == KEY_ESC_CODE ? "Esc" : "Tab");
    }
    steps.Ext(SCAN_ALT_F);
    steps.Then([&] { EXPECT_NE(Text(1, 12, 80).find("Find:  "), std::string::npos) << Text(1, 12, 80); });
    steps.Key(KEY_ENTER_CODE);
    Expect(0, 0, "Type what to find");
    steps.Ext(SCAN_ALT_F);
    steps.Type("Oak");
    steps.Key(KEY_ENTER_CODE);
    Expect(30, 20, "Match 1 of 1");
    steps.Then([&] {
        EXPECT_EQ(st.win.orgx, 24);
        EXPECT_EQ(st.win.orgy, 18);
    });
    steps.Ext(SCAN_ALT_F);
    steps.Then([&] { EXPECT_NE(Text(1, 12, 80).find("Find: Oak"), std::string::npos) << Text(1, 12, 80); });
    steps.Type("Zzz");
    steps.Key(KEY_ESC_CODE);
    steps.Ext(SCAN_ALT_N);  // still Oak, not what was typed and left
    Expect(30, 20, "Match 1 of 1");
    Finish();
}

// A jump of find or undo puts its square in the window's middle, or as
// near it as the map's edges allow; go-to keeps its own rule.
TEST_F(KeyLoopTest, JumpsKeepTheSquaresAround) {
    struct Case {
        int x, y, orgx, orgy;
    };
    const Case cases[] = {
        {50, 40, 44, 38},  // the middle: column 6, row 2 of the window
        {0, 40, 0, 38},    // the left edge
        {99, 40, 87, 38},  // the right edge
        {50, 0, 44, 0},    // the top edge
        {50, 79, 44, 74},  // the bottom edge
    };
    Open(100, 80);
    for (const Case& c : cases) {
        Put(c.x, c.y, square{0, 0, {0, 901, 0}});
        ASSERT_TRUE(ShowMap(st, 20, 20));  // elsewhere, the square out of view
        st.curx = st.cury = 0;
        st.findmenu = menu{};
        Find("Ash");
        Expect(c.x, c.y, "Match 1 of 1");
        steps.Then([&] {
            EXPECT_EQ(st.win.orgx, c.orgx) << c.x << "," << c.y;
            EXPECT_EQ(st.win.orgy, c.orgy) << c.x << "," << c.y;
        });
        steps.Ext(SCAN_ALT_C);  // the change, then away and back by undo
        steps.Then([&] { ASSERT_TRUE(ShowMap(st, 20, 20)); });
        steps.Ext(SCAN_ALT_U);
        steps.Then([&] {
            EXPECT_EQ(st.win.orgx, c.orgx) << "undo " << c.x << "," << c.y;
            EXPECT_EQ(st.win.orgy, c.orgy) << "undo " << c.x << "," << c.y;
        });
        Finish();
        Put(c.x, c.y, square{});
    }
    steps.Ext(SCAN_ALT_G);  // go-to: the position given is the origin
    steps.Type("50\r40");
    steps.Ext(SCAN_F1);
    steps.Then([&] {
        EXPECT_EQ(st.win.orgx, 50);
        EXPECT_EQ(st.win.orgy, 40);
    });
    Finish();
}

TEST_F(KeyLoopTest, FindWithoutItsNameFilesSaysWhichIsMissing) {
    Open(20, 10);
    for (const char* name : {"plants.dat", "terrain.dat"}) {
        ASSERT_EQ(unlink(name), 0);
        Find("Oak");
        Expect(0, 0, std::string("Can't find file '") + name + "'");
        Finish();
    }
}

TEST_F(KeyLoopTest, UndoAndRedoAcrossAWindowMove) {
    Open(40, 20);
    Put(3, 2, square{0, 2, {7, 0, 0}});
    ASSERT_TRUE(ShowMap(st, 0, 0));
    steps.Ext(SCAN_ALT_U);
    Expect(0, 0, "Nothing to undo");
    steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_DOWN);
    steps.Ext(SCAN_DOWN);
    steps.Type("b");             // (3 2) gets terrain 1
    steps.Ext(SCAN_ALT_C);       // then is cleared
    steps.Ext(SCAN_CTRL_RIGHT);  // written back, the window moves away
    steps.Then([&] { EXPECT_TRUE(FileSquare(3, 2) == square{}); });
    steps.Ext(SCAN_ALT_U);
    Expect(3, 2, "Undone: square (3 2)");
    steps.Then([&] {
        EXPECT_EQ(st.win.orgx, 0);  // as near the middle as the map's left edge allows
        EXPECT_TRUE(st.win.mapwin[3][2] == (square{1, 2, {7, 0, 0}}));
    });
    steps.Ext(SCAN_ALT_U);
    Expect(3, 2, "Undone: square (3 2)");
    steps.Ext(SCAN_ALT_U);
    Expect(3, 2, "Nothing to undo");
    steps.Ext(SCAN_ALT_Y);
    Expect(3, 2, "Redone: square (3 2)");
    steps.Then([&] { EXPECT_TRUE(st.win.mapwin[3][2] == (square{1, 2, {7, 0, 0}})); });
    steps.Ext(SCAN_CTRL_DOWN);  // written back on the move
    steps.Then([&] { EXPECT_TRUE(FileSquare(3, 2) == (square{1, 2, {7, 0, 0}})); });
    steps.Ext(SCAN_ALT_Y);
    Expect(3, 2, "Redone: square (3 2)");
    steps.Type("a");  // a new change forgets what could be redone
    steps.Ext(SCAN_ALT_Y);
    Expect(3, 2, "Nothing to redo");
    Finish();
    EXPECT_TRUE(FileSquare(3, 2) == (square{0, 0, {0, 0, 0}}));
}

TEST_F(KeyLoopTest, UndoThatCannotMoveTheWindowKeepsItsStep) {
    Open(40, 20);
    steps.Type("b");  // (0 0) gets terrain 1
    steps.Ext(SCAN_CTRL_RIGHT);
    steps.Ext(SCAN_ALT_C);  // (12 0) cleared: nothing to record
    steps.Then([&] {
        EXPECT_EQ(Undoable(), 1u);
        st.win.dbname = dir;  // a directory: the write-back before the move fails
        st.win.changed = true;
    });
    steps.Ext(SCAN_ALT_U);
    steps.Then([&] {
        EXPECT_EQ(st.win.orgx, 12);
        EXPECT_EQ(Undoable(), 1u);
        EXPECT_EQ(Status().find("Edits kept, not saved: "), 0u) << Status();
        st.win.dbname = dir + "/map.dat";
    });
    steps.Ext(SCAN_ALT_U);
    Expect(0, 0, "Undone: square (0 0)");
    Finish();
    EXPECT_TRUE(FileSquare(0, 0) == square{});
}

TEST_F(KeyLoopTest, UndoReachesBackOverThousandsOfSteps) {
    Open(20, 10);
    const int changes = 1500;
    for (int k = 0; k < changes; k++) steps.Type(k % 2 ? "a" : "c");  // terrain 2, then back to 0
    steps.Type("c");
    for (int k = 0; k <= changes; k++) steps.Ext(SCAN_ALT_U);
    Expect(0, 0, "Undone: square (0 0)");
    steps.Then([&] { EXPECT_EQ(Undoable(), 0u); });
    steps.Ext(SCAN_ALT_U);
    Expect(0, 0, "Nothing to undo");
    Finish();
    EXPECT_TRUE(FileSquare(0, 0) == square{});
}

TEST_F(KeyLoopTest, SquareMenuTextsThatMatchNothingAreNamed) {
    struct Case {
        const char* keys;  // typed into the six fields, Enter between them
        const char* note;  // "" : the status line as always
    };
    const Case cases[] = {
        {"Zz", "No terrain 'Zz': the square has no terrain now"},
        {"\rQq", "No structure 'Qq': the square has no structure now"},
        {"\r\r\rXyz", "No plant 'Xyz': the item is empty now"},
        {"\r\r\r\r\r*Xyz", "No plant 'Xyz': the item is *0 now"},
        {"Tb\rB1\r*\rOak\r*5\r-7", ""},
        {"Ta\rB0\r \r0\r!\r  ", ""},  // the names of type 0, a bare mark and blanks are no loss
    };
    Open(20, 10);
    for (const Case& c : cases) {
        steps.Key(KEY_ENTER_CODE);
        steps.Type(c.keys);
        steps.Ext(SCAN_F1);
        steps.Then([&] { EXPECT_EQ(Status(), *c.note ? std::string(c.note) : Normal()) << c.keys; });
        Finish();
    }
}

TEST_F(KeyLoopTest, PrintoutsSayWhereTheyWent) {
    struct Case {
        int printer, lpt2;
        int scan;
        const char* status;  // "" : nothing is said
    };
    const Case cases[] = {
        {1, 1, SCAN_ALT_P, "Map printed to lpt2"},
        {2, 0, SCAN_ALT_P, "Map printed to lpt1"},
        {0, 1, SCAN_ALT_P, ""},
        {0, 1, SCAN_ALT_R, ""},
    };
    Open(30, 30);
    WriteFile("structs.dat", "");
    for (const Case& c : cases) {
        st.settings.printer = c.printer;
        st.settings.lpt2 = c.lpt2;
        steps.Ext(c.scan);
        steps.Then([&] { EXPECT_EQ(Status(), *c.status ? std::string(c.status) : Normal()) << c.printer; });
        Finish();
    }
    EXPECT_FALSE(ReadFile("lpt2").empty());
    EXPECT_FALSE(ReadFile("lpt1").empty());
}

// Alt-P's write-back names the squares where the user's value replaced
// another program's, as a scroll's does, whether a printer is set up or not.
TEST_F(KeyLoopTest, MapPrintoutNamesTheSquaresItsWriteBackReplaced) {
    Open(30, 30);
    WriteFile("structs.dat", "");
    struct Case {
        int printer, ter;
    } cases[] = {{1, 1}, {0, 2}};
    for (const Case& c : cases) {
        st.settings.printer = c.printer;
        steps.Type("a");  // (0 0) back to terrain 0, then to the case's own
        steps.Key('a' + c.ter);
        steps.Then([&] { Put(0, 0, square{5, 0, {}}); });  // another program's change meanwhile
        steps.Ext(SCAN_ALT_P);
        Expect(0, 0, "Saved; your values replaced another program's on (0 0)");
        Finish();
        EXPECT_EQ(FileSquare(0, 0).ter, c.ter) << c.printer;
    }
}

TEST_F(KeyLoopTest, ReferenceSheetNote) {
    Open(30, 30);
    for (const char* f : {"vxname.dat", "vxplant.dat", "vxreadit.txt"}) WriteFile(f, "");
    st.settings.printer = 1;
    steps.Ext(SCAN_ALT_R);
    Expect(0, 0, "Reference sheet printed to lpt2");
    Finish();
}

TEST_F(KeyLoopTest, HelpPagesListTheKeysTheSquareMenuAndTheQuickKeys) {
    Open(20, 10);
    Put(1, 1, square{3, 2, {12, 901, 2005}});
    ASSERT_TRUE(ShowMap(st, 0, 0));
    std::strcpy(st.names.tername[0], "Unexplored");
    std::strcpy(st.names.tername[1], "Beach");
    std::strcpy(st.names.tername[9], "Swamp");
    Screen before;
    auto all = [&] {
        std::string text;
        for (int line = 1; line <= 25; line++) text += Text(1, line, 80) + "\n";
        return text;
    };
    auto in_order = [&](const std::string& text, std::initializer_list<const char*> words) {
        size_t at = 0;
        for (const char* w : words) {
            at = text.find(w, at);
            EXPECT_NE(at, std::string::npos) << w << "\n" << text;
            if (at == std::string::npos) return;
        }
    };
    for (int closing : {int('b'), 0}) {  // an ordinary key, an extended one: neither acts
        steps.Then([&] { before = st.screen; });
        steps.Ext(SCAN_ALT_H);
        steps.Then([&] {
            const std::string text = all();
            for (const char* key : {"Alt-F", "Alt-N", "Alt-U", "Alt-Y", "Alt-G", "Alt-K", "Alt-C", "Alt-P", "Alt-R",
                                    "Alt-H", "Alt-B", "Alt-V", "Alt-L", "Ctrl-arrows", "Enter", "F1"})
                EXPECT_NE(text.find(key), std::string::npos) << key;
            in_order(text,
                     {"Terrain keys       set an unexplored square's terrain",
                      "Terrain 0's key    make the square unexplored again",
                      "Alt-J              go to the next conflict of a merge",
                      "Alt-A   Alt-D      resolve it: keep ours, take theirs", "Any key shows the next page (1 of 3)"});
        });
        for (int page = 0; page < 3; page++) {
            if (closing) steps.Key(closing);
            else steps.Ext(SCAN_CTRL_RIGHT);
            if (page == 0)
                steps.Then([&] {
                    in_order(all(), {"Enter", "Esc or Tab", "Enter or F1", "Esc or Tab", "On a marked block (Alt-B)",
                                     "Terrain keys       fill it with that terrain", "Alt-E", "Esc",
                                     "Any key shows the next page (2 of 3)"});
                    EXPECT_EQ(st.win.orgx, 0);
                });
            if (page == 1)
                steps.Then([&] {
                    in_order(all(), {"On a paste (Alt-V)", "Enter   Esc        place it, drop it", "Terrain",
                                     "Structure", "Scouted", "First item", "Second item", "Third item",
                                     "Quick terrain keys", "a  Unexplored", "b  Beach", "j  Swamp",
                                     "a makes one unexplored", "Any key closes this help (3 of 3)"});
                    EXPECT_EQ(st.win.orgx, 0);
                });
        }
        steps.Then([&] {
            EXPECT_EQ(st.win.orgx, 0);
            EXPECT_EQ(std::memcmp(&before.cells, &st.screen.cells, sizeof before.cells), 0);
        });
        Finish();
        EXPECT_TRUE(FileSquare(0, 0) == square{});
    }
}

TEST_F(KeyLoopTest, NulKeyDoesNothingInTheLoopOrAMenu) {
    Open(20, 10);
    steps.Ext(SCAN_NUL);
    steps.Ext(SCAN_DOWN);  // moves, sets no terrain
    steps.Ext(SCAN_NUL);
    steps.Key(';');
    steps.Key(KEY_ENTER_CODE);  // and in the square menu
    steps.Ext(SCAN_NUL);
    steps.Ext(SCAN_F1);
    Finish();
    EXPECT_EQ(st.cury, 1);
    EXPECT_TRUE(FileSquare(0, 1) == square{});
    EXPECT_EQ(Undoable(), 0u);
}

}  // namespace

}  // namespace vexmoor
