// The square menu at a real terminal: Enter on a square of the demo island,
// new values typed into its fields, and the database bytes after F1.
#include <gtest/gtest.h>

#include "mapfile.h"
#include "run_program.h"
#include "tmux.h"

namespace vexmoor {

namespace {

// Drives the editor in a tmux pane on a fresh demo map, changes square (1,1) through its menu and
// checks both the screen and the saved bytes. The map from before the run is the baseline: squares
// of both copies are decoded at offsets that depend on the YY in each header. Each stage waits for
// the screen to show the previous one, and the file is read only once the program has exited.
square SquareAt(const std::string& data, int x, int y) {
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    return DecodeSquare(p + SquareOffset(x, y, DecodeHeader(p).YY));
}

bool Same(const square& a, const square& b) {
    return a.ter == b.ter && a.bui == b.bui && a.item[0] == b.item[0] && a.item[1] == b.item[1] &&
           a.item[2] == b.item[2];
}

// Column and line count from 1, as on the terminal, while the cells are indexed from 0.
std::u32string Chars(TmuxSession& t, int col, int line, int n) {
    PaneCells cells = TmuxCells(t);
    std::u32string s;
    for (int c = col; c < col + n; c++) s += cells[line - 1][c - 1].ch;
    return s;
}

TEST(SquareMenuTerminal, EnterEditsASquareOfTheDemoIsland) {
    TempDir temp;
    const std::string& dir = temp.path;
    for (const char* f : {"setup.txt", "terrain.dat", "plants.dat", "vxmoor.mnu"})
        WriteFile(dir + "/" + f, ReadFile(SourcePath(std::string("data/") + f)));
    RunResult made = RunProgram("../data/mkdemo", {"vxmap.dat"});
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string before = made.files["vxmap.dat"];
    WriteFile(dir + "/vxmap.dat", before);
    {
        TmuxSession t(dir, ShellQuote(BinPath("orvane")));
        ASSERT_TRUE(TmuxWaitFor(t, "(y/n)")) << TmuxText(t);
        TmuxSendText(t, "n");
        ASSERT_TRUE(TmuxWaitFor(t, "(0,0)")) << TmuxText(t);
        TmuxSendKeys(t, {"Right", "Down"});
        ASSERT_TRUE(TmuxWaitFor(t, "(1,1)")) << TmuxText(t);

        // Cell (1, 1): its fields from column 8 of lines 6 to 8.
        TmuxSendKeys(t, {"Enter"});
        TmuxSendText(t, "Fo");
        TmuxSendKeys(t, {"Enter"});
        TmuxSendText(t, "Ca");
        TmuxSendKeys(t, {"Enter"});
        TmuxSendText(t, "*");
        TmuxSendKeys(t, {"Enter"});
        TmuxSendText(t, "12");
        TmuxSendKeys(t, {"Enter"});
        TmuxSendText(t, "!5");
        TmuxSendKeys(t, {"Enter"});
        TmuxSendText(t, "Oak");
        ASSERT_TRUE(TmuxWaitUntil(t, [&] { return Chars(t, 8, 8, 6) == U"* Oak "; })) << TmuxText(t);
        TmuxSendKeys(t, {"Escape"});  // leaves the menu, keeping what was typed
        // Column 13 was blank while the menu was open; the cell's right border there shows that
        // the map is redrawn.
        ASSERT_TRUE(TmuxWaitUntil(t, [&] { return Chars(t, 13, 8, 1) == U"│"; })) << TmuxText(t);
        EXPECT_EQ(Chars(t, 7, 6, 7), U"│Fo12 │");
        EXPECT_EQ(Chars(t, 7, 7, 7), U"│Ca5  │");
        EXPECT_EQ(Chars(t, 7, 8, 7), U"│* Oak│");
        EXPECT_EQ(TmuxCells(t)[5][7].bg, 3);  // the cursor is back on the cell
        TmuxSendKeys(t, {"F1"});
        int status = -1;
        ASSERT_TRUE(TmuxWaitExit(t, &status));
        EXPECT_EQ(status, 0);
    }
    const std::string after = ReadFile(dir + "/vxmap.dat");
    ASSERT_EQ(after.size(), before.size());
    // The typed !5 is stored as 2005, though the cell shows only 5.
    EXPECT_TRUE(Same(SquareAt(after, 1, 1), square{5, SCOUTED | 3, {12, 2005, 900}}));
    // Neighbours (2,1) and (1,2) would reveal a write at a wrong offset.
    for (auto [x, y] : {std::pair{0, 0}, {2, 1}, {1, 2}, {12, 5}})
        EXPECT_TRUE(Same(SquareAt(after, x, y), SquareAt(before, x, y))) << x << "," << y;
}

}  // namespace

}  // namespace vexmoor
