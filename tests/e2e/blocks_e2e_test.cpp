// Blocks in the real orvane at a real terminal: a block beyond the window
// stopped half-way by a kill and undone by the next editor, and a block
// marked with the mouse.
#include <gtest/gtest.h>

#include <csignal>

#include "mapbytes.h"
#include "run_program.h"
#include "tmux.h"

namespace vexmoor {

namespace {

class BlocksAtTheTerminal : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override {
        for (const char* f : {"terrain.dat", "plants.dat", "vxmoor.mnu"})
            WriteFile(dir / f, ReadFile(SourcePath(std::string("data/") + f)));
        WriteFile(dir / "setup.txt", "PRTR: HP\nXY: 0 0 DOWN Grid\n");
    }
    // orvane on `map` (after `limits`, prlimit's options), at its map screen
    // (whose first line is the top of its first row of cells).
    std::unique_ptr<TmuxSession> Editor(const std::string& map, const std::string& limits = "") {
        const std::string run = limits.empty() ? "" : ShellQuote(ProgramOnPath("prlimit")) + " " + limits + " ";
        auto t = std::make_unique<TmuxSession>(dir.path, run + ShellQuote(BinPath("orvane")) + " " + map);
        EXPECT_TRUE(TmuxWaitUntil(
            *t, [&] { return TmuxText(*t).rfind("\u250c\u2500\u2500", 0) == 0; }, "(y/n)", "n"))
            << TmuxText(*t);
        return t;
    }
    static std::string LastLine(TmuxSession& t) {
        const std::string text = TmuxText(t);
        const size_t end = text.find_last_not_of('\n');
        if (end == std::string::npos) return "";
        const size_t start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1,
                           end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
    static bool WaitForLine(TmuxSession& t, const std::string& line) {
        return TmuxWaitUntil(t, [&] { return LastLine(t) == line; });
    }
};

// A fill of the whole 400 x 400 map, killed (its file size limit reached)
// while it writes beyond the window: huntgrid names the unfinished block
// operation, the next orvane undoes it in one key, and the map is as it was.
TEST_F(BlocksAtTheTerminal, AKillHalfWayIsFoundAndUndoneByTheNextEditor) {
    ASSERT_FALSE(ProgramOnPath("prlimit").empty());
    const std::string start = MapBytes(400, 400, [](int x, int y) { return square{uint8_t(1 + (x + y) % 3), 0, {}}; });
    WriteFile(dir / "big.dat", start);
    {
        auto t = Editor("big.dat", "--fsize=" + std::to_string(start.size() / 2) + " --core=0");
        TmuxSendKeys(*t, {"M-b", "M-g"});
        TmuxSendText(*t, "399");
        TmuxSendKeys(*t, {"Enter"});
        TmuxSendText(*t, "399");
        TmuxSendKeys(*t, {"F1", "End", "NPage"});
        ASSERT_TRUE(TmuxWaitFor(*t, "400 x 400 block")) << TmuxText(*t);
        TmuxSendText(*t, "w");
        int status = 0;
        ASSERT_TRUE(TmuxWaitExit(*t, &status)) << TmuxText(*t);
        EXPECT_EQ(status, 128 + SIGXFSZ);
    }
    const std::string half = ReadFile(dir / "big.dat");
    EXPECT_NE(FirstDifference(half, start), -1);
    const std::string note =
        "'big.dat' holds an unfinished block operation (orvane fill 0 0 400 400 terrain 9): undo it in orvane or do it "
        "again to finish it";
    EXPECT_NE(RunProgramIn(dir.path, "huntgrid", {"Vi", "big.dat"}).out.find(note), std::string::npos);

    auto next = Editor("big.dat");
    EXPECT_EQ(LastLine(*next), note.substr(0, 80));  // said on the map screen too
    TmuxSendKeys(*next, {"M-u"});
    ASSERT_TRUE(TmuxWaitFor(*next, "Undone: fill, ")) << TmuxText(*next);
    TmuxSendKeys(*next, {"F1"});
    int status = 0;
    ASSERT_TRUE(TmuxWaitExit(*next, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FirstDifference(ReadFile(dir / "big.dat"), start), -1);
    EXPECT_EQ(RunProgramIn(dir.path, "huntgrid", {"Vi", "big.dat"}).out.find("unfinished"), std::string::npos);
}

// orvane asks the terminal for the mouse; a press and a drag over the map
// (as tmux passes them when its mouse is on) mark a block, and a terrain key
// fills it.
TEST_F(BlocksAtTheTerminal, AMouseDragMarksABlock) {
    WriteFile(dir / "vxmap.dat", MapBytes(40, 20));
    auto t = Editor("vxmap.dat");
    EXPECT_EQ(TmuxDisplay(*t, "#{mouse_sgr_flag}#{mouse_button_flag}"), "11");
    TmuxSendBytes(*t, "\033[<0;8;6M");     // square (1 1)
    TmuxSendBytes(*t, "\033[<32;20;10M");  // dragged to (3 2)
    TmuxSendBytes(*t, "\033[<0;20;10m");
    ASSERT_TRUE(TmuxWaitFor(*t, "3 x 2 block: terrain key")) << TmuxText(*t);
    TmuxSendText(*t, "w");
    ASSERT_TRUE(WaitForLine(*t, "Filled 6 squares")) << TmuxText(*t);
    TmuxSendKeys(*t, {"F1"});
    int status = 0;
    ASSERT_TRUE(TmuxWaitExit(*t, &status));
    const std::string map = ReadFile(dir / "vxmap.dat");
    EXPECT_EQ(SquareAt(map, 1, 1).ter, 9);
    EXPECT_EQ(SquareAt(map, 3, 2).ter, 9);
    EXPECT_EQ(SquareAt(map, 4, 2).ter, 0);
    EXPECT_EQ(SquareAt(map, 0, 0).ter, 0);
}

}  // namespace

}  // namespace vexmoor
