// A merge's conflicts in the editor: counted at the start, stepped to with
// Alt-J as find steps to its matches, resolved with Alt-A and Alt-D, and the
// conflicts file written again without them, removed with the last.
#include <sys/stat.h>
#include <unistd.h>

#include "conflicts.h"
#include "conflictsfile.h"
#include "editmap.h"
#include "map_fixture.h"
#include "mapview.h"

namespace vexmoor {

namespace {

class ConflictsTest : public MapFixture {
protected:
    static constexpr int XX = 40, YY = 30;
    struct Conflict {
        int x, y;
        square merged, theirs;
    };
    const Conflict conflicts[3] = {
        {30, 20, {6, 0, {}}, {7, 0, {}}},
        {2, 1, {1, 0, {}}, {2, 0, {}}},
        {5, 5, {4, SCOUTED, {900, 0, 0}}, {4, 0, {901, 0, 0}}},
    };
    std::string file;

    // The map as the merge left it, and its conflicts file, the squares in
    // the file's own order; `theirs_of` has its theirs line deleted by hand.
    void Merged(int theirs_of = -1) {
        MakeMap(XX, YY);
        file = ConflictsFileName(st.win.dbname);
        std::string text = "# vexmoor map 40 x 30, coordinates: Grid (x 0, y 0, down)\nx,y,...\n";
        for (int k = 0; k < 3; k++) {
            const Conflict& c = conflicts[k];
            PutFileSquare(c.x, c.y, c.merged, YY);
            const std::string shown = std::to_string(c.x) + "," + std::to_string(c.y);
            text += ConflictMark(ConflictSide::merged, c.x, c.y, c.merged, shown) + "\n" + shown + ",...\n";
            text += ConflictMark(ConflictSide::theirs, c.x, c.y, c.theirs, shown) + "\n";
            if (k != theirs_of) text += shown + ",...\n";
        }
        WriteFile(file, text);
    }
    bool FileThere() const { return access(file.c_str(), F_OK) == 0; }
};

TEST_F(ConflictsTest, TheStartSaysHowManyRemain) {
    MakeMap(XX, YY);
    ASSERT_TRUE(ShowMap(st, 0, 0));
    bool alert = true;
    EXPECT_EQ(ConflictsAtStart(st, &alert), "");  // no conflicts file
    EXPECT_FALSE(alert);
    Merged();
    EXPECT_EQ(ConflictsAtStart(st, &alert), "3 merge conflicts remain: Alt-J next, Alt-A ours, Alt-D theirs");
    EXPECT_FALSE(alert);
    Merged(0);  // one decided by hand: its merged line alone stays
    EXPECT_EQ(ConflictsAtStart(st, &alert), "2 merge conflicts remain: Alt-J next, Alt-A ours, Alt-D theirs");
    WriteFile(file, "x,y\n# merged 1 2 3\n");
    EXPECT_EQ(ConflictsAtStart(st, &alert), "'" + file + "' line 2: not a conflict mark");
    EXPECT_TRUE(alert);
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);  // nobody writes it: never waited for
    EXPECT_EQ(ConflictsAtStart(st, &alert), "Can't read '" + file + "': not a regular file");
    EXPECT_TRUE(alert);
}

// Alt-J goes from the cursor to each conflict in the map's order (both
// sides as whole squares), moving the
// window where it must and wrapping; Alt-D sets theirs as an edit, Alt-A
// keeps the merged square; the file loses each square taken and goes with
// the last, and the squares are written back as any edit.
TEST_F(ConflictsTest, AltJStepsAndAltOAltTResolve) {
    StepKeys steps;
    st.keys = &steps;
    Merged();
    ASSERT_TRUE(ShowMap(st, 0, 0));
    auto expect = [&](const std::string& status, int x, int y) {
        steps.Then([&st = st, this, status, x, y] {
            EXPECT_EQ(Status(), status);
            EXPECT_EQ(st.win.orgx + st.curx, x);
            EXPECT_EQ(st.win.orgy + st.cury, y);
        });
    };
    steps.Ext(SCAN_ALT_J);
    expect("Conflict 1 of 3 at (2 1): ours Tb; theirs Tc (Alt-A, Alt-D)", 2, 1);
    steps.Ext(SCAN_ALT_J);
    expect("Conflict 2 of 3 at (5 5): ours Te,,*,Oak; theirs Te,,,Ash (Alt-A, Alt-D)", 5, 5);
    steps.Ext(SCAN_ALT_J);
    expect("Conflict 3 of 3 at (30 20): ours Tg; theirs Th (Alt-A, Alt-D)", 30, 20);
    steps.Ext(SCAN_ALT_J);  // round to the first
    expect("Conflict 1 of 3 at (2 1): ours Tb; theirs Tc (Alt-A, Alt-D)", 2, 1);
    steps.Ext(SCAN_ALT_D);
    expect("(2 1): theirs taken; 2 merge conflicts remain", 2, 1);
    steps.Then([&] {
        EXPECT_EQ(Text(8 + 6, 6, 2), "Tc");
        EXPECT_TRUE(st.win.changed);
        EXPECT_EQ(FileSquare(2, 1), conflicts[1].merged);  // not yet written back
        std::vector<ConflictSquare> left;
        std::string error;
        ASSERT_TRUE(ReadConflictsFile(file, &left, &error)) << error;
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(left[0].x, 30);
        EXPECT_EQ(left[1].x, 5);
    });
    steps.Ext(SCAN_RIGHT);
    steps.Ext(SCAN_ALT_A);
    expect("No merge conflict on (3 1): Alt-J goes to the next", 3, 1);
    steps.Ext(SCAN_ALT_J);
    steps.Ext(SCAN_ALT_A);
    expect("(5 5): ours kept; 1 merge conflict remains", 5, 5);
    steps.Ext(SCAN_ALT_J);
    steps.Ext(SCAN_ALT_D);
    expect("(30 20): theirs taken; no conflict left, 'map.dat.conflicts.csv' removed", 30, 20);
    steps.Then([&] {
        EXPECT_FALSE(FileThere());
        EXPECT_EQ(FileSquare(2, 1), conflicts[1].theirs);  // written back when the window moved
    });
    steps.Ext(SCAN_ALT_J);
    expect("No merge conflict remains", 30, 20);
    steps.Ext(SCAN_F1);
    EXPECT_TRUE(EditMap(st));
    EXPECT_EQ(FileSquare(30, 20), conflicts[0].theirs);
    EXPECT_EQ(FileSquare(5, 5), conflicts[2].merged);
    EXPECT_EQ(FileSquare(2, 1), conflicts[1].theirs);
}

}  // namespace

}  // namespace vexmoor
