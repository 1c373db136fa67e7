// orvane in tmux beside other programs on the same map: another editor,
// mergeblk, a program that holds the file, a merge left unfinished.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "journalfile.h"
#include "mapbytes.h"
#include "mapfile.h"
#include "maplock.h"
#include "run_program.h"
#include "tmux.h"

namespace vexmoor {

namespace {

constexpr int XX = 40, YY = 20;
constexpr int MEADOW = 2, FOREST = 5, SWAMP = 10;  // quick keys m, f and s of the shipped terrain.dat

std::string Map(const square& every) {
    return MapBytes(XX, YY, [&every](int, int) { return every; });
}

class SharedMap : public ::testing::Test {
protected:
    std::string dir = MakeTempDir();
    std::vector<std::unique_ptr<TmuxSession>> editors;

    void SetUp() override {
        for (const char* f : {"terrain.dat", "plants.dat", "vxmoor.mnu"})
            WriteFile(dir + "/" + f, ReadFile(SourcePath(std::string("data/") + f)));
        WriteFile(dir + "/setup.txt", "PRTR: HP\nXY: 0 0 DOWN Grid\n");
        WriteFile(dir + "/vxmap.dat", Map(square{}));
    }
    void TearDown() override {
        editors.clear();
        RemoveTree(dir);
    }

    // An editor on vxmap.dat, its font question answered, at its map screen.
    TmuxSession& OpenEditor(const TmuxOptions& options = {}, const std::string& first = "(0 0)        Grid    (0,0)") {
        std::string status = ".status" + std::to_string(editors.size());
        editors.push_back(
            std::make_unique<TmuxSession>(dir, ShellQuote(BinPath("orvane")) + "; echo $? > " + status, options));
        TmuxSession& t = *editors.back();
        EXPECT_TRUE(WaitForStatus(t, first)) << TmuxText(t);
        return t;
    }
    bool WaitForStatus(TmuxSession& t, const std::string& status) {
        return TmuxWaitUntil(
            t, [&] { return StatusLine(t) == status; }, "(y/n)", "n");
    }
    static std::string StatusLine(TmuxSession& t) {
        std::string text = TmuxText(t);
        size_t last = text.find_last_not_of('\n');
        size_t start = text.rfind('\n', last);
        start = start == std::string::npos ? 0 : start + 1;
        return text.substr(start, last - start + 1);
    }
    // F1 and the exit status of editor k.
    int Leave(size_t k) {
        TmuxSendKeys(*editors[k], {"F1"});
        std::string file = dir + "/.status" + std::to_string(k), text;
        bool left = TmuxWaitUntil(*editors[k], [&] { return (text = ReadFile(file)).find('\n') != std::string::npos; });
        return left ? std::stoi(text) : -1;
    }
};

// Two editors edit different squares of one window: both squares are kept.
TEST_F(SharedMap, TwoEditorsKeepEachOthersSquares) {
    TmuxSession& a = OpenEditor();
    TmuxSession& b = OpenEditor();
    TmuxSendText(a, "f");
    TmuxSendKeys(b, {"Right"});
    TmuxSendText(b, "m");
    ASSERT_TRUE(TmuxWaitFor(b, "Me")) << TmuxText(b);
    ASSERT_TRUE(TmuxWaitFor(a, "Fo")) << TmuxText(a);
    EXPECT_EQ(Leave(0), 0);
    EXPECT_EQ(Leave(1), 0);
    std::string data = ReadFile(dir + "/vxmap.dat");
    EXPECT_EQ(SquareAt(data, 0, 0).ter, FOREST);
    EXPECT_EQ(SquareAt(data, 1, 0).ter, MEADOW);
}

// mergeblk writes the editor's whole window while the user edits one of its
// squares: the merged squares survive the write-back, the user's square is
// the user's, and line 25 says how many squares the merge had changed.
TEST_F(SharedMap, MergedSquaresSurviveTheEditorsWriteBack) {
    const square merged{1, 2, {7, 0, 0}};
    WriteFile(dir + "/a.dat", Map(merged));
    TmuxSession& t = OpenEditor();
    TmuxSendText(t, "m");
    ASSERT_TRUE(TmuxWaitFor(t, "Me")) << TmuxText(t);
    RunResult r = RunProgramIn(dir, "mergeblk", {"a.dat", "vxmap.dat", "0", "0", "0", "0", "13", "6", "over"});
    ASSERT_EQ(r.status, 0) << r.out;
    TmuxSendKeys(t, {"C-Down"});
    EXPECT_TRUE(WaitForStatus(t, "Saved; your values replaced another program's on (0 0)")) << TmuxText(t);
    // The cursor stands after the coordinates the note covers, as without it.
    EXPECT_EQ(TmuxDisplay(t, "#{cursor_x},#{cursor_y}"), "30,24");
    EXPECT_EQ(Leave(0), 0);
    std::string data = ReadFile(dir + "/vxmap.dat");
    EXPECT_EQ(SquareAt(data, 0, 0).ter, MEADOW);
    EXPECT_EQ(SquareAt(data, 0, 0).item[0], 0);  // the user's square as the user left it
    int kept = 0;
    for (int x = 0; x < 13; x++)
        for (int y = 0; y < 6; y++)
            if (x + y > 0) {
                square s = SquareAt(data, x, y);
                kept += s.ter == merged.ter && s.bui == merged.bui && s.item[0] == merged.item[0];
            }
    EXPECT_EQ(kept, 77);
}

// Two editors see each other: a square written back in one appears in the
// other without a key, within about a second; a square the other has edited
// and not written keeps its value there, with a note that names both
// values, and is the one written when it leaves; the first editor is told
// that its saved square was replaced.
TEST_F(SharedMap, EditorsFollowEachOthersWriteBacks) {
    TmuxSession& a = OpenEditor();
    TmuxSession& b = OpenEditor();
    TmuxSendKeys(b, {"Right"});
    TmuxSendText(b, "m");
    ASSERT_TRUE(TmuxWaitFor(b, "Me")) << TmuxText(b);
    TmuxSendText(a, "f");
    TmuxSendKeys(a, {"Right"});
    TmuxSendText(a, "f");
    TmuxSendKeys(a, {"C-Up"});  // at the top edge: written back, the window stays
    const std::string map = dir + "/vxmap.dat";
    ASSERT_TRUE(TmuxWaitUntil(a, [&] { return SquareAt(ReadFile(map), 1, 0).ter == FOREST; })) << TmuxText(a);
    auto cell = [&](TmuxSession& t, int col) {
        PaneCells c = TmuxCells(t);
        return std::string{char(c[1][size_t(col)].ch), char(c[1][size_t(col) + 1].ch)};
    };
    EXPECT_TRUE(TmuxWaitUntil(
        b, [&] { return cell(b, 1) == "Fo"; }, "", "", 2000))
        << TmuxText(b);
    EXPECT_TRUE(WaitForStatus(b, "(1 0) was also changed by another program to Fo; your Me stays")) << TmuxText(b);
    EXPECT_EQ(cell(b, 7), "Me");
    EXPECT_EQ(TmuxDisplay(b, "#{cursor_x},#{cursor_y}"), "30,24");
    EXPECT_EQ(Leave(1), 0);
    // The first writer sees its saved square replaced, with both values.
    EXPECT_TRUE(WaitForStatus(a, "(1 0): your saved Fo was replaced by another program's Me")) << TmuxText(a);
    EXPECT_EQ(cell(a, 7), "Me");
    EXPECT_EQ(Leave(0), 0);
    std::string data = ReadFile(map);
    EXPECT_EQ(SquareAt(data, 0, 0).ter, FOREST);
    EXPECT_EQ(SquareAt(data, 1, 0).ter, MEADOW);
}

// Each editor sees where the other works: its window framed in light cyan
// in the overview, and its unsaved square named on line 25 while the cursor
// stands on it, until that editor saves it.
TEST_F(SharedMap, EditorsSeeEachOthersWindowsAndUnsavedSquares) {
    TmuxOptions large;
    large.width = 130;
    large.height = 40;
    TmuxSession& a = OpenEditor(large);
    TmuxSession& b = OpenEditor();
    auto other_frames = [&] {
        int n = 0;
        for (const auto& line : TmuxCells(a))
            for (size_t col = 80; col < line.size(); col++)
                n += line[col].fg == 11 && line[col].ch == U'┐';  // its left side lies under this one's frame
        return n;
    };
    TmuxSendKeys(b, {"C-Right"});
    TmuxSendText(b, "w");  // square (12 0), in both windows
    ASSERT_TRUE(TmuxWaitFor(b, "Wa")) << TmuxText(b);
    EXPECT_TRUE(TmuxWaitUntil(a, [&] { return other_frames() == 1; })) << TmuxText(a);
    TmuxSendKeys(a, {"End"});
    const std::string note = "(12 0): unsaved Wa in another editor (user " + ThisUser() + ")";
    EXPECT_TRUE(WaitForStatus(a, note)) << TmuxText(a);
    EXPECT_EQ(SquareAt(ReadFile(dir + "/vxmap.dat"), 12, 0).ter, 0);  // nothing written meanwhile
    EXPECT_EQ(other_frames(), 1);
    EXPECT_EQ(StatusLine(b), "(12 0)       Grid    (12,0)");  // its own square is no other editor's

    EXPECT_EQ(Leave(1), 0);
    EXPECT_TRUE(WaitForStatus(a, "(0 0)        Grid    (12,0)")) << TmuxText(a);
    EXPECT_EQ(other_frames(), 0);
    PaneCells cells = TmuxCells(a);
    EXPECT_EQ(std::string({char(cells[1][73].ch), char(cells[1][74].ch)}), "Wa");  // taken in from its save
    EXPECT_EQ(Leave(0), 0);
}

// A conflict of a real merge resolved in the editor: counted at the start,
// stepped to with both sides shown, taken from theirs with one key, the
// conflicts file removed with it and the square written back at F1.
TEST_F(SharedMap, AConflictIsTakenFromTheirsInTheEditor) {
    const square ours{FOREST, 0, {1, 0, 0}}, theirs{SWAMP, SCOUTED, {2, 3, 900}};
    auto with = [](const square& s) {
        return MapBytes(XX, YY, [&s](int x, int y) { return x == 5 && y == 5 ? s : square{}; });
    };
    WriteFile(dir + "/base.dat", Map(square{}));
    WriteFile(dir + "/vxmap.dat", with(ours));
    WriteFile(dir + "/theirs.dat", with(theirs));
    RunResult merge = RunProgramIn(dir, "mergegrid", {"base.dat", "vxmap.dat", "theirs.dat"});
    ASSERT_EQ(merge.status, 1) << merge.out << merge.err;
    const std::string file = dir + "/vxmap.dat.conflicts.csv";
    ASSERT_EQ(access(file.c_str(), F_OK), 0);
    TmuxSession& t = OpenEditor({}, "1 merge conflict remains: Alt-J next, Alt-A ours, Alt-D theirs");
    TmuxSendKeys(t, {"M-j"});
    // The scouted mark merged cleanly from theirs: the map holds it.
    EXPECT_TRUE(WaitForStatus(t, "Conflict 1 of 1 at (5 5): ours Fo,,*,1; theirs Sw,,*,2,3,Oak (Alt-A, Alt-D)"))
        << TmuxText(t);
    TmuxSendKeys(t, {"M-d"});
    EXPECT_TRUE(WaitForStatus(t, "(5 5): theirs taken; no conflict left, 'vxmap.dat.conflicts.csv' removed"))
        << TmuxText(t);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    EXPECT_EQ(Leave(0), 0);
    EXPECT_EQ(SquareAt(ReadFile(dir + "/vxmap.dat"), 5, 5), theirs);
}

// Another program holds the map: the write-back gives up after its wait,
// keeps the edits and says why; once the file is free they are saved.
TEST_F(SharedMap, HeldMapKeepsTheEditsUntilItIsFree) {
    TmuxSession& t = OpenEditor();
    int held = open((dir + "/vxmap.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(TryLockMap(held, MapLock::shared));
    TmuxSendText(t, "m");
    TmuxSendKeys(t, {"C-Right"});
    EXPECT_TRUE(WaitForStatus(t, "Edits kept, not saved: 'vxmap.dat' is in use by another program")) << TmuxText(t);
    EXPECT_EQ(SquareAt(ReadFile(dir + "/vxmap.dat"), 0, 0).ter, 0);
    close(held);
    EXPECT_EQ(Leave(0), 0);
    EXPECT_EQ(SquareAt(ReadFile(dir + "/vxmap.dat"), 0, 0).ter, MEADOW);
}

// A merge left unfinished beside the map is named on the first map screen.
TEST_F(SharedMap, UnfinishedMergeIsNamedAtStartUp) {
    WriteFile(dir + "/vxmap.dat.merging", dir + "\nmergeblk a.dat vxmap.dat 0 0 10 10 40 30\n");
    editors.push_back(std::make_unique<TmuxSession>(dir, ShellQuote(BinPath("orvane")) + "; echo $? > .status0"));
    const std::string line =
        "'vxmap.dat' holds an unfinished merge (mergeblk a.dat vxmap.dat 0 0 10 10 40 30): run it again to finish it";
    EXPECT_TRUE(WaitForStatus(*editors[0], line.substr(0, 80))) << TmuxText(*editors[0]);
    EXPECT_EQ(Leave(0), 0);
    // The start-up line stays on the console above the last screen.
    EXPECT_TRUE(TmuxWaitFor(*editors[0], line.substr(0, 60), 10000, true)) << TmuxText(*editors[0], true);
}

}  // namespace

}  // namespace vexmoor
