// orvane in tmux at 80 x 25: real keys in, the pane's characters and colours
// and the database's bytes out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "mapbytes.h"
#include "mapfile.h"
#include "run_program.h"
#include "tmux.h"

namespace vexmoor {

namespace {

constexpr int XX = 40, YY = 20;

class OrvaneTerminal : public ::testing::Test {
protected:
    std::string dir;
    std::unique_ptr<TmuxSession> t;

    void SetUp() override {
        dir = MakeTempDir();
        for (const char* f : {"terrain.dat", "plants.dat", "vxmoor.mnu"}) {
            std::string data = ReadFile(SourcePath(std::string("data/") + f));
            if (!data.empty()) WriteFile(dir + "/" + f, data);
        }
        WriteFile(dir + "/setup.txt", "PRTR: HP\nXY: 0 0 DOWN Grid\nXY: 10 5 UP North\n");
        // Square (1, 1): forest, castle, scouted, a creature, a numbered
        // thing and a numbered structure; (3, 2): unexplored.
        WriteFile(dir + "/vxmap.dat",
                  MapBytes(XX, YY,
                           {{{1, 1}, square{5, SCOUTED | 3, {12, 1005, 2042}}}, {{3, 2}, square{0, 0, {903, 0, 0}}}}));
        // The shell keeps the exit status: tmux at times leaves an ended
        // program unreaped for long, and its status unknown.
        t = std::make_unique<TmuxSession>(dir, ShellQuote(BinPath("orvane")) + "; echo $? > .status");
    }
    void TearDown() override {
        t.reset();
        RemoveTree(dir);
    }

    // Polls the pane until `ready` holds, answering the font question on
    // the way; false when it never does.
    bool WaitUntil(const std::function<bool()>& ready) { return TmuxWaitUntil(*t, ready, "(y/n)", "n"); }
    bool WaitForStatus(const std::string& status) {
        return WaitUntil([&] { return StatusLine() == status; });
    }
    std::string StatusLine() {
        std::string text = TmuxText(*t);
        size_t last = text.find_last_not_of('\n');
        size_t start = text.rfind('\n', last);
        return text.substr(start == std::string::npos ? 0 : start + 1,
                           last - (start == std::string::npos ? 0 : start + 1) + 1);
    }
    // Characters of a pane line (1-based) from a column, as UTF-8 would not
    // let us compare cells: one code point per cell.
    std::u32string Chars(const PaneCells& cells, int col, int line, int n) {
        std::u32string s;
        for (int c = col; c < col + n; c++) s += cells[line - 1][c - 1].ch;
        return s;
    }
    bool Left(int* status) {
        std::string text;
        if (!WaitUntil([&] { return (text = ReadFile(dir + "/.status")).find('\n') != std::string::npos; }))
            return false;
        *status = std::stoi(text);
        return true;
    }
    // The editor's process id: the shell's one child.
    pid_t EditorPid() {
        std::string shell = TmuxDisplay(*t, "#{pane_pid}");
        return std::stoi(ReadFile("/proc/" + shell + "/task/" + shell + "/children"));
    }
};

TEST_F(OrvaneTerminal, DrawsTheMapWithItsColours) {
    ASSERT_TRUE(WaitForStatus("(0 0)        Grid    (0,0)")) << TmuxText(*t);
    PaneCells cells = TmuxCells(*t);
    ASSERT_EQ(cells.size(), 25u);
    // Cell (1, 1): columns 7 to 12, lines 5 to 8.
    EXPECT_EQ(Chars(cells, 7, 5, 6), U"┌─────");
    EXPECT_EQ(Chars(cells, 7, 6, 6), U"│Fo12 ");
    EXPECT_EQ(Chars(cells, 7, 7, 6), U"│Ca5  ");
    EXPECT_EQ(Chars(cells, 7, 8, 6), U"│* 42 ");
    // clang-format off
    struct Expect { int col, line, fg; };
    for (Expect e : {Expect{7, 5, 7}, {7, 6, 7}, {8, 6, 2}, {10, 6, 7}, {8, 7, 15}, {10, 7, 10}, {8, 8, 7},
                     {10, 8, 12}, {1, 25, 7}, {14, 25, 2}, {22, 25, 2}}) {
        // clang-format on
        EXPECT_EQ(cells[e.line - 1][e.col - 1].fg, e.fg) << e.col << "," << e.line;
        EXPECT_EQ(cells[e.line - 1][e.col - 1].bg, 0) << e.col << "," << e.line;
    }
    EXPECT_EQ(Chars(cells, 22, 10, 3), U"Yew");  // (3, 2): terrain 0 is black on black
    // The cursor: the terrain field of cell (0, 0) on cyan.
    EXPECT_EQ(cells[1][1].bg, 3);
    EXPECT_EQ(cells[1][2].bg, 3);
    EXPECT_EQ(cells[1][3].bg, 0);
    EXPECT_EQ(cells[5][7].bg, 0);

    TmuxSendKeys(*t, {"F1"});
    int status = -1;
    ASSERT_TRUE(Left(&status));
    EXPECT_EQ(status, 0);
}

TEST_F(OrvaneTerminal, KeysMoveScrollSwitchAndEdit) {
    ASSERT_TRUE(WaitForStatus("(0 0)        Grid    (0,0)")) << TmuxText(*t);
    TmuxSendKeys(*t, {"Right", "Down"});
    ASSERT_TRUE(WaitForStatus("(0 0)        Grid    (1,1)")) << TmuxText(*t);
    EXPECT_EQ(TmuxCells(*t)[5][7].bg, 3);
    TmuxSendKeys(*t, {"C-Right"});
    ASSERT_TRUE(WaitForStatus("(12 0)       Grid    (13,1)")) << TmuxText(*t);
    TmuxSendKeys(*t, {"C-Down"});
    ASSERT_TRUE(WaitForStatus("(12 5)       Grid    (13,6)")) << TmuxText(*t);
    TmuxSendKeys(*t, {"C-Left", "C-Up"});
    ASSERT_TRUE(WaitForStatus("(0 0)        Grid    (1,1)")) << TmuxText(*t);
    TmuxSendKeys(*t, {"M-k"});
    ASSERT_TRUE(WaitForStatus("(-10 5)      North   (-9,4)")) << TmuxText(*t);
    TmuxSendKeys(*t, {"M-c"});
    ASSERT_TRUE(WaitUntil([&] { return Chars(TmuxCells(*t), 7, 6, 6) == U"│..   "; })) << TmuxText(*t);
    PaneCells cells = TmuxCells(*t);
    EXPECT_EQ(Chars(cells, 7, 7, 6), U"│     ");
    EXPECT_EQ(Chars(cells, 7, 8, 6), U"│     ");
    EXPECT_EQ(cells[5][7].fg, 0);  // terrain 0, black on the cursor's cyan
    EXPECT_EQ(cells[5][7].bg, 3);
    TmuxSendText(*t, "m");  // the quick key of meadow, on an unexplored square
    ASSERT_TRUE(WaitUntil([&] { return Chars(TmuxCells(*t), 8, 6, 2) == U"Me"; })) << TmuxText(*t);
    cells = TmuxCells(*t);
    EXPECT_EQ(cells[5][7].fg, 10);
    EXPECT_EQ(cells[5][7].bg, 3);
    TmuxSendText(*t, "f");  // a set terrain is kept
    TmuxSendKeys(*t, {"F1"});
    int status = -1;
    ASSERT_TRUE(Left(&status));
    EXPECT_EQ(status, 0);
    std::string data = ReadFile(dir + "/vxmap.dat");
    ASSERT_EQ(data.size(), size_t(MapFileSize(YY, XX)));
    square s = SquareAt(data, 1, 1);
    EXPECT_EQ(s.ter, 2);
    EXPECT_EQ(s.bui, 0);
    EXPECT_EQ(s.item[0], 0);
    EXPECT_EQ(s.item[1], 0);
    EXPECT_EQ(s.item[2], 0);
    EXPECT_EQ(SquareAt(data, 3, 2).item[0], 903);  // the rest is as it was
}

TEST_F(OrvaneTerminal, HangUpWritesTheEditsBack) {
    ASSERT_TRUE(WaitForStatus("(0 0)        Grid    (0,0)")) << TmuxText(*t);
    TmuxSendKeys(*t, {"Right", "Down", "M-c"});
    ASSERT_TRUE(WaitUntil([&] { return Chars(TmuxCells(*t), 7, 6, 6) == U"│..   "; })) << TmuxText(*t);
    ASSERT_EQ(kill(EditorPid(), SIGHUP), 0);
    int status = -1;
    ASSERT_TRUE(Left(&status));
    EXPECT_EQ(status, 128 + SIGHUP);
    square s = SquareAt(ReadFile(dir + "/vxmap.dat"), 1, 1);
    EXPECT_EQ(s.ter, 0);
    EXPECT_EQ(s.bui, 0);
    EXPECT_EQ(s.item[0], 0);
}

TEST_F(OrvaneTerminal, FailedWriteBackIsShownAndNeedsASecondF1) {
    ASSERT_TRUE(WaitForStatus("(0 0)        Grid    (0,0)")) << TmuxText(*t);
    // The database turns into something that cannot be written.
    RemoveTree(dir + "/vxmap.dat");
    ASSERT_EQ(mkdir((dir + "/vxmap.dat").c_str(), 0755), 0);
    TmuxSendKeys(*t, {"Right", "Down", "M-c", "C-Right"});
    ASSERT_TRUE(WaitForStatus("Edits kept, not saved: Database 'vxmap.dat' is a directory, not a map file"))
        << TmuxText(*t);
    PaneCells cells = TmuxCells(*t);
    EXPECT_EQ(cells[24][0].fg, 15);
    EXPECT_EQ(cells[24][0].bg, 4);
    EXPECT_EQ(Chars(cells, 7, 6, 6), U"│..   ");  // the edit is still on the screen
    TmuxSendKeys(*t, {"F1"});
    // Cut at the screen's edge: the meaning stands first.
    ASSERT_TRUE(WaitForStatus("F1 again quits without saving: Database 'vxmap.dat' is a directory, not a map fi"))
        << TmuxText(*t);
    TmuxSendKeys(*t, {"F1"});
    int status = -1;
    ASSERT_TRUE(Left(&status));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(WaitUntil([&] {
        return TmuxText(*t).find("Edits of the last window not saved to 'vxmap.dat'") != std::string::npos;
    })) << TmuxText(*t);
}

}  // namespace

}  // namespace vexmoor
