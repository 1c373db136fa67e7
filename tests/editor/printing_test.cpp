// Alt-P and Alt-R as the editor runs them: what is written back and read
// around the printout, and how a failure ends.
#include <sys/stat.h>

#include "asmain.h"
#include "mapwindow.h"
#include "print_fixture.h"
#include "printing.h"
#include "session.h"

namespace vexmoor {

namespace {

// The port name is relative, so what the editor sends ends up in an ordinary file that the tests
// can compare byte for byte.
std::string Port() { return ReadFile("lpt2"); }

class PrintKeyTest : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        WriteSheetInputs();
    }
    // Kept apart from SetUp so that a test which deletes one of these files can put the full set
    // back before its next case.
    static void WriteSheetInputs() {
        WriteFile("vxname.dat", "1 Grey_wolf\n2 Bat\n");
        WriteFile("vxplant.dat", "Oak Old_oak\n");
        WriteFile("vxreadit.txt", "Keep out.\n");
    }
    std::string message;
    Settings settings;
    NameTables names;
    CoordSystems xy;
    Session session;
    // An alias into the session, so an edit made through win is the one PrintMap finds there. It
    // has to stay declared after session, since members are initialised in that order.
    MapWindow& win = session.win;
    std::vector<SquarePos> replaced;
};

TEST_F(PrintKeyTest, AltPWritesTheScreenWindowBackBeforeItReads) {
    MakeDatabase("vxmap.dat", 30, 7, {});
    win.orgx = 1;
    win.orgy = 1;
    ASSERT_TRUE(ReadMap(win, 1, 1, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    // The window was read at origin (1, 1), so cell [0][0] is map square (1, 1), which the read
    // from origin (0, 0) below finds at [1][1].
    win.mapwin[0][0] = square{7, SCOUTED, {0, 0, 0}};
    // Cell [20][3] is map square (21, 4). The map is 30 columns wide, so a terrain of 0 there
    // afterwards means the square was not written, not that it lies past the end.
    win.mapwin[20][3] = square{9, 0, {0, 0, 0}};  // outside the screen window: not saved
    win.changed = true;
    ASSERT_TRUE(PrintMap(session, settings, names, xy, &replaced, &message)) << message;

    EXPECT_FALSE(win.changed);
    MapWindow back;
    ASSERT_TRUE(ReadMap(back, 0, 0, WIN_COLS, WIN_ROWS));
    EXPECT_EQ(back.mapwin[1][1].ter, 7);
    EXPECT_EQ(back.mapwin[1][1].bui, SCOUTED);
    EXPECT_EQ(back.mapwin[21][4].ter, 0);
    EXPECT_EQ(win.mapwin[20][3].ter, 0) << "the print window is read from the file";
    // One pair for the edited square and 22 equal pairs for the empty ones after it: a printed row
    // of 23 squares, wider than the screen window.
    std::string glyphs = "([";
    for (int i = 1; i < 23; i++) glyphs += "!Z";
    EXPECT_NE(Port().find(Font("1100") + Goto(96, 12) + glyphs + Goto(96, 60)), std::string::npos);
}

// With printer 0 the map printout still succeeds, saves the window and creates the port file, but
// sends no bytes. The sheet printed after it leaves that file empty too.
TEST_F(PrintKeyTest, NoPrinterStillWritesBackAndOpensThePort) {
    MakeDatabase("vxmap.dat", 13, 6, {});
    ASSERT_TRUE(ReadMap(win, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    win.mapwin[2][3].ter = 4;
    win.changed = true;
    settings.printer = 0;
    ASSERT_TRUE(PrintMap(session, settings, names, xy, &replaced, &message)) << message;
    EXPECT_FALSE(win.changed);
    EXPECT_TRUE(Exists("lpt2"));
    EXPECT_EQ(Port(), "");
    ASSERT_TRUE(PrintRefSheet(settings, names, &message)) << message;
    EXPECT_EQ(Port(), "");
}

TEST_F(PrintKeyTest, NoPrinterPrintsNoSheetAndOpensNoPort) {
    settings.printer = 0;
    ASSERT_TRUE(PrintRefSheet(settings, names, &message)) << message;
    EXPECT_FALSE(Exists("lpt2"));
}

TEST_F(PrintKeyTest, PortThatCannotBeOpenedIsOneLineAndPrintsNothing) {
    MakeDatabase("vxmap.dat", 13, 6, {});
    // A directory under the port's name makes opening it for writing fail whatever rights the user
    // running the test has.
    ASSERT_EQ(mkdir("lpt2", 0700), 0);
    ASSERT_TRUE(ReadMap(win, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    win.mapwin[0][0].ter = 2;
    win.changed = true;
    EXPECT_FALSE(PrintMap(session, settings, names, xy, &replaced, &message));
    EXPECT_EQ(message.find("Can't open printer port 'lpt2'"), 0u) << message;
    EXPECT_FALSE(win.changed) << "the window was written back before the port was tried";
    // Emptied so that the checks below can't pass on the text the map printout left.
    message.clear();
    EXPECT_FALSE(PrintRefSheet(settings, names, &message));
    EXPECT_EQ(message.find("Can't open printer port 'lpt2'"), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

TEST_F(PrintKeyTest, WindowThatCannotBeWrittenBackIsNotPrintedOver) {
    MakeDatabase("vxmap.dat", 13, 6, {});
    ASSERT_TRUE(ReadMap(win, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    // The map goes after the window has been read, so the edit exists in memory alone and the
    // write-back has no file to go to.
    ASSERT_EQ(unlink("vxmap.dat"), 0);
    win.mapwin[4][5] = square{3, 0, {77, 0, 0}};
    win.changed = true;
    EXPECT_FALSE(PrintMap(session, settings, names, xy, &replaced, &message));
    EXPECT_EQ(message.find("Not printed, edits kept: "), 0u) << message;
    EXPECT_NE(message.find("vxmap.dat"), std::string::npos) << message;
    EXPECT_TRUE(win.changed);
    EXPECT_EQ(win.mapwin[4][5].item[0], 77);
    // The write-back comes before the port is opened, so its failure leaves no port file behind.
    EXPECT_FALSE(Exists("lpt2"));
}

TEST_F(PrintKeyTest, AltRDoesNotWriteTheWindowBack) {
    MakeDatabase("vxmap.dat", 13, 6, {});
    ASSERT_TRUE(ReadMap(win, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    win.mapwin[1][2].ter = 6;
    win.changed = true;
    ASSERT_TRUE(PrintRefSheet(settings, names, &message)) << message;
    EXPECT_TRUE(win.changed);
    // Read through a second window, because win holds the edit itself and would show 6 whatever
    // the file says.
    MapWindow file;
    ASSERT_TRUE(ReadMap(file, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    EXPECT_EQ(file.mapwin[1][2].ter, 0);
}

TEST_F(PrintKeyTest, EverySheetIsAppendedWhole) {
    ASSERT_TRUE(PrintRefSheet(settings, names, &message)) << message;
    const std::string once = Port();
    ASSERT_NE(once.find("Map Reference Sheet"), std::string::npos);
    ASSERT_TRUE(PrintRefSheet(settings, names, &message)) << message;
    // Equal to the first sheet twice over: the second run neither truncates the port nor prints
    // anything that depends on the first.
    EXPECT_EQ(Port(), once + once);
}

using PrintKeyDeathTest = PrintKeyTest;

// The legend needs structs.dat: without it the page as far as the legend
// still reaches the printer, exactly as it begins when the file is there,
// and the editor ends with the file's message.
TEST_F(PrintKeyDeathTest, MissingStructsDatEndsTheEditorAfterThePageSoFar) {
    struct Case {
        int printer;
        std::string legend;  // how the legend begins
    } cases[] = {{1, Font("1020") + Goto(0, 3000) + "  3:"}, {2, Esc("%0") + Esc("!\x0D") + Esc("A\x09") + "3"}};
    MakeDatabase("vxmap.dat", 13, 6, {{{1, 1}, square{2, 0, {2003, 0, 0}}}});
    // Each pass prints once with structs.dat to get the whole page, then removes that file and the
    // port and prints again. The port must go in between, since output is appended and the first
    // page would hide where the second stops.
    for (const Case& c : cases) {
        settings.printer = c.printer;
        WriteFile("structs.dat", "3 Old mill\n");
        ASSERT_TRUE(PrintMap(session, settings, names, xy, &replaced, &message)) << message;
        const std::string whole = Port();
        ASSERT_EQ(unlink("lpt2"), 0);
        ASSERT_EQ(unlink("structs.dat"), 0);
        EXPECT_EXIT(RunAsMain([&] {
                        // A death test matches its pattern against stderr alone, so stdout is
                        // joined to it in the child process. The same line serves the other death
                        // tests here.
                        dup2(2, 1);
                        PrintMap(session, settings, names, xy, &replaced, &message);
                    }),
                    ::testing::ExitedWithCode(1), "^Can't find 'structs\\.dat'\n$");
        const std::string sent = Port();
        ASSERT_LT(sent.size(), whole.size()) << c.printer;
        EXPECT_EQ(whole.substr(0, sent.size()), sent) << c.printer;
        // The bytes sent are a proper prefix of the whole page, and the page goes on with the
        // start of the legend, so the output stopped exactly there.
        EXPECT_EQ(whole.substr(sent.size(), c.legend.size()), c.legend) << c.printer;
        ASSERT_EQ(unlink("lpt2"), 0);
    }
}

TEST_F(PrintKeyDeathTest, DatabaseGoneAtThePrintReadIsTheAbnormalEnd) {
    // No map is made and no edit is marked, so it is the read for the printout that misses the
    // file. It ends with status 3, where a missing text file ends with 1.
    EXPECT_EXIT(RunAsMain([&] {
                    dup2(2, 1);
                    PrintMap(session, settings, names, xy, &replaced, &message);
                }),
                ::testing::ExitedWithCode(3), "^\rCan't find 'vxmap\\.dat'\nAbnormal program termination\r\n$");
    EXPECT_FALSE(Exists("lpt2"));
}

TEST_F(PrintKeyDeathTest, EditsAreSavedBeforeAMissingFileEndsTheEditor) {
    MakeDatabase("vxmap.dat", 13, 6, {});
    ASSERT_TRUE(ReadMap(win, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    win.mapwin[1][2].ter = 6;
    win.changed = true;
    unlink("vxreadit.txt");
    settings.printer = 2;
    // The end the sheet comes to finishes the session, which saves.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            EndProgram(RunSession(session, [&] {
                PrintRefSheet(settings, names, &message);
                return ProgramEnd{0};
            }));
        },
        ::testing::ExitedWithCode(1), "^can't find file vxreadit\\.txt\n$");
    // The save happened in the child process and this process's win still holds its own edit, so
    // the file is the one place where the save can be seen.
    MapWindow file;
    ASSERT_TRUE(ReadMap(file, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    EXPECT_EQ(file.mapwin[1][2].ter, 6);
}

TEST_F(PrintKeyDeathTest, MissingSheetFilesEndTheEditor) {
    struct Case {
        int printer;
        const char* file;
        const char* message;
    } cases[] = {
        {1, "vxname.dat", "^Can't find file vxname\\.dat\n$"},
        {1, "vxplant.dat", "^Can't find file vxplant\\.dat\n$"},
        {1, "vxreadit.txt", "^can't find file vxreadit\\.txt\n$"},
        {2, "vxname.dat", "^Can't find file vxname\\.dat\n$"},
        {2, "vxplant.dat", "^Can't find file vxplant\\.dat\n$"},
        {2, "vxreadit.txt", "^can't find file vxreadit\\.txt\n$"},
    };
    for (const Case& c : cases) {
        // Puts back the file the case before removed, so that just one is missing in each case.
        WriteSheetInputs();
        // The result is not checked because the first case has no port file yet. Later ones must
        // drop the old output, or its title would satisfy the check at the end of the loop.
        unlink("lpt2");
        unlink(c.file);
        settings.printer = c.printer;
        EXPECT_EXIT(RunAsMain([&] {
                        dup2(2, 1);
                        PrintRefSheet(settings, names, &message);
                    }),
                    ::testing::ExitedWithCode(1), c.message);
        EXPECT_NE(Port().find("Map Reference Sheet"), std::string::npos) << "the sheet so far stays sent";
    }
}

}  // namespace

}  // namespace vexmoor
