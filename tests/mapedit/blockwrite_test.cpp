#include "blockwrite.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "mapbytes.h"
#include "sidefiles.h"
#include "state_fixture.h"

namespace vexmoor {

namespace {

constexpr int XX = 40, YY = 30;

// Squares of every kind, one in three of terrain 5 already.
square Start(int x, int y) {
    square s = Varied(uint32_t(x * YY + y));
    if ((x + y) % 3 == 0) s.ter = 5;
    return s;
}

class BlockWriteTest : public StateFolderTest {
protected:
    void SetUp() override {
        StateFolderTest::SetUp();
        map = MapBytes(XX, YY, Start);
        WriteFile(maps / "vxmap.dat", map);
        history = Open();
    }

    std::unique_ptr<History> Open() {
        auto h = std::make_unique<History>();
        std::string error;
        EXPECT_TRUE(OpenHistory(maps / "vxmap.dat", *h, &error)) << error;
        return h;
    }

    // The editor's window at (wx, wy) holding what the file holds.
    MapTarget Target(int wx = 10, int wy = 10) const {
        MapTarget t;
        t.db = maps / "vxmap.dat";
        t.XX = XX;
        t.YY = YY;
        t.window = Area{wx, wy, 13, 6};
        for (int x = wx; x < wx + 13; x++)
            for (int y = wy; y < wy + 6; y++) t.held.push_back(SquareAt(map, x, y));
        return t;
    }

    std::string Now() const { return ReadFile(maps / "vxmap.dat"); }

    std::string map;
    std::unique_ptr<History> history;
};

// Squares outside the window are written on the file, only those that
// change and only in their own field; the window's come back for the caller,
// from the values it holds; no record is left.
TEST_F(BlockWriteTest, AFillWritesBeyondTheWindowAndHandsTheWindowBack) {
    MapTarget t = Target();
    t.held[0].ter = 2;  // an unsaved edit of (10, 10)
    const BlockOp op{BlockOpKind::fill_terrain, {5, 5, 30, 20}, 5};
    BlockResult r;
    std::string error;
    ASSERT_TRUE(RunBlockOp(t, op, *history, &r, &error)) << error;
    const std::string now = Now();
    int64_t changed = 0;
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++) {
            const square was = SquareAt(map, x, y), is = SquareAt(now, x, y);
            const bool in_block = InArea(op.block, x, y), in_window = InArea(t.window, x, y);
            square want = was;
            if (in_block && !in_window) want.ter = 5;
            EXPECT_TRUE(is == want) << x << " " << y;
            if (in_block && (in_window ? (x == 10 && y == 10) || was.ter != 5 : was.ter != 5)) changed++;
        }
    EXPECT_EQ(r.changed, changed);
    ASSERT_FALSE(r.window.empty());
    EXPECT_EQ(r.window[0].x, 10);
    EXPECT_EQ(r.window[0].y, 10);
    EXPECT_EQ(r.window[0].before.ter, 2);
    for (const SquareChange& c : r.window) {
        EXPECT_TRUE(InArea(t.window, c.x, c.y));
        EXPECT_EQ(c.after.ter, 5);
    }
    EXPECT_TRUE(RecordsIn(maps.path).empty());
    StepInfo s;
    ASSERT_TRUE(StepToUndo(*history, &s, &error));
    EXPECT_EQ(s.changes, changed);
    EXPECT_EQ(s.kind, uint8_t(BlockOpKind::fill_terrain));
}

// An undo meets squares another program changed since: one whose terrain
// it changed is left and named, one whose items it changed gets its terrain
// back and keeps those items; the rest of the step is undone. A redo does
// the same the other way.
TEST_F(BlockWriteTest, UndoLeavesWhatAnotherProgramChangedSince) {
    const MapTarget t = Target();
    BlockResult r;
    std::string error;
    ASSERT_TRUE(RunBlockOp(t, BlockOp{BlockOpKind::fill_terrain, {0, 0, XX, YY}, 5}, *history, &r, &error)) << error;
    std::string later = Now();
    square theirs = SquareAt(later, 30, 2);
    theirs.ter = 7;
    PutSquare(later, 30, 2, theirs);
    square items = SquareAt(later, 1, 28);
    items.item[0] = 444;
    PutSquare(later, 1, 28, items);
    WriteFile(maps / "vxmap.dat", later);

    history.reset();  // the editor that filled has ended
    auto next = Open();
    UndoResult u;
    ASSERT_TRUE(UndoStep(t, *next, &u, &error)) << error;
    EXPECT_EQ(u.others, 1);
    EXPECT_EQ(u.other_x, 30);
    EXPECT_EQ(u.other_y, 2);
    const std::string undone = Now();
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++) {
            square want = InArea(t.window, x, y) ? SquareAt(later, x, y) : SquareAt(map, x, y);
            if (x == 30 && y == 2) want = theirs;
            if (x == 1 && y == 28) want.item[0] = 444;
            EXPECT_TRUE(SquareAt(undone, x, y) == want) << x << " " << y;
        }
    EXPECT_EQ(u.restored, r.changed - int64_t(r.window.size()) - 1);
    EXPECT_EQ(u.window.size(), r.window.size());  // the window's are the caller's to judge
    EXPECT_EQ(JudgeSquare(SquareAt(map, 10, 10), u.window[0].before, u.window[0].after, TERRAIN_FIELD),
              Verdict::already);

    UndoResult again;
    ASSERT_TRUE(RedoStep(t, *next, &again, &error)) << error;
    EXPECT_EQ(again.others, 1);
    EXPECT_EQ(SquareAt(Now(), 30, 2).ter, 7);
    EXPECT_EQ(SquareAt(Now(), 1, 28).item[0], 444);
    EXPECT_EQ(SquareAt(Now(), 1, 28).ter, 5);
    EXPECT_TRUE(RecordsIn(maps.path).empty());
}

// A write stopped by a full disk half-way leaves its record, which every
// program names, and its step: undoing it, or doing it again, finishes it.
TEST_F(BlockWriteTest, AStoppedWriteIsFinishedByUndoOrByDoingItAgain) {
    constexpr int SIDE = 600;  // half of it written when the disk fills
    const std::string start = MapBytes(SIDE, SIDE, [](int x, int y) { return Varied(uint32_t(x * SIDE + y)); });
    const std::string filled = MapBytes(SIDE, SIDE, [](int x, int y) {
        square s = Varied(uint32_t(x * SIDE + y));
        if (x >= 13 || y >= 6) s.ter = 9;
        return s;
    });
    for (bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "again");
        WriteFile(maps / "big.dat", start);
        MapTarget t;
        t.db = maps / "big.dat";
        t.XX = t.YY = SIDE;
        t.window = Area{0, 0, 13, 6};
        t.held.assign(13 * 6, square{});
        const BlockOp op{BlockOpKind::fill_terrain, {0, 0, SIDE, SIDE}, 9};
        std::string error;
        {
            auto h = std::make_unique<History>();
            ASSERT_TRUE(OpenHistory(t.db, *h, &error)) << error;
            BlockResult r;
            FileSizeLimit limit(start.size() / 2);
            ASSERT_FALSE(RunBlockOp(t, op, *h, &r, &error));
            EXPECT_EQ(error.rfind("Can't write '" + t.db + "'", 0), 0u) << error;
        }
        const std::string half = ReadFile(t.db);
        EXPECT_NE(FirstDifference(half, start), -1);
        EXPECT_NE(FirstDifference(half, filled), -1);
        EXPECT_EQ(UnfinishedMergeLine(t.db), "'" + t.db +
                                                 "' holds an unfinished block operation (orvane fill 0 0 600 600 "
                                                 "terrain 9): undo it in orvane or do it again to finish it");
        auto next = std::make_unique<History>();
        ASSERT_TRUE(OpenHistory(t.db, *next, &error)) << error;
        if (undo) {
            UndoResult u;
            ASSERT_TRUE(UndoStep(t, *next, &u, &error)) << error;
            EXPECT_EQ(u.others, 0);
            EXPECT_EQ(FirstDifference(ReadFile(t.db), start), -1);
        } else {
            BlockResult r;
            ASSERT_TRUE(RunBlockOp(t, op, *next, &r, &error)) << error;
            EXPECT_EQ(FirstDifference(ReadFile(t.db), filled), -1);
        }
        EXPECT_EQ(UnfinishedMergeLine(t.db), "");
        EXPECT_TRUE(RecordsIn(maps.path).empty());
    }
}

// The same when the writer is killed: the next editor undoes what it wrote.
TEST_F(BlockWriteTest, AKilledWriteIsUndoneByTheNextEditor) {
    constexpr int W = 4096, H = 512;  // four parts of the pass
    const std::string start = MapBytes(W, H, [](int x, int y) { return square{uint8_t(1 + (x + y) % 3), 0, {}}; });
    WriteFile(maps / "big.dat", start);
    const RunResult killed = RunCommandIn(maps.path, STOPPED_FILL, {maps / "big.dat", "9", "4"});
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    const std::string half = ReadFile(maps / "big.dat");
    EXPECT_EQ(SquareAt(half, 20, 0).ter, 9);                                     // the first part was written
    EXPECT_TRUE(SquareAt(half, W - 1, H - 1) == SquareAt(start, W - 1, H - 1));  // the last was not
    EXPECT_NE(UnfinishedMergeLine(maps / "big.dat").find("unfinished block operation (orvane fill 0 0 4096 512"),
              std::string::npos);
    MapTarget t;
    t.db = maps / "big.dat";
    t.XX = W;
    t.YY = H;
    auto next = std::make_unique<History>();
    std::string error;
    ASSERT_TRUE(OpenHistory(t.db, *next, &error)) << error;
    UndoResult u;
    ASSERT_TRUE(UndoStep(t, *next, &u, &error)) << error;
    EXPECT_GT(u.restored, 0);
    EXPECT_FALSE(u.step.ended);
    EXPECT_EQ(FirstDifference(ReadFile(t.db), start), -1);
    EXPECT_EQ(UnfinishedMergeLine(t.db), "");
}

// A flood spreads over the file and the window alike, through the terrain
// the caller holds, and stops at other terrains and at the map's edge.
TEST_F(BlockWriteTest, AFloodStopsAtOtherTerrainsAndTheEdge) {
    // Sea (9) everywhere; a wall of rock (1) down column 20 but for row 29,
    // the map's last; the window holds a rock the file does not have.
    map = MapBytes(XX, YY, [](int x, int y) { return square{uint8_t(x == 20 && y < YY - 1 ? 1 : 9), 0, {}}; });
    WriteFile(maps / "vxmap.dat", map);
    MapTarget t = Target(0, 0);
    t.held[size_t(5 * 6 + 2)].ter = 1;  // (5, 2)
    BlockResult r;
    std::string error;
    ASSERT_TRUE(RunBlockOp(t, BlockOp{BlockOpKind::flood, {0, 0, 0, 0}, 3}, *history, &r, &error)) << error;
    EXPECT_EQ(r.changed, XX * YY - (YY - 1) - 1);  // the sea joins round the wall's foot
    const std::string now = Now();
    EXPECT_EQ(SquareAt(now, 39, 0).ter, 3);
    EXPECT_EQ(SquareAt(now, 20, 29).ter, 3);
    EXPECT_EQ(SquareAt(now, 20, 28).ter, 1);
    EXPECT_EQ(SquareAt(now, 5, 2).ter, 9);  // the window's squares are the caller's
    EXPECT_EQ(r.window.size(), size_t(13 * 6 - 1));

    // Cut off by the wall all the way down, the far side stays sea.
    PutSquare(map, 20, YY - 1, square{1, 0, {}});
    WriteFile(maps / "vxmap.dat", map);
    ASSERT_TRUE(RunBlockOp(t, BlockOp{BlockOpKind::flood, {0, 0, 0, 0}, 3}, *history, &r, &error)) << error;
    EXPECT_EQ(r.changed, 20 * YY - 1);
    EXPECT_EQ(SquareAt(Now(), 21, 0).ter, 9);
    EXPECT_EQ(SquareAt(Now(), 19, 29).ter, 3);
}

// A merged paste limited to the items joins them and leaves the rest, even
// where the square has no terrain of its own.
TEST_F(BlockWriteTest, AMergedPasteLimitedToItemsJoinsOnlyThem) {
    map = MapBytes(XX, YY, [](int x, int) { return square{0, 0, {int16_t(x == 30 ? 5 : 0), 0, 0}}; });
    WriteFile(maps / "vxmap.dat", map);
    const PasteBuffer b{2, 1, {square{4, 2 | SCOUTED, {5, 7, 0}}, square{4, 2, {9, 0, 0}}}};
    BlockResult r;
    std::string error;
    ASSERT_TRUE(RunBlockOp(Target(), BlockOp{BlockOpKind::merge_paste, {30, 3, 0, 0}, 0, 0, ITEMS_FIELD, &b}, *history,
                           &r, &error))
        << error;
    EXPECT_EQ(r.changed, 2);
    EXPECT_TRUE((SquareAt(Now(), 30, 3) == square{0, 0, {5, 7, 0}}));
    EXPECT_TRUE((SquareAt(Now(), 31, 3) == square{0, 0, {9, 0, 0}}));
}

}  // namespace

}  // namespace vexmoor
