// The other editors on the map as their journals tell it: their windows
// framed in the overview, and a square one of them holds unsaved named on
// line 25 while the cursor stands on it.
#include <fcntl.h>
#include <unistd.h>

#include "editmap.h"
#include "journalbytes.h"
#include "map_fixture.h"
#include "maplock.h"
#include "mapview.h"
#include "othereditors.h"
#include "overview.h"
#include "sidefiles.h"

namespace vexmoor {

namespace {

class OtherEditorsTest : public MapFixture {
protected:
    static constexpr int XX = 40, YY = 30;
    std::string journal;
    int held = -1;  // the other editor's hold on its journal

    void TearDown() override {
        if (held >= 0) close(held);
        MapFixture::TearDown();
    }
    void Open() {
        MakeMap(XX, YY);
        ASSERT_TRUE(ShowMap(st, 0, 0));
        MarkCursor(st, 0, 0, true);
    }
    // Another editor's journal, user "ann", its window at (20, 10) and
    // square (3, 5) edited to `unsaved`; running when `running`.
    void OtherEditor(const square& unsaved, bool running) {
        JournalSquare edit;
        edit.x = 3;
        edit.y = 5;
        edit.now = unsaved;
        std::string bytes =
            JournalBytesOf(JournalHeader{XX, YY, 4242, ThisMachine(), "ann", MapRealPath(st.win.dbname)}, {edit});
        uint8_t window[JOURNAL_RECORD_BYTES];
        EncodeJournalWindow(JournalWindow{20, 10, SCREEN_COLS_SQ, SCREEN_ROWS_SQ, JournalClockMs()}, window);
        bytes.append(reinterpret_cast<const char*>(window), sizeof window);
        journal = JournalPrefix(st.win.dbname) + "4242";
        WriteFile(journal, bytes);
        if (!running) return;
        held = open(journal.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_TRUE(TryLockMap(held, MapLock::exclusive));
    }
    void OtherEditorLeaves() {
        unlink(journal.c_str());
        close(held);
        held = -1;
    }
    int OtherFrameCells() const {
        int n = 0;
        if (keys.panel)
            for (const Cell& c : keys.panel->cells) n += c.ch != 219 && c.ch != 0 && CellFg(c) == LIGHTCYAN;
        return n;
    }
};

// A running editor's window is framed beside this one's, a stopped one's is
// not; the overview loses the frame once that editor has left.
TEST_F(OtherEditorsTest, OtherEditorsWindowsAreFramedInTheOverview) {
    keys.size = TermSize{130, 40};
    Open();
    UpdateOverview(st);
    ASSERT_TRUE(keys.panel);
    EXPECT_EQ(OtherFrameCells(), 0);
    const Screen screen = st.screen;

    OtherEditor(square{2, 0, {}}, false);
    FollowOtherEditors(st);
    EXPECT_EQ(OtherFrameCells(), 0);
    ASSERT_EQ(unlink(journal.c_str()), 0);

    OtherEditor(square{2, 0, {}}, true);
    FollowOtherEditors(st);
    EXPECT_GT(OtherFrameCells(), 8);  // four corners and the sides between them
    // The map screen itself is as it was: the cursor is elsewhere.
    EXPECT_EQ(std::memcmp(screen.cells, st.screen.cells, sizeof screen.cells), 0);

    OtherEditorLeaves();
    FollowOtherEditors(st);
    EXPECT_EQ(OtherFrameCells(), 0);
}

// The cursor on the other editor's unsaved square: line 25 names it, its
// value beside this editor's and its user, after a key and after a look;
// the note goes with the next key elsewhere or once the square is saved.
TEST_F(OtherEditorsTest, TheirUnsavedSquareUnderTheCursorIsNamed) {
    StepKeys steps;
    st.keys = &steps;
    Open();
    OtherEditor(square{2, 0, {}}, true);
    const std::string note = "(3 5): unsaved Tc in another editor (user ann)";
    steps.Then([&] { steps.idle->tick(); });
    for (int k = 0; k < 3; k++) steps.Ext(SCAN_RIGHT);
    for (int k = 0; k < 5; k++) steps.Ext(SCAN_DOWN);
    steps.Then([&] { EXPECT_EQ(Status(), note); });
    steps.Ext(SCAN_LEFT);
    steps.Then([&] {
        EXPECT_EQ(Status(), StatusOf("(0 0)", "", "(2,5)"));
        EXPECT_EQ(WhereX(st.screen), 22 + 9);
    });
    steps.Ext(SCAN_RIGHT);
    steps.Then([&] {
        EXPECT_EQ(Status(), note);
        // The same terrain here: the whole squares tell them apart.
        OtherEditorLeaves();
        OtherEditor(square{0, SCOUTED, {}}, true);
        steps.idle->tick();
        EXPECT_EQ(Status(), "(3 5): unsaved Ta,,* in another editor (user ann)");
        OtherEditorLeaves();
        steps.idle->tick();
        EXPECT_EQ(Status(), StatusOf("(0 0)", "", "(3,5)"));
    });
    steps.Ext(SCAN_F1);
    EXPECT_TRUE(EditMap(st));
}

// Another message on line 25 is not covered by the note.
TEST_F(OtherEditorsTest, TheNoteLeavesOtherMessagesStanding) {
    Open();
    OtherEditor(square{2, 0, {}}, true);
    st.curx = 3;
    st.cury = 5;
    ShowAlert(st, "Nothing to undo");
    FollowOtherEditors(st);
    EXPECT_EQ(Status(), "Nothing to undo");
    ClearAlert(st);
    ShowOtherEditorsNote(st);
    EXPECT_EQ(Status(), "(3 5): unsaved Tc in another editor (user ann)");
}

}  // namespace

}  // namespace vexmoor
