// The real terminal backend, end to end: keyecho runs in tmux, real key
// sequences go in, the pane's characters and colours come out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "console.h"
#include "run_program.h"
#include "screen.h"
#include "tmux.h"

namespace vexmoor {

namespace {

class TerminalTest : public ::testing::Test {
protected:
    std::string dir = MakeTempDir();
    ~TerminalTest() override { RemoveTree(dir); }

    // keyecho under a shell that reports afterwards whether the terminal's
    // modes came back and how the program ended.
    std::string Command(const std::string& args = "") {
        return "saved=$(stty -g); " + ShellQuote(KEYECHO) + " " + args +
               "; status=$?; [ \"$(stty -g)\" = \"$saved\" ] && echo 'tty modes restored'; echo \"exit $status\"";
    }

    static std::string Line(const PaneCells& cells, int line) {
        std::string s;
        for (const PaneCell& c : cells.at(size_t(line - 1))) AppendUtf8(s, c.ch);
        return s;
    }

    static std::u32string Chars(const PaneCells& cells, int line, int col, int n) {
        std::u32string s;
        for (int i = 0; i < n; i++) s += cells.at(size_t(line - 1)).at(size_t(col - 1 + i)).ch;
        return s;
    }

    static void ExpectScreenDrawn(const PaneCells& cells) {
        ASSERT_GE(cells.size(), 25u);
        EXPECT_TRUE(Chars(cells, 3, 2, 10) == U"\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2557");
        EXPECT_TRUE(Chars(cells, 4, 2, 10) == U"\u2551\u00e1\u00f3\u00fa \u00c7\u00fc\u2591\u2588\u2551");
        EXPECT_TRUE(Chars(cells, 5, 2, 3) == U"\u255a\u2550\u2550");
        EXPECT_TRUE(Chars(cells, 3, 14, 3) == U"\u250c\u2500\u2510");
        EXPECT_TRUE(Chars(cells, 4, 14, 3) == U"\u2502 \u2502");
        EXPECT_TRUE(Chars(cells, 5, 14, 3) == U"\u2514\u2500\u2518");
        EXPECT_EQ(cells[24][79].ch, U'*');
        EXPECT_EQ(cells[0][0].fg, WHITE);
        EXPECT_EQ(cells[0][0].bg, BLUE);
        EXPECT_EQ(cells[2][1].fg, YELLOW);
        for (int bg = 0; bg < 8; bg++)
            for (int fg = 0; fg < 16; fg++) {
                const PaneCell& c = cells[size_t(7 + bg)][size_t(2 * fg)];
                EXPECT_EQ(c.ch, char32_t('A' + fg));
                EXPECT_EQ(c.fg, fg) << "chart cell " << fg << "/" << bg;
                EXPECT_EQ(c.bg, bg) << "chart cell " << fg << "/" << bg;
            }
    }

    // The program's pid, from its title line.
    static int Pid(TmuxSession& t) {
        std::string text = TmuxText(t);
        size_t at = text.find("keyecho pid ");
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 12);
    }
};

TEST_F(TerminalTest, ShowsTheScreenAndLeavesItBehindOnF1) {
    TmuxSession t(dir, Command("--ask"));
    ASSERT_TRUE(TmuxWaitFor(t, "Press y or n:")) << TmuxText(t);
    TmuxSendText(t, "xy");  // keys on the plain console: no echo, only y or n counts
    ASSERT_TRUE(TmuxWaitFor(t, "key 0: 32")) << TmuxText(t);
    EXPECT_EQ(TmuxDisplay(t, "#{alternate_on} #{cursor_x},#{cursor_y}"), "1 39,21");
    ExpectScreenDrawn(TmuxCells(t));

    TmuxSendKeys(t, {"F1"});
    ASSERT_TRUE(TmuxWaitFor(t, "exit 0")) << TmuxText(t);
    EXPECT_EQ(TmuxDisplay(t, "#{alternate_on}"), "0");
    std::string all = TmuxText(t, true);
    EXPECT_NE(all.find("keyecho: before the map\nPress y or n: y\nkeyecho pid "), std::string::npos) << all;
    EXPECT_NE(all.find("key 1: 0 59"), std::string::npos) << all;
    EXPECT_NE(all.find("F1 ends"), std::string::npos) << all;
    EXPECT_NE(all.find("*\ntty modes restored\nexit 0"), std::string::npos) << all;

    // The printed copy keeps the colours: find the chart in it.
    PaneCells cells = TmuxCells(t, true);
    size_t chart = 0;
    while (chart < cells.size() && Line(cells, int(chart + 1)).rfind("A#B#C#", 0) != 0) chart++;
    ASSERT_LT(chart + 8, cells.size());
    for (int bg = 0; bg < 8; bg++)
        for (int fg = 0; fg < 16; fg++) {
            EXPECT_EQ(cells[chart + size_t(bg)][size_t(2 * fg)].fg, fg) << fg << "/" << bg;
            EXPECT_EQ(cells[chart + size_t(bg)][size_t(2 * fg)].bg, bg) << fg << "/" << bg;
        }
}

// Messages written just before the end are not lost with the alternate
// screen: they follow the last picture.
TEST_F(TerminalTest, MessagesBeforeAnAbnormalEndStayReadable) {
    TmuxSession t(dir, Command());
    ASSERT_TRUE(TmuxWaitFor(t, "key 0: 32")) << TmuxText(t);
    TmuxSendText(t, "!");
    ASSERT_TRUE(TmuxWaitFor(t, "exit 3")) << TmuxText(t);
    EXPECT_EQ(TmuxDisplay(t, "#{alternate_on}"), "0");
    std::string all = TmuxText(t, true);
    EXPECT_NE(all.find("F1 ends" + std::string(72, ' ') +
                       "*\nCan't find 'nowhere.dat'\nconsole: \u00e1\u00f3\u00fa\n"
                       "Abnormal program termination\ntty modes restored\nexit 3"),
              std::string::npos)
        << all;
}

TEST_F(TerminalTest, KeysArriveInThePcForm) {
    struct KeyCase {
        std::string tmux_key;  // a tmux key name, or raw bytes after "hex:"
        std::string shown;     // what keyecho shows for it
    };
    const KeyCase cases[] = {
        {"Up", "0 72"},          {"Down", "0 80"},     {"Left", "0 75"},  {"Right", "0 77"},   {"Home", "0 71"},
        {"End", "0 79"},         {"PPage", "0 73"},    {"NPage", "0 81"}, {"IC", "0 82"},      {"DC", "0 83"},
        {"C-Left", "0 115"},     {"C-Right", "0 116"}, {"C-Up", "0 141"}, {"C-Down", "0 145"}, {"M-c", "0 46"},
        {"M-g", "0 34"},         {"M-k", "0 37"},      {"M-p", "0 25"},   {"M-r", "0 19"},     {"M-s", "0 31"},
        {"M-K", "0 37"},         {"Escape", "27"},     {"Tab", "9"},      {"BSpace", "8"},     {"C-h", "8"},
        {"Enter", "13"},         {"a", "97"},          {"7", "55"},       {"F2", "0 60"},      {"BTab", "0 15"},
        {"hex:\xc3\xa1", "160"},  // UTF-8 a acute
        {"hex:\xe7", "0 34"},     // Alt-G with the 8th bit
        {"hex:\033[[B", "0 60"},  // F2 from the Linux console
        {"hex:\033[1;3D", ""},    // unknown (Alt-Left): nothing
    };
    TmuxSession t(dir, Command());
    ASSERT_TRUE(TmuxWaitFor(t, "key 0: 32")) << TmuxText(t);
    int count = 0;
    for (const KeyCase& c : cases) {
        if (c.tmux_key.rfind("hex:", 0) == 0) TmuxSendBytes(t, c.tmux_key.substr(4));
        else TmuxSendKeys(t, {c.tmux_key});
        if (c.shown.empty()) continue;  // the next key shows that nothing came
        std::string want = "key " + std::to_string(++count) + ": " + c.shown + "\n";
        ASSERT_TRUE(TmuxWaitFor(t, want)) << c.tmux_key << "\n" << TmuxText(t);
    }
    TmuxSendKeys(t, {"F1"});
    ASSERT_TRUE(TmuxWaitFor(t, "key " + std::to_string(++count) + ": 0 59\n")) << TmuxText(t);
    ASSERT_TRUE(TmuxWaitFor(t, "exit 0")) << TmuxText(t);
}

// An Esc on its own stays an Esc even when a letter follows soon after.
TEST_F(TerminalTest, EscAloneIsToldFromAlt) {
    TmuxSession t(dir, ShellQuote(KEYECHO));
    ASSERT_TRUE(TmuxWaitFor(t, "key 0: 32")) << TmuxText(t);
    TmuxSendKeys(t, {"Escape"});
    ASSERT_TRUE(TmuxWaitFor(t, "key 1: 27\n")) << TmuxText(t);
    TmuxSendKeys(t, {"g"});
    ASSERT_TRUE(TmuxWaitFor(t, "key 2: 103\n")) << TmuxText(t);
    TmuxSendKeys(t, {"Escape", "g"});  // in one write: Alt-G
    ASSERT_TRUE(TmuxWaitFor(t, "key 3: 0 34\n")) << TmuxText(t);
    TmuxSendKeys(t, {"F1"});
    int status = -1;
    ASSERT_TRUE(TmuxWaitExit(t, &status))
        << TmuxDisplay(t, "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}") << "\n"
        << TmuxText(t);
    EXPECT_EQ(status, 0);
}

TEST_F(TerminalTest, SmallTerminalGetsAMessageThenTheScreenAgain) {
    TmuxSession t(dir, Command());
    ASSERT_TRUE(TmuxWaitFor(t, "key 0: 32")) << TmuxText(t);
    TmuxResize(t, 60, 20);
    ASSERT_TRUE(TmuxWaitFor(t, "Please enlarge the terminal to 80 x 25 (it is 60 x 20 now)")) << TmuxText(t);
    EXPECT_EQ(TmuxText(t).find("keyecho pid"), std::string::npos);
    TmuxSendKeys(t, {"Up"});  // keys still work meanwhile
    TmuxResize(t, 80, 25);
    ASSERT_TRUE(TmuxWaitFor(t, "key 1: 0 72")) << TmuxText(t);
    ExpectScreenDrawn(TmuxCells(t));
    TmuxResize(t, 100, 30);  // larger: the screen stays at the top left
    ASSERT_TRUE(TmuxWaitFor(t, "key 1: 0 72")) << TmuxText(t);
    ExpectScreenDrawn(TmuxCells(t));
}

TEST_F(TerminalTest, SignalsCallTheHandlerAndRestoreTheTerminal) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        std::string sub = dir + "/" + std::to_string(sig);
        ASSERT_EQ(system(("mkdir " + ShellQuote(sub)).c_str()), 0);
        TmuxSession t(sub, Command());
        ASSERT_TRUE(TmuxWaitFor(t, "key 0: 32")) << TmuxText(t);
        int pid = Pid(t);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, sig), 0);
        ASSERT_TRUE(TmuxWaitFor(t, "exit " + std::to_string(128 + sig))) << TmuxText(t);
        EXPECT_EQ(TmuxDisplay(t, "#{alternate_on}"), "0");
        EXPECT_NE(TmuxText(t).find("tty modes restored"), std::string::npos) << TmuxText(t);
        EXPECT_EQ(ReadFile(sub + "/signal.txt"), "signal " + std::to_string(sig) + "\n");
    }
}

// TERM=screen offers 8 colours: bright foregrounds come as bold, and the
// modified keys are not in its terminfo entry but still known.
TEST_F(TerminalTest, EightColourTerminal) {
    TmuxOptions eight;
    eight.term = "screen";
    TmuxSession t(dir, Command(), eight);
    ASSERT_TRUE(TmuxWaitFor(t, "key 0: 32")) << TmuxText(t);
    PaneCells cells = TmuxCells(t);
    for (int bg = 0; bg < 8; bg++)
        for (int fg = 0; fg < 16; fg++) {
            const PaneCell& c = cells.at(size_t(7 + bg)).at(size_t(2 * fg));
            EXPECT_EQ(c.fg, fg & 7) << fg << "/" << bg;
            EXPECT_EQ(c.bold, fg >= 8) << fg << "/" << bg;
            EXPECT_EQ(c.bg, bg) << fg << "/" << bg;
        }
    TmuxSendKeys(t, {"C-Left"});
    ASSERT_TRUE(TmuxWaitFor(t, "key 1: 0 115")) << TmuxText(t);
    TmuxSendKeys(t, {"Home"});
    ASSERT_TRUE(TmuxWaitFor(t, "key 2: 0 71")) << TmuxText(t);
    TmuxSendKeys(t, {"M-k"});
    ASSERT_TRUE(TmuxWaitFor(t, "key 3: 0 37")) << TmuxText(t);
}

// Outside UTF-8 the boxes come from the terminal's line-drawing set and the
// accented letters lose their accents.
TEST_F(TerminalTest, LocaleWithoutUtf8) {
    TmuxOptions narrow;
    narrow.env = {"LC_ALL=C"};
    TmuxSession t(dir, Command(), narrow);
    ASSERT_TRUE(TmuxWaitFor(t, "key 0: 32")) << TmuxText(t);
    PaneCells cells = TmuxCells(t);
    EXPECT_TRUE(Chars(cells, 3, 2, 10) == U"lqqqqqqqqk");  // tmux shows the set's letters
    EXPECT_TRUE(Chars(cells, 4, 2, 10) == U"xaou Cua0x");
    TmuxSendBytes(t, "\xe7");  // the 8th bit is Alt here
    ASSERT_TRUE(TmuxWaitFor(t, "key 1: 0 34")) << TmuxText(t);
    TmuxSendKeys(t, {"F1"});
    ASSERT_TRUE(TmuxWaitFor(t, "exit 0")) << TmuxText(t);
    EXPECT_NE(TmuxText(t, true).find("\n +--------+  +-+\n |aou Cu##|  | |\n"), std::string::npos) << TmuxText(t, true);
}

// The Linux console has no alternate screen: the last picture simply stays,
// and it is not printed a second time (only its last line, which leaving
// full-screen mode wipes).
TEST_F(TerminalTest, TerminalWithoutAlternateScreen) {
    TmuxOptions console;
    console.term = "linux";
    TmuxSession t(dir, Command(), console);
    ASSERT_TRUE(TmuxWaitFor(t, "key 0: 32")) << TmuxText(t);
    TmuxSendKeys(t, {"Right", "F1"});
    ASSERT_TRUE(TmuxWaitFor(t, "exit 0")) << TmuxText(t);
    std::string all = TmuxText(t, true);
    EXPECT_NE(all.find("key 2: 0 59"), std::string::npos) << all;
    EXPECT_EQ(all.find("keyecho pid"), all.rfind("keyecho pid")) << all;
    EXPECT_NE(all.find("F1 ends" + std::string(72, ' ') + "*\ntty modes restored"), std::string::npos) << all;
}

// Without a terminal, keys come from standard input and the full screen
// cannot start; the end of that input is a hangup.
TEST(TerminalWithoutTty, ConsoleKeysFromInputAndNoMapScreen) {
    const struct {
        std::string input, err;
        int status;
        std::string signal_file;
    } cases[] = {
        {"xn", "keyecho: before the map\nPress y or n: n\n\rThe map screen needs a terminal\n", 1, ""},
        {"x", "keyecho: before the map\nPress y or n: ", 128 + SIGHUP, "signal 1\n"},
    };
    for (const auto& c : cases) {
        RunResult r = RunProgram("../tests/keyecho", {"--ask"}, {}, c.input);
        EXPECT_EQ(r.err, c.err) << c.input;
        EXPECT_EQ(r.out, "") << c.input;
        EXPECT_EQ(r.status, c.status) << c.input;
        EXPECT_EQ(r.files.count("signal.txt") ? r.files["signal.txt"] : "", c.signal_file) << c.input;
    }
}

// A terminal that cannot place the cursor cannot show the map.
TEST_F(TerminalTest, DumbTerminalIsRefused) {
    TmuxOptions dumb;
    dumb.term = "dumb";
    TmuxSession t(dir, Command(), dumb);
    ASSERT_TRUE(TmuxWaitFor(t, "exit 1")) << TmuxText(t);
    EXPECT_NE(TmuxText(t).find("keyecho: before the map\nThe map screen needs a terminal\ntty modes restored\n"),
              std::string::npos)
        << TmuxText(t);
}

// A terminal closed under the program: it hears of it, as from SIGHUP, and ends.
TEST_F(TerminalTest, ClosedTerminalEndsTheProgram) {
    int pid;
    {
        TmuxSession t(dir, Command());
        ASSERT_TRUE(TmuxWaitFor(t, "key 0: 32")) << TmuxText(t);
        pid = Pid(t);
        ASSERT_GT(pid, 0);
    }  // the server goes, and the pane with it
    bool ended = false;
    for (int i = 0; i < 500 && !ended; i++) {
        ended = kill(pid, 0) != 0;
        if (!ended) usleep(20000);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(ReadFile(dir + "/signal.txt"), "signal 1\n");
}

}  // namespace

}  // namespace vexmoor
