// The keys for a day's mapping at a real terminal: find, undo, Ctrl-Z with
// fg, and a NUL byte; the database bytes checked after F1.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "mapbytes.h"
#include "mapfile.h"
#include "run_program.h"
#include "tmux.h"

namespace vexmoor {

namespace {

struct Island {
    std::string dir = MakeTempDir();
    std::string before;  // the database as the editor found it
    Island() {
        for (const char* f : {"terrain.dat", "plants.dat", "vxmoor.mnu"})
            WriteFile(dir + "/" + f, ReadFile(SourcePath(std::string("data/") + f)));
        std::string error;
        EXPECT_TRUE(CreateMap(dir + "/vxmap.dat", 20, 40, &error)) << error;
        before = ReadFile(dir + "/vxmap.dat");
        for (auto [x, y] : {std::pair{2, 1}, {30, 15}}) Put(x, y, square{1, 0, {0, 900, 0}});  // Oak
        WriteFile(dir + "/vxmap.dat", before);
    }
    ~Island() { RemoveTree(dir); }
    void Put(int x, int y, const square& s) { PutSquare(before, x, y, s); }
    square At(const std::string& data, int x, int y) const { return SquareAt(data, x, y); }
    std::string Now() const { return ReadFile(dir + "/vxmap.dat"); }
};

std::string StatusLine(TmuxSession& t) {
    std::string text = TmuxText(t);
    size_t line = 0;
    for (int n = 0; n < 24 && line != std::string::npos; n++) line = text.find('\n', line + 1);
    return line == std::string::npos ? "" : text.substr(line + 1, text.find('\n', line + 1) - line - 1);
}

// The editor on the island, past the font question, at the map screen.
void Start(TmuxSession& t) {
    ASSERT_TRUE(TmuxWaitFor(t, "(y/n)")) << TmuxText(t);
    TmuxSendText(t, "n");
    ASSERT_TRUE(TmuxWaitFor(t, "(0,0)")) << TmuxText(t);
}

void Leave(TmuxSession& t) {
    TmuxSendKeys(t, {"F1"});
    int status = -1;
    ASSERT_TRUE(TmuxWaitExit(t, &status)) << TmuxText(t);
    EXPECT_EQ(status, 0);
}

TEST(DayOfMapping, AltFFindsAndAltNGoesOn) {
    Island island;
    TmuxSession t(island.dir, ShellQuote(BinPath("orvane")));
    Start(t);
    TmuxSendKeys(t, {"M-f"});
    ASSERT_TRUE(TmuxWaitFor(t, "Find:")) << TmuxText(t);
    TmuxSendText(t, "Oak");
    TmuxSendKeys(t, {"F1"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return StatusLine(t) == "Match 1 of 2"; })) << TmuxText(t);
    TmuxSendKeys(t, {"M-n"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return StatusLine(t) == "Match 2 of 2"; })) << TmuxText(t);
    TmuxSendKeys(t, {"Up"});  // the note gives way to the status line; the match in the window's middle
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return StatusLine(t) == "(24 13)              (30,14)"; })) << TmuxText(t);
    Leave(t);
    EXPECT_EQ(island.Now(), island.before);
}

TEST(DayOfMapping, FindBoxSearchesOnEnterAndEscLeavesIt) {
    Island island;
    TmuxSession t(island.dir, ShellQuote(BinPath("orvane")));
    Start(t);
    const std::string normal = "(0 0)                (0,0)";
    TmuxSendKeys(t, {"M-n"});  // no find yet: the box
    ASSERT_TRUE(TmuxWaitFor(t, "Find:")) << TmuxText(t);
    TmuxSendKeys(t, {"Escape"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return TmuxText(t).find("Find:") == std::string::npos; })) << TmuxText(t);
    EXPECT_EQ(StatusLine(t), normal);  // nothing searched, no complaint
    TmuxSendKeys(t, {"M-f"});
    ASSERT_TRUE(TmuxWaitFor(t, "Find:")) << TmuxText(t);
    TmuxSendText(t, "Oak");
    TmuxSendKeys(t, {"Escape"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return TmuxText(t).find("Find:") == std::string::npos; })) << TmuxText(t);
    EXPECT_EQ(StatusLine(t), normal);  // the window and cursor where they were
    TmuxSendKeys(t, {"M-f"});
    ASSERT_TRUE(TmuxWaitFor(t, "Find:")) << TmuxText(t);
    TmuxSendKeys(t, {"Enter"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return StatusLine(t) == "Type what to find"; })) << TmuxText(t);
    TmuxSendKeys(t, {"M-f"});
    ASSERT_TRUE(TmuxWaitFor(t, "Find:")) << TmuxText(t);
    TmuxSendText(t, "Oak");
    TmuxSendKeys(t, {"Enter"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return StatusLine(t) == "Match 1 of 2"; })) << TmuxText(t);
    TmuxSendKeys(t, {"M-f"});
    ASSERT_TRUE(TmuxWaitFor(t, "Find: Oak")) << TmuxText(t);  // the box keeps the last text
    TmuxSendKeys(t, {"Enter"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return StatusLine(t) == "Match 2 of 2"; })) << TmuxText(t);
    Leave(t);
}

TEST(DayOfMapping, AltUTakesAnEditBackAcrossAWindowMove) {
    Island island;
    TmuxSession t(island.dir, ShellQuote(BinPath("orvane")));
    Start(t);
    TmuxSendKeys(t, {"Right", "Right", "Down"});
    TmuxSendKeys(t, {"M-c", "C-Right"});  // Oak cleared, written back, the window moves
    ASSERT_TRUE(TmuxWaitFor(t, "(12 0)")) << TmuxText(t);
    TmuxSendKeys(t, {"M-u"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return StatusLine(t) == "Undone: square (2 1)"; })) << TmuxText(t);
    TmuxSendKeys(t, {"Down"});  // the window as near the middle as the map's corner allows
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return StatusLine(t) == "(0 0)                (2,2)"; })) << TmuxText(t);
    Leave(t);
    EXPECT_EQ(island.Now(), island.before);
}

TEST(DayOfMapping, CtrlZSuspendsAndFgComesBackWithTheEdits) {
    Island island;
    TmuxSession t(island.dir, "bash --norc --noprofile -i");
    ASSERT_TRUE(TmuxWaitFor(t, "bash")) << TmuxText(t);
    TmuxSendText(t, ShellQuote(BinPath("orvane")));
    TmuxSendKeys(t, {"Enter"});
    Start(t);
    TmuxSendKeys(t, {"Down", "Down", "m"});  // square (0 2) becomes meadow
    ASSERT_TRUE(TmuxWaitFor(t, "(0,2)")) << TmuxText(t);
    TmuxSendKeys(t, {"C-z"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return TmuxDisplay(t, "#{alternate_on}") == "0"; })) << TmuxText(t);
    ASSERT_TRUE(TmuxWaitFor(t, "Stopped")) << TmuxText(t);
    TmuxSendText(t, "fg");
    TmuxSendKeys(t, {"Enter"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return TmuxDisplay(t, "#{alternate_on}") == "1"; })) << TmuxText(t);
    ASSERT_TRUE(TmuxWaitFor(t, "(0,2)")) << TmuxText(t);  // drawn again
    EXPECT_NE(TmuxText(t).find("Me"), std::string::npos) << TmuxText(t);
    TmuxSendKeys(t, {"F1"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return island.At(island.Now(), 0, 2).ter == 2; })) << TmuxText(t);
    TmuxSendText(t, "exit");
    TmuxSendKeys(t, {"Enter"});
    int status = -1;
    EXPECT_TRUE(TmuxWaitExit(t, &status));
}

TEST(DayOfMapping, ANulByteIsAKeyOfItsOwn) {
    Island island;
    TmuxSession t(island.dir, ShellQuote(BinPath("orvane")));
    Start(t);
    TmuxSendBytes(t, std::string("\0", 1));
    TmuxSendKeys(t, {"Down"});  // moves the cursor, sets no terrain
    ASSERT_TRUE(TmuxWaitFor(t, "(0,1)")) << TmuxText(t);
    TmuxSendBytes(t, std::string("\0;", 2));  // neither leaves like F1
    TmuxSendKeys(t, {"Enter"});               // nor stops a menu
    TmuxSendBytes(t, std::string("\0", 1));
    TmuxSendKeys(t, {"Escape", "Right"});
    ASSERT_TRUE(TmuxWaitFor(t, "(1,1)")) << TmuxText(t);
    Leave(t);
    std::string now = island.Now();
    for (auto [x, y] : {std::pair{0, 0}, {0, 1}, {0, 2}, {1, 1}})
        EXPECT_EQ(island.At(now, x, y).ter, island.At(island.before, x, y).ter) << x << "," << y;
}

TEST(DayOfMapping, OverviewBesideTheScreenOfALargerTerminal) {
    Island island;
    TmuxOptions wide;
    wide.width = 100;
    wide.height = 30;
    TmuxSession t(island.dir, ShellQuote(BinPath("orvane")), wide);
    Start(t);
    // The 40 x 20 island in 18 x 5 cells from column 82, line 2 (a cell
    // twice as many squares down as across); the window (13 x 6 squares
    // from the origin) framed from column 81, line 1.
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return TmuxCells(t)[0][80].ch == U'┌'; })) << TmuxText(t);
    PaneCells cells = TmuxCells(t);
    EXPECT_EQ(cells[3][80].ch, U'└');
    EXPECT_EQ(cells[0][87].ch, U'┐');
    EXPECT_EQ(cells[5][90].ch, U'█');  // terrain 0, black
    EXPECT_EQ(cells[5][90].fg, 0);
    EXPECT_EQ(cells[6][90].ch, U' ');  // below the island
    EXPECT_EQ(cells[0][79].ch, U' ');  // column 80 of the map screen as ever
    TmuxSendKeys(t, {"C-Right"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return TmuxCells(t)[0][85].ch == U'┌'; })) << TmuxText(t);
    Leave(t);
}

// The overview's frame corner: below the screen of a 132 x 50 terminal
// (line 26), beside that of a 100 x 30 one (column 81).
bool OverviewBelow(TmuxSession& t) {
    PaneCells c = TmuxCells(t);
    return c.size() > 25 && c[25][0].ch == U'┌' && c[26][1].ch == U'█';
}
bool OverviewBeside(TmuxSession& t) {
    PaneCells c = TmuxCells(t);
    return c.size() > 1 && c[0].size() > 81 && c[0][80].ch == U'┌' && c[1][81].ch == U'█';
}

TEST(DayOfMapping, OverviewComesBackAfterEveryResizeWithoutAKey) {
    Island island;
    TmuxOptions large;
    large.width = 132;
    large.height = 50;
    TmuxSession t(island.dir, ShellQuote(BinPath("orvane")), large);
    Start(t);
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return OverviewBelow(t); })) << TmuxText(t);
    TmuxResize(t, 80, 25);
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return TmuxCells(t).size() == 25; })) << TmuxText(t);
    TmuxSendKeys(t, {"Right"});  // the panel goes away with a key at 80 x 25
    ASSERT_TRUE(TmuxWaitFor(t, "(1,0)")) << TmuxText(t);
    TmuxResize(t, 132, 50);
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return OverviewBelow(t); })) << TmuxText(t);
    TmuxResize(t, 60, 20);  // a detour through a terminal too small
    ASSERT_TRUE(TmuxWaitFor(t, "Please enlarge the terminal")) << TmuxText(t);
    TmuxResize(t, 132, 50);
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return OverviewBelow(t); })) << TmuxText(t);
    TmuxResize(t, 100, 30);  // another layout, beside the screen
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return OverviewBeside(t); })) << TmuxText(t);
    TmuxResize(t, 20, 10);  // the request to enlarge, whole, in the lines there are
    ASSERT_TRUE(TmuxWaitFor(t, "Please enlarge the\nterminal to 80 x 25\n(it is 20 x 10 now)")) << TmuxText(t);
    TmuxResize(t, 10, 3);  // too few lines for the sentence: the short form
    ASSERT_TRUE(TmuxWaitFor(t, "Enlarge to\n80 x 25")) << TmuxText(t);
    TmuxResize(t, 100, 30);
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return OverviewBeside(t); })) << TmuxText(t);
    EXPECT_NE(TmuxText(t).find("(1,0)"), std::string::npos) << TmuxText(t);
    Leave(t);
}

TEST(DayOfMapping, OverviewAfterFgIntoALargerTerminal) {
    Island island;
    TmuxOptions wide;
    wide.width = 100;
    wide.height = 30;
    TmuxSession t(island.dir, "bash --norc --noprofile -i", wide);
    ASSERT_TRUE(TmuxWaitFor(t, "bash")) << TmuxText(t);
    TmuxSendText(t, ShellQuote(BinPath("orvane")));
    TmuxSendKeys(t, {"Enter"});
    Start(t);
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return OverviewBeside(t); })) << TmuxText(t);
    for (auto [width, height] : {std::pair{132, 50}, {132, 50}}) {  // larger, then the same size
        TmuxSendKeys(t, {"C-z"});
        ASSERT_TRUE(TmuxWaitUntil(t, [&] { return TmuxDisplay(t, "#{alternate_on}") == "0"; })) << TmuxText(t);
        ASSERT_TRUE(TmuxWaitFor(t, "Stopped")) << TmuxText(t);
        TmuxResize(t, width, height);
        TmuxSendText(t, "clear; fg");
        TmuxSendKeys(t, {"Enter"});
        ASSERT_TRUE(TmuxWaitUntil(t, [&] { return TmuxDisplay(t, "#{alternate_on}") == "1"; })) << TmuxText(t);
        ASSERT_TRUE(TmuxWaitUntil(t, [&] { return OverviewBelow(t); })) << TmuxText(t);
    }
    TmuxSendKeys(t, {"F1"});
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return TmuxDisplay(t, "#{alternate_on}") == "0"; })) << TmuxText(t);
    TmuxSendText(t, "exit");
    TmuxSendKeys(t, {"Enter"});
    int status = -1;
    EXPECT_TRUE(TmuxWaitExit(t, &status));
}

// Stopped from outside and continued (SIGCONT) after the terminal was
// cleared meanwhile: the screen and the overview are drawn again, no key
// needed.
TEST(DayOfMapping, EverythingIsDrawnAgainAfterAContinue) {
    Island island;
    TmuxOptions large;
    large.width = 132;
    large.height = 50;
    TmuxSession t(island.dir, ShellQuote(BinPath("orvane")), large);
    Start(t);
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return OverviewBelow(t); })) << TmuxText(t);
    const std::string shell = TmuxDisplay(t, "#{pane_pid}");  // the editor is the shell's one child
    const pid_t pid = std::stoi(ReadFile("/proc/" + shell + "/task/" + shell + "/children"));
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    {
        std::FILE* tty = std::fopen(TmuxDisplay(t, "#{pane_tty}").c_str(), "w");
        ASSERT_NE(tty, nullptr);
        std::fputs("\033[H\033[2J", tty);  // another program clears the terminal
        std::fclose(tty);
    }
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return TmuxText(t).find("(0,0)") == std::string::npos; })) << TmuxText(t);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_TRUE(TmuxWaitUntil(t, [&] { return OverviewBelow(t) && StatusLine(t) == "(0 0)                (0,0)"; }))
        << TmuxText(t);
    Leave(t);
}

}  // namespace

}  // namespace vexmoor
