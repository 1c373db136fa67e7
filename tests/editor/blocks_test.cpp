// Blocks on the map screen: Alt-B and the keys that act on a block, the
// paste overlay, the flood fill, the mouse, and their undo, through the key
// loop on a scripted screen.
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "blocks.h"
#include "editmap.h"
#include "map_fixture.h"
#include "mapview.h"
#include "pastebuffer.h"
#include "session.h"

namespace vexmoor {

namespace {

constexpr const char* BLOCK_KEYS = " block: terrain key, Alt-S O Q I fill, W copy, X cut, E replace, Esc";

class BlockTest : public MapFixture {
protected:
    StepKeys steps;

    void SetUp() override {
        MapFixture::SetUp();
        LoadEditorMenus();
        st.keys = &steps;
    }
    // A map of XX x YY squares given by `at`, shown from (0, 0).
    void Open(int XX, int YY, const std::function<square(int, int)>& at = nullptr) {
        WriteFile(st.win.dbname, MapBytes(XX, YY, at));
        ASSERT_TRUE(ShowMap(st, 0, 0));
    }
    void Finish() {
        steps.Ext(SCAN_F1);
        EXPECT_TRUE(EditMap(st));
    }
    void ExpectStatus(const std::string& status) {
        steps.Then([=, this] { EXPECT_EQ(Status(), status); });
    }
    // Whether window square (i, j) shows in reverse video (its terrain field
    // off the black background), the cursor's cell aside.
    bool Reversed(int i, int j) const { return CellBg(At(6 * i + 3, 4 * j + 3)) != BLACK; }
    square MapSquare(int x, int y) { return SquareAt(ReadFile(st.win.dbname), x, y); }
};

// A block stretched across a window move is filled with a terrain key in one
// step: the squares beyond the window are on the map at once, the window's
// are its edits; one Alt-U takes the whole fill back.
TEST_F(BlockTest, ABlockAcrossAWindowMoveIsFilledAndUndoneInOneStep) {
    Open(40, 20);
    steps.Ext(SCAN_ALT_B);
    ExpectStatus(std::string("1 x 1") + BLOCK_KEYS);
    steps.Ext(SCAN_DOWN);
    steps.Ext(SCAN_DOWN);
    steps.Ext(SCAN_CTRL_RIGHT);  // the window moves 12 columns; the block follows the cursor
    steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_RIGHT);
    ExpectStatus(std::string("15 x 3") + BLOCK_KEYS);
    steps.Then([&] {
        EXPECT_EQ(st.win.orgx, 12);
        EXPECT_TRUE(Reversed(0, 0));
        EXPECT_TRUE(Reversed(1, 2));
        EXPECT_FALSE(Reversed(3, 0));  // square (15 0)
        EXPECT_FALSE(Reversed(0, 3));  // square (12 3)
        EXPECT_TRUE((MarkedBlock(st).x == 0 && MarkedBlock(st).width == 15 && MarkedBlock(st).height == 3));
    });
    steps.Type("c");  // terrain 2
    ExpectStatus("Filled 45 squares");
    steps.Then([&] {
        EXPECT_EQ(MapSquare(0, 0).ter, 2);
        EXPECT_EQ(MapSquare(11, 2).ter, 2);
        EXPECT_EQ(MapSquare(12, 0).ter, 0);  // in the window: saved at the next move
        EXPECT_EQ(st.win.mapwin[2][2].ter, 2);
        EXPECT_EQ(st.win.mapwin[3][0].ter, 0);
        EXPECT_EQ(MapSquare(0, 3).ter, 0);
        EXPECT_FALSE(Reversed(0, 0));
    });
    steps.Ext(SCAN_ALT_U);
    ExpectStatus("Undone: fill, 45 squares");
    steps.Then([&] {
        EXPECT_EQ(MapSquare(0, 0).ter, 0);
        EXPECT_EQ(MapSquare(11, 2).ter, 0);
        EXPECT_EQ(st.win.mapwin[2][2].ter, 0);
    });
    steps.Ext(SCAN_ALT_Y);
    ExpectStatus("Redone: fill, 45 squares");
    Finish();
    EXPECT_EQ(MapSquare(14, 2).ter, 2);
    EXPECT_EQ(MapSquare(15, 2).ter, 0);
}

// The fields of a block each on their own: a structure asked for by name,
// the scouted mark on and off, the items emptied; Esc leaves the block.
TEST_F(BlockTest, EachFillTouchesOnlyItsField) {
    Open(20, 10, [](int, int) { return square{3, 1, {5, 1005, 0}}; });
    steps.Ext(SCAN_ALT_B);
    steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_ALT_S);
    steps.Type("B4\r");
    ExpectStatus("Filled 2 squares");
    steps.Ext(SCAN_ALT_B);
    steps.Ext(SCAN_ALT_O);
    steps.Ext(SCAN_ALT_B);
    steps.Ext(SCAN_DOWN);
    steps.Ext(SCAN_ALT_I);
    ExpectStatus("Emptied of items: 2 squares");
    steps.Ext(SCAN_ALT_B);
    steps.Key(KEY_ESC_CODE);  // left: the next terrain key is a quick key again
    steps.Then([&] { EXPECT_TRUE(IsEmpty(MarkedBlock(st))); });
    steps.Ext(SCAN_ALT_B);
    steps.Ext(SCAN_ALT_S);
    steps.Type("Qq\r");
    ExpectStatus("No structure 'Qq': nothing filled");
    steps.Ext(SCAN_ALT_B);
    steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_ALT_X);  // (1 1) and (2 1) copied, then emptied
    ExpectStatus("Cut 2 x 1: 2 squares");
    Finish();
    EXPECT_TRUE((MapSquare(0, 0) == square{3, 4, {5, 1005, 0}}));
    EXPECT_TRUE((MapSquare(1, 0) == square{3, 4 | SCOUTED, {0, 0, 0}}));
    EXPECT_TRUE((MapSquare(1, 1) == square{}));
    EXPECT_TRUE((MapSquare(2, 1) == square{}));
    EXPECT_TRUE((MapSquare(2, 0) == square{3, 1, {5, 1005, 0}}));
    PasteBuffer cut;
    std::string error;
    ASSERT_TRUE(LoadPasteBuffer(&cut, &error)) << error;
    ASSERT_EQ(cut.squares.size(), 2u);
    EXPECT_TRUE((cut.squares[0] == square{3, 1, {0, 0, 0}}));
    EXPECT_TRUE((cut.squares[1] == square{3, 1, {5, 1005, 0}}));
}

// A copy pasted elsewhere: the overlay shows the pasted squares at the
// cursor and moves with it; merged and limited to the items, Enter joins
// the items by mergeblk's rule and leaves every other field.
TEST_F(BlockTest, CopyPasteWithTheOverlayMovedMergedAndLimitedToItems) {
    Open(30, 10, [](int x, int y) {
        if (y == 1 && x == 1) return square{2, 0, {5, 0, 0}};
        if (y == 1 && x == 2) return square{3, 0, {7, 0, 0}};
        if (y == 3 && x == 5) return square{4, 0, {9, 0, 0}};
        return square{};
    });
    steps.Ext(SCAN_DOWN);
    steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_ALT_B);
    steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_ALT_W);
    ExpectStatus("Copied 2 x 1 squares: Alt-V pastes them");
    for (int k = 0; k < 2; k++) steps.Ext(SCAN_DOWN);
    for (int k = 0; k < 2; k++) steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_ALT_V);
    ExpectStatus("Paste 2 x 1, replace TSOI: Enter place, Esc drop, Alt-M merge, Alt-TSOI fields");
    steps.Then([&] {
        EXPECT_EQ(Text(6 * 4 + 2, 4 * 3 + 2, 2), "Tc");  // (4 3) shows the first pasted square
        EXPECT_TRUE(Reversed(5, 3));
        EXPECT_EQ(st.win.mapwin[4][3].ter, 0);  // only shown
    });
    steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_ALT_M);
    for (int scan : {SCAN_ALT_T, SCAN_ALT_S, SCAN_ALT_O}) steps.Ext(scan);
    ExpectStatus("Paste 2 x 1, merge ---I: Enter place, Esc drop, Alt-M replace, Alt-TSOI fields");
    steps.Then([&] {
        EXPECT_FALSE(Reversed(4, 3));
        EXPECT_EQ(Text(6 * 5 + 2, 4 * 3 + 2, 2), "Te");  // its own terrain stays
    });
    steps.Key(KEY_ENTER_CODE);
    ExpectStatus("Merged 2 squares");
    Finish();
    EXPECT_TRUE((MapSquare(5, 3) == square{4, 0, {9, 5, 0}}));
    EXPECT_TRUE((MapSquare(6, 3) == square{0, 0, {7, 0, 0}}));
    EXPECT_TRUE((MapSquare(1, 1) == square{2, 0, {5, 0, 0}}));
}

// Alt-E replaces within the block only: a terrain by another, given by
// their abbreviations; an item code by another in every slot that holds it.
TEST_F(BlockTest, ReplaceActsWithinTheBlock) {
    Open(20, 10, [](int x, int) { return square{uint8_t(x % 2 ? 2 : 3), 0, {int16_t(x % 3 ? 7 : 0), 7, 0}}; });
    steps.Ext(SCAN_ALT_B);
    for (int k = 0; k < 3; k++) steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_ALT_E);
    steps.Type("Tc Tj\r");
    ExpectStatus("Replaced in 2 squares");
    steps.Ext(SCAN_ALT_B);
    steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_ALT_E);
    steps.Type("7 *12\r");
    ExpectStatus("Replaced in 2 squares");
    Finish();
    EXPECT_EQ(MapSquare(1, 0).ter, 9);
    EXPECT_EQ(MapSquare(3, 0).ter, 9);
    EXPECT_EQ(MapSquare(5, 0).ter, 2);  // beyond the block
    EXPECT_TRUE((MapSquare(3, 0) == square{9, 0, {0, 1012, 0}}));
    EXPECT_TRUE((MapSquare(2, 0) == square{3, 0, {7, 7, 0}}));
}

// Alt-L fills the squares joined four ways to the cursor square through its
// terrain, across the whole map, and stops at other terrains and the edge.
TEST_F(BlockTest, FloodFillStopsAtOtherTerrainsAndTheMapsEdge) {
    // Terrain 1 everywhere but a wall of terrain 2 down column 15, and a
    // lake of terrain 1 cut off inside a ring of 2 at (18 5).
    Open(20, 10, [](int x, int y) {
        const bool ring = x >= 17 && x <= 19 && y >= 4 && y <= 6 && !(x == 18 && y == 5);
        return square{uint8_t(x == 15 || ring ? 2 : 1), 0, {}};
    });
    steps.Ext(SCAN_ALT_L);
    ExpectStatus("Flood fill from (0 0): the terrain key to fill with, Esc for none");
    steps.Type("j");
    ExpectStatus("Flood filled 150 squares");
    steps.Ext(SCAN_ALT_L);
    steps.Key(KEY_ESC_CODE);
    Finish();
    EXPECT_EQ(MapSquare(14, 9).ter, 9);
    EXPECT_EQ(MapSquare(15, 0).ter, 2);
    EXPECT_EQ(MapSquare(16, 0).ter, 1);
    EXPECT_EQ(MapSquare(18, 5).ter, 1);
}

// A click puts the cursor on the square; a drag from there marks a block;
// a click elsewhere lets it go.
TEST_F(BlockTest, AMouseDragMarksABlock) {
    Open(20, 10);
    steps.Mouse(MouseKind::press, 8, 6);  // square (1 1)
    steps.Then([&] {
        EXPECT_EQ(st.curx, 1);
        EXPECT_EQ(st.cury, 1);
    });
    steps.Mouse(MouseKind::drag, 14, 8);
    steps.Mouse(MouseKind::drag, 20, 10);  // square (3 2)
    steps.Mouse(MouseKind::release, 20, 10);
    ExpectStatus(std::string("3 x 2") + BLOCK_KEYS);
    steps.Type("b");
    ExpectStatus("Filled 6 squares");
    steps.Mouse(MouseKind::press, 2, 2);
    steps.Mouse(MouseKind::release, 2, 2);
    steps.Then([&] { EXPECT_TRUE(IsEmpty(MarkedBlock(st))); });
    Finish();
    EXPECT_EQ(MapSquare(3, 2).ter, 1);
    EXPECT_EQ(MapSquare(4, 2).ter, 0);
}

// An unsaved edit undone after another program wrote the square: the
// window shows what the map holds, and stays in step with it.
TEST_F(BlockTest, AnUndoOfAnUnsavedEditShowsWhatTheMapHolds) {
    Open(20, 10);
    steps.Type("f");
    steps.Then([&] {
        PutFileSquare(0, 0, square{2, 0, {}}, st.win.YY);  // loadgrid's, say
        FollowOtherPrograms(st);
    });
    ExpectStatus("(0 0) was also changed by another program to Tc; your Tf stays");
    steps.Ext(SCAN_ALT_U);
    ExpectStatus("(0 0) was changed by another program since; not undone");
    steps.Then([&] {
        EXPECT_EQ(st.win.mapwin[0][0].ter, 2);
        EXPECT_EQ(Text(2, 2, 2), "Tc");
    });
    Finish();
    EXPECT_EQ(MapSquare(0, 0).ter, 2);
}

// Where the state folder cannot be made, undo keeps the session's steps in a
// folder of its own, said once, and removed at the end.
TEST_F(BlockTest, WithoutAStateFolderUndoKeepsTheSessionsSteps) {
    const std::string blocked = dir + "/not-a-folder";
    WriteFile(blocked, "");
    const char* old = getenv("XDG_STATE_HOME");
    const std::string kept = old ? old : "";
    setenv("XDG_STATE_HOME", blocked.c_str(), 1);
    Open(20, 10);
    steps.Type("b");
    ExpectStatus(("Undo keeps this session's steps only: Can't make the state folder '" + blocked +
                  "/vexmoor/undo': Not a directory")
                     .substr(0, 80));
    steps.Type("b");  // no second word of it
    ExpectStatus(StatusOf("(0 0)", "", "(0,0)"));
    steps.Ext(SCAN_ALT_U);
    ExpectStatus("Undone: square (0 0)");
    Finish();
    FinishSession(st, Leave::saving);
    setenv("XDG_STATE_HOME", kept.c_str(), 1);
    ASSERT_FALSE(st.history_folder.empty());
    EXPECT_NE(access(st.history_folder.c_str(), F_OK), 0);
    EXPECT_EQ(MapSquare(0, 0).ter, 0);
}

// Line 25 of an editor's screen, without its trailing blanks.
std::string StatusLineOf(const EditorState& e) {
    std::string s;
    for (const Cell& c : e.screen.cells[24]) s.push_back(char(c.ch));
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// An editor of its own on the map of the fixture, with its names and menus.
std::unique_ptr<EditorState> AnotherEditor(const EditorState& like, KeyInput& keys) {
    auto e = std::make_unique<EditorState>();
    e->win.dbname = like.win.dbname;
    e->names = like.names;
    e->squaremenu = like.squaremenu;
    e->gotomenu = like.gotomenu;
    e->keys = &keys;
    return e;
}

// Two editors: the first sets (7 0) and saves it, the second changes it
// again and saves; the first editor's undo leaves the second's value and
// says so, and never takes the second's own step.
TEST_F(BlockTest, AnUndoLeavesATeammatesLaterChangeAndSaysSo) {
    Open(40, 20);
    ScriptedKeys other_keys;
    auto other = AnotherEditor(st, other_keys);
    for (int k = 0; k < 7; k++) steps.Ext(SCAN_RIGHT);
    steps.Type("f");
    steps.Ext(SCAN_CTRL_DOWN);  // saved on the move
    steps.Ext(SCAN_CTRL_UP);
    steps.Then([&] {
        ASSERT_TRUE(ShowMap(*other, 0, 0));
        ASSERT_EQ(other->win.mapwin[7][0].ter, 5);
        SetSquare(*other, 7, 0, square{9, 0, {}});
        std::vector<SquarePos> replaced;
        std::string error;
        ASSERT_TRUE(Save(*other, &replaced, &error)) << error;
        FollowOtherPrograms(st);  // the first editor's look shows it
        EXPECT_EQ(st.win.mapwin[7][0].ter, 9);
    });
    steps.Ext(SCAN_ALT_U);
    ExpectStatus("(7 0) was changed by another program since; not undone");
    steps.Ext(SCAN_ALT_U);
    ExpectStatus("Nothing to undo");
    Finish();
    EXPECT_EQ(MapSquare(7, 0).ter, 9);
}

// The next editor on the map undoes what the last one did, a block's step
// in one key; what the last one copied it pastes, into another map too.
TEST_F(BlockTest, UndoAfterARestartAndThePasteBufferAcrossMaps) {
    WriteFile(st.win.dbname, MapBytes(30, 10));
    StepKeys keys;
    {
        auto first = AnotherEditor(st, keys);
        ASSERT_TRUE(ShowMap(*first, 0, 0));
        keys.Ext(SCAN_ALT_B);
        for (int k = 0; k < 3; k++) keys.Ext(SCAN_RIGHT);
        keys.Type("d");
        keys.Ext(SCAN_ALT_B);
        keys.Ext(SCAN_DOWN);
        keys.Ext(SCAN_ALT_W);
        keys.Then([&] { EXPECT_EQ(StatusLineOf(*first), "Copied 1 x 2 squares: Alt-V pastes them"); });
        keys.Ext(SCAN_F1);
        EXPECT_TRUE(EditMap(*first));
        FinishSession(*first, Leave::saving);
    }
    EXPECT_EQ(MapSquare(3, 0).ter, 3);
    auto next = AnotherEditor(st, keys);
    ASSERT_TRUE(ShowMap(*next, 0, 0));
    keys.Ext(SCAN_ALT_U);
    keys.Then([&] { EXPECT_EQ(StatusLineOf(*next), "Undone: fill, 4 squares"); });
    keys.Ext(SCAN_F1);
    EXPECT_TRUE(EditMap(*next));
    EXPECT_EQ(MapSquare(3, 0).ter, 0);

    auto elsewhere = AnotherEditor(st, keys);
    elsewhere->win.dbname = dir + "/other.dat";
    WriteFile(elsewhere->win.dbname, MapBytes(20, 10));
    ASSERT_TRUE(ShowMap(*elsewhere, 0, 0));
    keys.Ext(SCAN_RIGHT);
    keys.Ext(SCAN_ALT_V);
    keys.Key(KEY_ENTER_CODE);
    keys.Ext(SCAN_F1);
    EXPECT_TRUE(EditMap(*elsewhere));
    const std::string pasted = ReadFile(elsewhere->win.dbname);
    EXPECT_EQ(SquareAt(pasted, 1, 0).ter, 3);
    EXPECT_EQ(SquareAt(pasted, 1, 1).ter, 0);
    EXPECT_EQ(SquareAt(pasted, 2, 0).ter, 0);
}

}  // namespace

}  // namespace vexmoor
