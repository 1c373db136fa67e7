// The editor beside other programs that write its map: the key wait's look
// at the file, the notes that name squares, and the cursor under a note.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "editmap.h"
#include "map_fixture.h"
#include "maplock.h"
#include "mapview.h"
#include "overview.h"

namespace vexmoor {

namespace {

constexpr char BUSY[] = "Another program is changing the map: these squares may change";

class FollowTest : public MapFixture {
protected:
    static constexpr int XX = 40, YY = 30;

    void Open(int x0, int y0) {
        MakeMap(XX, YY);
        ASSERT_TRUE(ShowMap(st, x0, y0));
        MarkCursor(st, st.curx, st.cury, true);
    }
    // Another program's change of square (x, y).
    void Theirs(int x, int y, const square& s) { PutFileSquare(x, y, s, YY); }
    // The file's last change long past, as on a map nobody is writing.
    void Age() {
        timespec past[2];
        clock_gettime(CLOCK_REALTIME, &past[0]);
        past[0].tv_sec -= 60;
        past[1] = past[0];
        ASSERT_EQ(utimensat(AT_FDCWD, st.win.dbname.c_str(), past, 0), 0);
    }
    bool SameScreen(const Screen& a) const {
        return std::memcmp(a.cells, st.screen.cells, sizeof a.cells) == 0 && a.col == st.screen.col &&
               a.line == st.screen.line;
    }
};

// Squares the user has not edited take the other program's value and are
// drawn; an edited one keeps the user's value, and line 25 names it in the
// active system; nothing is written by looking.
TEST_F(FollowTest, ChangedSquaresAreShownAndEditsKept) {
    DefineSystem(0, 1, 2, -1, "Grid");
    ActivateSystem(st.xy, 0);
    Open(2, 1);
    st.curx = 1;
    st.cury = 0;
    MarkCursor(st, 1, 0, true);
    const square mine{3, 0, {}}, theirs{6, 1, {42, 0, 0}};
    st.win.mapwin[3][2] = mine;  // square (5, 3)
    st.win.mapwin[5][4] = mine;  // square (7, 5)
    st.win.changed = true;
    ShowSquare(st, 3, 2);
    ShowSquare(st, 5, 4);
    Theirs(2, 1, theirs);    // not edited: shown
    Theirs(3, 1, theirs);    // the cursor square: shown, still marked
    Theirs(5, 3, theirs);    // edited: the user's stays
    Theirs(7, 5, mine);      // edited alike: nothing to say
    Theirs(30, 20, theirs);  // outside the window
    const std::string file = ReadFile(st.win.dbname);

    FollowOtherPrograms(st);
    EXPECT_EQ(Text(2, 2, 5), "Tg42 ");  // cell (0, 0)
    EXPECT_EQ(Text(8, 3, 2), "B1");     // cell (1, 0), under the cursor
    EXPECT_EQ(CellBg(At(8, 2)), CYAN);
    EXPECT_EQ(Text(20, 10, 5), "Td   ");  // cell (3, 2): the user's
    EXPECT_EQ(Text(32, 18, 5), "Td   ");  // cell (5, 4)
    EXPECT_EQ(Status(), "(4 -1) was also changed by another program to Tg; your Td stays");
    EXPECT_EQ(ReadFile(st.win.dbname), file);
    EXPECT_TRUE(st.win.changed);

    // The write-back writes the user's squares and says whose it replaced.
    ClearAlert(st);
    ASSERT_TRUE(ShowMap(st, 2, 1));
    EXPECT_EQ(Status(), "Saved; your values replaced another program's on (4 -1)");
    EXPECT_EQ(FileSquare(5, 3).ter, 3);
    EXPECT_EQ(FileSquare(2, 1).ter, 6);
    EXPECT_EQ(FileSquare(30, 20).ter, 6);
}

// A square this editor saved and another program then wrote is named with
// both values, once; a second change of it is no longer this editor's, nor
// is a saved square the window has left.
TEST_F(FollowTest, ASavedSquareReplacedIsNamedWithBothValues) {
    Open(0, 0);
    const square mine{3, 0, {}}, items{3, 0, {42, 0, 0}}, theirs{6, 0, {}};
    SetSquare(st, 1, 3, mine);
    SetSquare(st, 2, 3, mine);
    ASSERT_TRUE(WriteBack(st));
    FollowOtherPrograms(st);
    EXPECT_FALSE(st.alert);  // its own write is no news

    Theirs(1, 3, theirs);
    FollowOtherPrograms(st);
    EXPECT_EQ(Status(), "(1 3): your saved Td was replaced by another program's Tg");
    EXPECT_EQ(Text(8, 14, 2), "Tg");
    ClearAlert(st);
    Theirs(1, 3, mine);  // back as it was saved, but by the other program
    FollowOtherPrograms(st);
    EXPECT_FALSE(st.alert);

    Theirs(2, 3, items);  // the same terrain: the whole squares
    FollowOtherPrograms(st);
    EXPECT_EQ(Status(), "(2 3): your saved Td was replaced by another program's Td,,,42");
    ClearAlert(st);

    SetSquare(st, 4, 0, mine);
    ASSERT_TRUE(ShowMap(st, 12, 0));  // written back, then out of the window
    ASSERT_TRUE(ShowMap(st, 0, 0));
    Theirs(4, 0, theirs);
    FollowOtherPrograms(st);
    EXPECT_FALSE(st.alert);
    EXPECT_EQ(Text(26, 2, 2), "Tg");
}

// With nobody else writing, a look changes nothing on the screen or on the
// disk, and once the file has been still for a while a stat is all it does.
TEST_F(FollowTest, NobodyWritingChangesNothing) {
    Open(0, 0);
    st.win.mapwin[4][4].ter = 2;  // an edit not yet written
    st.win.changed = true;
    ShowSquare(st, 4, 4);
    MarkCursor(st, 0, 0, true);
    Age();
    struct stat before;
    ASSERT_EQ(stat(st.win.dbname.c_str(), &before), 0);
    const std::string file = ReadFile(st.win.dbname);
    const Screen screen = st.screen;

    EXPECT_TRUE(LookAtMap(st.win).looked);  // the stamp of the window read was too fresh to trust
    EXPECT_FALSE(LookAtMap(st.win).looked);
    FollowOtherPrograms(st);
    EXPECT_TRUE(SameScreen(screen));
    EXPECT_FALSE(st.alert);
    EXPECT_EQ(ReadFile(st.win.dbname), file);
    struct stat after;
    ASSERT_EQ(stat(st.win.dbname.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(st.win.mapwin[4][4].ter, 2);

    // The editor's own write-back is not taken for another program's change.
    ASSERT_TRUE(WriteBack(st));
    const Screen written = st.screen;
    FollowOtherPrograms(st);
    EXPECT_TRUE(SameScreen(written));
    EXPECT_FALSE(st.alert);
}

// A writer that holds the map keeps no key waiting: the look gives up at
// once and takes the change at the first look after the writer is done.
TEST_F(FollowTest, ABusyWriterIsFollowedOnceItIsDone) {
    Open(0, 0);
    int writer = open(st.win.dbname.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(TryLockMap(writer, MapLock::exclusive));
    Theirs(2, 2, square{7, 0, {}});
    auto t0 = std::chrono::steady_clock::now();
    FollowOtherPrograms(st);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(Text(14, 10, 2), "Ta");
    close(writer);
    FollowOtherPrograms(st);
    EXPECT_EQ(Text(14, 10, 2), "Th");
    EXPECT_FALSE(st.alert);
}

// A window read that went ahead without the lock says so, and the window is
// read again once the writer has let go.
TEST_F(FollowTest, AnUnlockedReadIsNamedAndReadAgain) {
    MakeMap(XX, YY);
    int writer = open(st.win.dbname.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(TryLockMap(writer, MapLock::exclusive));
    ASSERT_TRUE(ShowMap(st, 0, 0));
    MarkCursor(st, 0, 0, true);
    EXPECT_FALSE(st.win.stamp.sure);  // so the next look reads the window again
    EXPECT_EQ(Status(), BUSY);
    Theirs(12, 5, square{4, 0, {}});  // the writer's last square
    close(writer);
    FollowOtherPrograms(st);
    EXPECT_EQ(Text(74, 22, 2), "Te");

    // Read under the lock, the same move says nothing.
    ClearAlert(st);
    ASSERT_TRUE(ShowMap(st, 0, 0));
    EXPECT_FALSE(st.alert);
}

// The overview, where the terminal has room, follows squares another
// program changed anywhere on the map.
TEST_F(FollowTest, TheOverviewFollowsTheWholeMap) {
    keys.size = TermSize{130, 40};
    Open(0, 0);
    UpdateOverview(st);
    ASSERT_TRUE(keys.panel);
    auto reds = [&] {
        int n = 0;
        for (const Cell& c : keys.panel->cells) n += c.ch == 219 && CellFg(c) == TerrainColor(6);
        return n;
    };
    EXPECT_EQ(reds(), 0);
    for (int x : {34, 35})
        for (int y : {24, 25}) Theirs(x, y, square{6, 0, {}});
    FollowOtherPrograms(st);
    EXPECT_GT(reds(), 0);
}

// Up to three replaced squares are named, in the active system, then how
// many more (fewer named where three would not fit the line); the cursor
// under the note stands where the coordinates end.
TEST_F(FollowTest, TheWriteBackNoteNamesTheSquares) {
    struct Case {
        int squares, zerox;
        std::string note;
    } cases[] = {
        {1, 1, "Saved; your values replaced another program's on (-1 0)"},
        {2, 1, "Saved; your values replaced another program's on (-1 0), (0 0)"},
        {3, 1, "Saved; your values replaced another program's on (-1 0), (0 0), (1 0)"},
        {5, 1, "Saved; your values replaced another program's on (-1 0), (0 0), (1 0) and 2 more"},
        {4, 10, "Saved; your values replaced another program's on (-10 0), (-9 0) and 2 more"},
    };
    Open(0, 0);
    for (const Case& c : cases) {
        DefineSystem(0, c.zerox, 0, 1, "Far");
        ActivateSystem(st.xy, 0);
        for (int i = 0; i < c.squares; i++) {  // values of their own in each case
            st.win.mapwin[i][0].ter = uint8_t(c.squares);
            Theirs(i, 0, square{uint8_t(5 + c.squares), 0, {}});
        }
        st.win.changed = true;
        ClearAlert(st);
        ASSERT_TRUE(ShowMap(st, 0, 0));
        MarkCursor(st, 2, 3, true);
        EXPECT_EQ(Status(), c.note);
        const std::string coordinates = "(" + std::to_string(2 - c.zerox) + ",3)    ";
        EXPECT_EQ(WhereX(st.screen), 22 + int(coordinates.size()));
        EXPECT_EQ(WhereY(st.screen), 25);
        for (int i = 0; i < c.squares; i++) EXPECT_EQ(FileSquare(i, 0).ter, c.squares);
    }
}

// In the key loop: the wait for a key carries the look, which draws what
// another program wrote; after a key's note the cursor is where the Parts'
// coordinates leave it, as without the note.
TEST_F(FollowTest, TheKeyWaitLooksAndTheCursorStaysAfterTheCoordinates) {
    StepKeys steps;
    st.keys = &steps;
    Open(0, 0);
    steps.Then([&] {
        ASSERT_TRUE(steps.idle);
        Theirs(1, 1, square{5, 0, {}});
        steps.idle->tick();
        EXPECT_EQ(Text(8, 6, 2), "Tf");
        EXPECT_EQ(Status(), StatusOf("(0 0)", "", "(0,0)"));
        EXPECT_EQ(WhereX(st.screen), 31);
        EXPECT_EQ(WhereY(st.screen), 25);
    });
    steps.Ext(SCAN_ALT_U);  // "Nothing to undo"
    steps.Then([&] {
        EXPECT_EQ(Status(), "Nothing to undo");
        EXPECT_EQ(WhereX(st.screen), 31);
        EXPECT_EQ(WhereY(st.screen), 25);
    });
    steps.Ext(SCAN_F1);
    EXPECT_TRUE(EditMap(st));
    EXPECT_FALSE(steps.idle);
    EXPECT_EQ(FileSquare(1, 1).ter, 5);
}

}  // namespace

}  // namespace vexmoor
