#include "undohistory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "mapbytes.h"
#include "state_fixture.h"

namespace vexmoor {

namespace {

class HistoryTest : public StateFolderTest {
protected:
    // A session of the history of maps/vxmap.dat.
    std::unique_ptr<History> Session() {
        auto h = std::make_unique<History>();
        std::string error;
        EXPECT_TRUE(OpenHistory(maps / "vxmap.dat", *h, &error)) << error;
        return h;
    }
    void SetUp() override {
        StateFolderTest::SetUp();
        WriteFile(maps / "vxmap.dat", EmptyMap(20, 20));
    }

    // A step of one square changed from empty to terrain `ter`.
    static void Edit(History& h, int x, int y, uint8_t ter) {
        std::string error;
        ASSERT_TRUE(RecordChanges(h, SQUARE_EDIT, ALL_FIELDS, {SquareChange{x, y, {}, {ter, 0, {}}}}, &error)) << error;
    }

    static StepInfo ToUndo(History& h) {
        StepInfo s;
        std::string error;
        EXPECT_TRUE(StepToUndo(h, &s, &error)) << error;
        return s;
    }

    static std::vector<SquareChange> ChangesOf(const History& h, const StepInfo& s) {
        std::vector<SquareChange> out;
        std::string error;
        EXPECT_TRUE(ForEachChunk(
            h, s,
            [&](const StepChunk& c) {
                size_t n = 0;
                for (int64_t k = 0; k < SquaresIn(c.area); k++)
                    if (c.changed.Has(k)) {
                        out.push_back({c.area.x + int(k / c.area.height), c.area.y + int(k % c.area.height),
                                       c.before[n], c.after[n]});
                        n++;
                    }
                return true;
            },
            &error))
            << error;
        return out;
    }
};

// The next session on the map undoes what the last one did, newest first.
TEST_F(HistoryTest, TheNextSessionUndoesWhatTheLastDid) {
    {
        auto first = Session();
        Edit(*first, 7, 0, 3);
        Edit(*first, 2, 5, 4);
    }
    auto next = Session();
    StepInfo s = ToUndo(*next);
    EXPECT_EQ(s.changes, 1);
    EXPECT_EQ(s.first_x, 2);
    EXPECT_EQ(s.first_y, 5);
    EXPECT_TRUE(s.ended);
    const std::vector<SquareChange> changes = ChangesOf(*next, s);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE((changes[0].after == square{4, 0, {}}));
    std::string error;
    ASSERT_TRUE(MarkStep(*next, s.id, false, &error)) << error;
    EXPECT_EQ(ToUndo(*next).first_x, 7);
}

// A running session's steps are its own; once it ends, they are anyone's.
TEST_F(HistoryTest, ARunningSessionsStepsAreLeftToIt) {
    auto a = Session();
    auto b = Session();
    Edit(*a, 1, 1, 3);
    Edit(*b, 2, 2, 3);
    EXPECT_EQ(ToUndo(*a).first_x, 1);
    EXPECT_EQ(ToUndo(*b).first_x, 2);
    EXPECT_TRUE(SessionRunning(*a, b->session));
    b.reset();
    EXPECT_EQ(ToUndo(*a).first_x, 2);
}

// Undone steps come back with redo, the last undone first, until the
// session makes a step of its own.
TEST_F(HistoryTest, RedoFollowsUndoUntilANewStep) {
    auto h = Session();
    Edit(*h, 1, 0, 3);
    Edit(*h, 2, 0, 3);
    std::string error;
    for (int k = 0; k < 2; k++) ASSERT_TRUE(MarkStep(*h, ToUndo(*h).id, false, &error)) << error;
    EXPECT_EQ(ToUndo(*h).id, 0u);
    StepInfo redo;
    ASSERT_TRUE(StepToRedo(*h, &redo, &error));
    EXPECT_EQ(redo.first_x, 1);
    ASSERT_TRUE(MarkStep(*h, redo.id, true, &error));
    ASSERT_TRUE(StepToRedo(*h, &redo, &error));
    EXPECT_EQ(redo.first_x, 2);
    Edit(*h, 3, 0, 3);
    ASSERT_TRUE(StepToRedo(*h, &redo, &error));
    EXPECT_EQ(redo.id, 0u);
    EXPECT_EQ(ToUndo(*h).first_x, 3);
}

// A record cut short at the end (in the middle of the last step's chunk),
// or bytes that make none, are left out and cut off; what was whole before
// them stays, and new steps follow.
TEST_F(HistoryTest, ATornTailIsIgnored) {
    std::string path;
    {
        auto h = Session();
        Edit(*h, 1, 0, 3);
        Edit(*h, 2, 0, 3);
        path = h->path;
    }
    const std::string whole = ReadFile(path);
    const size_t end_record = 9 + 8 + 8 + 4 + 4;  // its frame, step, changes and first square
    for (const std::string& torn :
         {whole.substr(0, whole.size() - end_record - 5), whole + std::string("\x30\0\0\0\x02xyz", 8)}) {
        const int last = torn.size() < whole.size() ? 1 : 2;  // the square of the last whole step
        WriteFile(path, torn);
        {
            auto h = Session();
            EXPECT_EQ(ToUndo(*h).first_x, last);
            Edit(*h, 9, 9, 5);
        }
        auto h = Session();
        const StepInfo s = ToUndo(*h);
        EXPECT_EQ(s.first_x, 9);
        std::string error;
        ASSERT_TRUE(MarkStep(*h, s.id, false, &error)) << error;
        EXPECT_EQ(ToUndo(*h).first_x, last);
        WriteFile(path, whole);
    }
}

// The values of a chunk come back as they went in, field by field, whether
// they are all the same or each its own.
TEST_F(HistoryTest, ChunksComeBackAsRecorded) {
    auto h = Session();
    StepChunk c;
    c.area = Area{3, 4, 3, 2};
    c.fields = TERRAIN_FIELD | SCOUTED_FIELD | ITEMS_FIELD;
    c.changed = SquareBits(6);
    for (int64_t k : {0, 3, 5}) {
        c.changed.Set(k);
        c.before.push_back(square{uint8_t(k), SCOUTED, {int16_t(k), -2, 2000}});
        c.after.push_back(square{9, 0, {int16_t(100 + k), 0, 0}});
    }
    uint64_t id = 0;
    std::string error;
    ASSERT_TRUE(
        BeginStep(*h, uint8_t(BlockOpKind::fill_terrain), c.fields, "fill 3 4 3 2 terrain 9", false, &id, &error));
    ASSERT_TRUE(AppendChunks(*h, id, ChunkRecord(id, c), &error)) << error;
    ASSERT_TRUE(EndStep(*h, id, 3, &error)) << error;
    h.reset();
    auto next = Session();
    const StepInfo s = ToUndo(*next);
    EXPECT_EQ(s.id, id);
    std::string text;
    ASSERT_TRUE(StepText(*next, s, &text, &error));
    EXPECT_EQ(text, "fill 3 4 3 2 terrain 9");
    const std::vector<SquareChange> got = ChangesOf(*next, s);
    ASSERT_EQ(got.size(), 3u);
    const int xs[] = {3, 4, 5}, ys[] = {4, 5, 5};
    for (size_t n = 0; n < 3; n++) {
        EXPECT_EQ(got[n].x, xs[n]);
        EXPECT_EQ(got[n].y, ys[n]);
        EXPECT_TRUE(SameFields(got[n].before, c.before[n], c.fields)) << n;
        EXPECT_TRUE(SameFields(got[n].after, c.after[n], c.fields)) << n;
    }
}

// The history keeps at least the last KEPT_CHANGES square changes and drops
// the steps before them; the file is written again, so it stays bounded,
// and step numbers go on from where they were.
TEST_F(HistoryTest, OldStepsAreDroppedAndTheFileStaysBounded) {
    constexpr int STEPS = 40, SIDE = 100;  // 10,000 changes a step
    uint64_t last = 0;
    std::string path;
    int64_t largest = 0;
    {
        auto h = Session();
        path = h->path;
        for (int k = 0; k < STEPS; k++) {
            std::vector<SquareChange> changes;
            for (int x = 0; x < SIDE; x++)
                for (int y = 0; y < SIDE; y++)
                    changes.push_back({x, y, Varied(uint32_t(k * 10000 + x * SIDE + y)), Varied(uint32_t(y))});
            std::string error;
            ASSERT_TRUE(RecordChanges(*h, SQUARE_EDIT, ALL_FIELDS, changes, &error)) << error;
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            largest = std::max<int64_t>(largest, st.st_size);
        }
        last = h->steps.back().id;
    }
    auto h = Session();
    int64_t kept = 0, live = 0;
    for (const StepInfo& s : h->steps) kept += s.changes, live += s.bytes;
    EXPECT_GE(kept, KEPT_CHANGES);
    EXPECT_LT(kept, KEPT_CHANGES + SIDE * SIDE);
    EXPECT_EQ(h->steps.back().id, last);
    // Far below the 40 steps, which are never all in the file at once.
    EXPECT_LE(largest, 2 * live + (int64_t(1) << 20) + h->steps.back().bytes);
    EXPECT_EQ(ChangesOf(*h, h->steps.front()).size(), size_t(SIDE * SIDE));
    Edit(*h, 0, 0, 1);
    EXPECT_GT(h->steps.back().id, last);
}

}  // namespace

}  // namespace vexmoor
