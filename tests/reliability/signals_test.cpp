// SIGTERM, SIGHUP and SIGINT while the editor runs at a real terminal (tmux):
// the window's edits are written back and the terminal is given back as it
// was, whatever the editor was doing when the signal came.
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "console.h"
#include "files.h"
#include "tmux.h"

namespace vexmoor {

namespace {

constexpr int XX = 40, YY = 20;

square SquareOf(const std::string& data, int x, int y) {
    return DecodeSquare(reinterpret_cast<const uint8_t*>(data.data()) + SquareOffset(x, y, YY));
}

class EditorSignals : public ::testing::TestWithParam<int> {
protected:
    TempDir dir;
    std::unique_ptr<TmuxSession> t;

    void SetUp() override {
        if (!Built("orvane")) GTEST_SKIP() << "orvane is not built";
        PutNameFiles(dir.path);
        WriteFile(dir.path + "/setup.txt", "PRTR: HP\nXY: 0 0 DOWN Grid\n");
        // Squares (1, 1) and (13, 1) hold something to change; the rest is empty.
        WriteFile(
            dir.path + "/vxmap.dat",
            MapBytes(XX, YY, {{{1, 1}, square{5, SCOUTED | 3, {12, 1005, 2042}}}, {{13, 1}, square{0, 2, {7, 0, 0}}}}));
        // The shell notes how the editor ended and whether the terminal's
        // modes are as they were before it started.
        t = std::make_unique<TmuxSession>(
            dir.path, "saved=$(stty -g); " + ShellQuote(BinPath("orvane")) +
                          "; s=$?; if [ \"$(stty -g)\" = \"$saved\" ]; then m=restored; else m=changed; fi;"
                          " echo \"$s $m\" > .ended");
    }
    void TearDown() override { t.reset(); }

    // Polls the pane until `ready` holds, answering the font question unless
    // told not to.
    bool WaitUntil(const std::function<bool()>& ready, bool answer = true) {
        return TmuxWaitUntil(*t, ready, answer ? "(y/n)" : "", "n");
    }
    bool WaitForText(const std::string& text) {
        return WaitUntil([&] { return TmuxText(*t).find(text) != std::string::npos; });
    }
    std::string Cell(int col, int line, int n) {
        std::string s;
        PaneCells cells = TmuxCells(*t);
        for (int c = col; c < col + n; c++) AppendUtf8(s, cells[size_t(line - 1)][size_t(c - 1)].ch);
        return s;
    }
    pid_t EditorPid() {
        std::string shell = TmuxDisplay(*t, "#{pane_pid}");
        return std::stoi(ReadFile("/proc/" + shell + "/task/" + shell + "/children"));
    }
    // "status modes" as the shell wrote them once the editor had ended.
    std::string Ended() {
        std::string text;
        WaitUntil([&] { return (text = ReadFile(dir.path + "/.ended")).find('\n') != std::string::npos; });
        return text;
    }
    std::string Expected(int sig) { return std::to_string(128 + sig) + " restored\n"; }
};

// An edit in a window left by scrolling (written back by the scroll) and one
// in the window on the screen, which only the signal can save.
TEST_P(EditorSignals, WriteTheWindowBackAndRestoreTheTerminal) {
    const int sig = GetParam();
    ASSERT_TRUE(WaitForText("(0 0)")) << TmuxText(*t);
    TmuxSendKeys(*t, {"Right", "Down", "M-c", "C-Right"});
    ASSERT_TRUE(WaitForText("(12 0)")) << TmuxText(*t);
    TmuxSendText(*t, "f");  // forest on the unexplored square (13, 1)
    ASSERT_TRUE(WaitUntil([&] { return Cell(8, 6, 2) == "Fo"; })) << TmuxText(*t);
    ASSERT_EQ(kill(EditorPid(), sig), 0);
    EXPECT_EQ(Ended(), Expected(sig));
    EXPECT_EQ(TmuxDisplay(*t, "#{alternate_on}"), "0");
    std::string data = ReadFile(dir.path + "/vxmap.dat");
    ASSERT_EQ(data.size(), size_t(MapFileSize(YY, XX)));
    square cleared = SquareOf(data, 1, 1), planted = SquareOf(data, 13, 1);
    EXPECT_EQ(cleared.ter, 0);
    EXPECT_EQ(cleared.bui, 0);
    EXPECT_EQ(cleared.item[0], 0);
    EXPECT_EQ(planted.ter, 5);
    EXPECT_EQ(planted.bui, 2);
    EXPECT_EQ(planted.item[0], 7);
}

// A signal while the square menu is open: the edits made before it are saved.
TEST_P(EditorSignals, DuringTheSquareMenu) {
    const int sig = GetParam();
    ASSERT_TRUE(WaitForText("(0 0)")) << TmuxText(*t);
    TmuxSendKeys(*t, {"Right", "Down", "M-c", "Right"});
    ASSERT_TRUE(WaitForText("(2,1)")) << TmuxText(*t);
    std::string before = TmuxText(*t);
    TmuxSendKeys(*t, {"Enter"});
    ASSERT_TRUE(WaitUntil([&] { return TmuxText(*t) != before; })) << TmuxText(*t);
    ASSERT_EQ(kill(EditorPid(), sig), 0);
    EXPECT_EQ(Ended(), Expected(sig));
    EXPECT_EQ(TmuxDisplay(*t, "#{alternate_on}"), "0");
    square cleared = SquareOf(ReadFile(dir.path + "/vxmap.dat"), 1, 1);
    EXPECT_EQ(cleared.ter, 0);
    EXPECT_EQ(cleared.item[1], 0);
}

// Before the map screen (at the font question) there is nothing to save, but
// the terminal comes back all the same.
TEST_P(EditorSignals, AtTheFontQuestion) {
    const int sig = GetParam();
    ASSERT_TRUE(WaitUntil([&] { return TmuxText(*t).find("(y/n)") != std::string::npos; }, false)) << TmuxText(*t);
    ASSERT_EQ(kill(EditorPid(), sig), 0);
    std::string ended = Ended();
    EXPECT_NE(ended.substr(0, 2), "0 ") << ended;
    EXPECT_NE(ended.find(" restored\n"), std::string::npos) << ended;
}

INSTANTIATE_TEST_SUITE_P(Signals, EditorSignals, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Term" : info.param == SIGHUP ? "Hup" : "Int");
                         });

}  // namespace

}  // namespace vexmoor
