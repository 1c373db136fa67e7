#include <sys/stat.h>

#include "asmain.h"
#include "commands.h"
#include "textfile.h"
#include "mapprint.h"
#include "print_fixture.h"
#include "printer.h"
#include "prn.h"

namespace vexmoor {

namespace {

NameTables Plants() {
    NameTables names;
    names.STUFF_NO = 6;
    const char* abbr[6] = {"Oak", "Ash", "Elm", "Fox", "Yew", "Mus"};
    for (int k = 0; k < 6; k++) CopyField(names.stuff[k], sizeof names.stuff[k], abbr[k]);
    return names;
}

std::string Port() { return ReadFile("lpt2"); }

class HpMapTest : public InTempDir {
protected:
    std::string message;
    Settings settings;
    NameTables names = Plants();
    CoordSystems xy;
    MapWindow win;
};

// A narrow, short map: four columns, two rows, printed from column 1 on, so
// only three columns and two rows of cells but all 23 labels.
TEST_F(HpMapTest, PagePrintsEveryKindOfSquareAndItsLegend) {
    MakeDatabase("vxmap.dat", 4, 2,
                 {
                     {{0, 0}, square{5, 3, {1, 1, 1}}},  // left of the window: never printed
                     {{1, 0}, square{3, SCOUTED | 2, {17, 905, 2012}}},
                     {{3, 0}, square{14, 29, {1500, -5, 0}}},
                     {{1, 1}, square{0, 0, {0, 0, 2012}}},
                     {{2, 1}, square{0, 0, {950, 2003, 2999}}},
                     {{3, 1}, square{1, SCOUTED | 1, {3000, 0, 0}}},
                 });
    WriteFile("structs.dat", "12 Old watchtower\n3  Ruined shrine\n\n  7 Unused\n999 Not here\n1000 Far cairn");
    win.orgx = 1;
    xy.zerox = 1;
    xy.ydir = -1;
    ASSERT_TRUE(PrintMap(win, settings, names, xy, &message)) << message;

    std::string want = Font("1030");
    for (int i = 0; i < 23; i++) want += Goto(108 + 96 * i, 0) + std::to_string(i) + "\r\n";
    // Row 0.
    want += Font("1030") + Goto(0, 60) + "0\r\n";
    want += Font("1100") + Goto(96, 12) + "$[" + "!Z" + "/Z";
    want += Goto(96, 60) + "4\\" + "2\\" + "O\\";
    want += Goto(144, 52) + Font("1020") + "17\r\n" + Goto(144, 76) + Font("1010") + "Mus\r\n" +
            Goto(144, 100) + Font("1010") + "12\r\n";
    want += Goto(336, 52) + Font("1010") + "500\r\n" + Goto(336, 76) + Font("1020") + "-5\r\n";
    // Row 1, shown counting down.
    want += Font("1030") + Goto(0, 156) + "-1\r\n";
    want += Font("1100") + Goto(96, 108) + "!Z" + "!Z" + "\"[";
    want += Goto(96, 156) + "2\\" + "2\\" + "3\\";
    want += Goto(144, 196) + Font("1010") + "12\r\n";
    want += Goto(240, 148) + Font("1010") + "?\r\n" + Goto(240, 172) + Font("1010") + "3\r\n" +
            Goto(240, 196) + Font("1010") + "999\r\n";
    want += Goto(336, 148) + Font("1010") + "1000\r\n";
    // Legend in file order, once per occurrence; the blanks after the number
    // belong to the description.
    want += Font("1020") + Goto(0, 3000) + " 12:  Old watchtower\r\r\n" + Goto(0, 3036) +
            " 12:  Old watchtower\r\r\n" + Goto(0, 3072) + "  3:   Ruined shrine\r\r\n" + Goto(0, 3108) +
            "999:  Not here\r\r\n" + Goto(0, 3144) + "1000:  Far cairn\r\r\n";
    want += "\f";
    EXPECT_EQ(Port(), want);
}

TEST_F(HpMapTest, PageHoldsTwentyThreeColumnsAndThirtyRows) {
    MakeDatabase("vxmap.dat", 40, 40, {});
    ASSERT_TRUE(PrintMap(win, settings, names, xy, &message)) << message;
    std::string page = Port();
    std::string glyphs;
    for (int i = 0; i < 23; i++) glyphs += "!Z";
    EXPECT_NE(page.find(Goto(96, 96 * 29 + 12) + glyphs + Goto(96, 96 * 29 + 60)), std::string::npos);
    EXPECT_NE(page.find(Font("1030") + Goto(0, 96 * 29 + 60) + "29\r\n"), std::string::npos);
    EXPECT_EQ(page.find(Goto(0, 96 * 30 + 60)), std::string::npos);
}

// 250 + 33 would wrap to ESC inside the glyph run.
TEST_F(HpMapTest, TerrainPastTheTablePrintsAsTerrainZero) {
    MakeDatabase("vxmap.dat", 13, 6, {{{0, 0}, square{250, 0, {0, 0, 0}}}, {{1, 0}, square{15, 0, {0, 0, 0}}}});
    ASSERT_TRUE(PrintMap(win, settings, names, xy, &message)) << message;
    std::string damaged = Port();
    std::remove("lpt2");
    MakeDatabase("vxmap.dat", 13, 6, {});
    ASSERT_TRUE(PrintMap(win, settings, names, xy, &message)) << message;
    EXPECT_EQ(damaged, Port());
}

TEST_F(HpMapTest, AltPWritesTheScreenWindowBackBeforeItReads) {
    MakeDatabase("vxmap.dat", 30, 7, {});
    win.orgx = 1;
    win.orgy = 1;
    ASSERT_TRUE(ReadMap(win, 1, 1, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    win.mapwin[0][0] = square{7, SCOUTED, {0, 0, 0}};
    win.mapwin[20][3] = square{9, 0, {0, 0, 0}};  // outside the screen window: not saved
    win.changed = true;
    ASSERT_TRUE(PrintMap(win, settings, names, xy, &message)) << message;

    EXPECT_FALSE(win.changed);
    MapWindow back;
    ASSERT_TRUE(ReadMap(back, 0, 0, WIN_COLS, WIN_ROWS));
    EXPECT_EQ(back.mapwin[1][1].ter, 7);
    EXPECT_EQ(back.mapwin[1][1].bui, SCOUTED);
    EXPECT_EQ(back.mapwin[21][4].ter, 0);
    EXPECT_EQ(win.mapwin[20][3].ter, 0) << "the print window is read from the file";
    std::string glyphs = "([";
    for (int i = 1; i < 23; i++) glyphs += "!Z";
    EXPECT_NE(Port().find(Font("1100") + Goto(96, 12) + glyphs + Goto(96, 60)), std::string::npos);
}

TEST_F(HpMapTest, NoPrinterStillWritesBackAndOpensThePort) {
    MakeDatabase("vxmap.dat", 13, 6, {});
    ASSERT_TRUE(ReadMap(win, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    win.mapwin[2][3].ter = 4;
    win.changed = true;
    settings.printer = 0;
    ASSERT_TRUE(PrintMap(win, settings, names, xy, &message)) << message;
    EXPECT_FALSE(win.changed);
    EXPECT_TRUE(Exists("lpt2"));
    EXPECT_EQ(Port(), "");
    ASSERT_TRUE(PrintRefSheet(win, settings, names, &message)) << message;
    EXPECT_EQ(Port(), "");
}

TEST_F(HpMapTest, PortThatCannotBeOpenedIsOneLineAndPrintsNothing) {
    MakeDatabase("vxmap.dat", 13, 6, {});
    ASSERT_EQ(mkdir("lpt2", 0700), 0);
    ASSERT_TRUE(ReadMap(win, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    win.mapwin[0][0].ter = 2;
    win.changed = true;
    EXPECT_FALSE(PrintMap(win, settings, names, xy, &message));
    EXPECT_EQ(message.find("Can't open printer port 'lpt2'"), 0u) << message;
    EXPECT_FALSE(win.changed) << "the window was written back before the port was tried";
    message.clear();
    EXPECT_FALSE(PrintRefSheet(win, settings, names, &message));
    EXPECT_EQ(message.find("Can't open printer port 'lpt2'"), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

TEST_F(HpMapTest, WindowThatCannotBeWrittenBackIsNotPrintedOver) {
    MakeDatabase("vxmap.dat", 13, 6, {});
    ASSERT_TRUE(ReadMap(win, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    ASSERT_EQ(unlink("vxmap.dat"), 0);
    win.mapwin[4][5] = square{3, 0, {77, 0, 0}};
    win.changed = true;
    EXPECT_FALSE(PrintMap(win, settings, names, xy, &message));
    EXPECT_EQ(message.find("Not printed, edits kept: "), 0u) << message;
    EXPECT_NE(message.find("vxmap.dat"), std::string::npos) << message;
    EXPECT_TRUE(win.changed);
    EXPECT_EQ(win.mapwin[4][5].item[0], 77);
    EXPECT_FALSE(Exists("lpt2"));
}

TEST(StructList, HoldsTheFirstNineteenOccurrences) {
    StructList list;
    for (int n = 1; n <= 25; n++) AddStruct(list, n % 3);
    ASSERT_EQ(list.count, 19);
    for (int e = 0; e < 19; e++) EXPECT_EQ(list.num[e], (e + 1) % 3);
}

class LegendTest : public InTempDir {
protected:
    std::string Print(const StructList& list, int printer) {
        std::string error;
        EXPECT_TRUE(OpenPort(1, &error));
        PrintStructs(list, printer, 26);
        ClosePort();
        return Port();
    }
};

TEST_F(LegendTest, LaserJetColumnsHoldFiveLines) {
    std::string file;
    for (int n = 25; n >= 1; n--) file += std::to_string(n) + " s" + std::to_string(n) + "\n";
    WriteFile("structs.dat", file);
    StructList list;
    for (int n = 1; n <= 25; n++) AddStruct(list, n);

    std::string want = Font("1020");
    int k = 0;
    for (int n = 25; n >= 1; n--) {
        if (n > 19) continue;
        char num[8];
        snprintf(num, sizeof num, "%3d", n);
        want += Goto(580 * (k / 5), 3000 + 36 * (k % 5)) + num + ":  s" + std::to_string(n) + "\r\r\n";
        k++;
    }
    std::string got = Print(list, 1);
    EXPECT_EQ(got, want);
    // The nineteenth entry is the fourth line of the fourth column.
    EXPECT_NE(got.find(Goto(1740, 3108) + "  1:  s1\r\r\n"), std::string::npos);
    EXPECT_EQ(got.find(Goto(1740, 3144)), std::string::npos);
}

TEST_F(LegendTest, LongDescriptionIsCutAndTheNextLineStillRead) {
    WriteFile("structs.dat", "4 " + std::string(40, 'x') + "\r\n5 Mill\r\n-6 Pit");
    StructList list;
    for (int n : {5, 4, -6}) AddStruct(list, n);
    EXPECT_EQ(Print(list, 1), Font("1020") + Goto(0, 3000) + "  4:  " + std::string(28, 'x') + "\r\r\n" +
                                  Goto(0, 3036) + "  5:  Mill\r\r\n" + Goto(0, 3072) + " -6:  Pit\r\r\n");
}

TEST_F(LegendTest, EmptyListNeedsNoFile) {
    StructList list;
    EXPECT_EQ(Print(list, 1), "");
    EXPECT_EQ(Print(list, 2), "");
}

TEST_F(LegendTest, EpsonLinesHoldFourEntriesInColumnsOf35) {
    WriteFile("structs.dat", "1 One\n2 Two\n3 Three\n4 Four\n5 Five");
    auto entry = [](const std::string& e) { return e + std::string(35 - e.size(), ' '); };
    std::string head = Esc("%0") + Esc("!\x0D") + Esc("A\x09");
    std::string four = entry("1 One") + entry("2 Two") + entry("3 Three") + entry("4 Four") + "\n";
    struct Case {
        int count;
        std::string tail;
    } cases[] = {
        {5, entry("5 Five") + "\n"},
        {4, "\n"},
    };
    for (const Case& c : cases) {
        unlink("lpt2");
        StructList list;
        for (int n = 1; n <= c.count; n++) AddStruct(list, n);
        EXPECT_EQ(Print(list, 2), head + four + c.tail) << c.count;
    }
}

TEST_F(LegendTest, EpsonStopsAfterFiveFullLines) {
    std::string file;
    for (int n = 0; n < 30; n++) file += "8 Mill\n";
    WriteFile("structs.dat", file);
    StructList list;
    AddStruct(list, 8);
    std::string line;
    for (int e = 0; e < 4; e++) line += "8 Mill" + std::string(29, ' ');
    std::string want = Esc("%0") + Esc("!\x0D") + Esc("A\x09");
    for (int n = 0; n < 5; n++) want += line + "\n";
    EXPECT_EQ(Print(list, 2), want + "\n");
}

using LegendDeathTest = LegendTest;

TEST_F(LegendDeathTest, MissingStructsDatEndsTheProgram) {
    for (int printer : {1, 2}) {
        StructList list;
        AddStruct(list, 3);
        EXPECT_EXIT(RunAsMain([&] {
                        dup2(2, 1);
                        std::string e;
                        OpenPort(1, &e);
                        PrnText("map\n");
                        PrintStructs(list, printer, 26);
                    }),
            ::testing::ExitedWithCode(1), "^Can't find 'structs\\.dat'\n$");
        EXPECT_EQ(Port(), "map\r\n") << "what was sent stays sent";
        unlink("lpt2");
    }
}

}  // namespace

namespace {

using HpMapDeathTest = HpMapTest;

TEST_F(HpMapDeathTest, DatabaseGoneAtThePrintReadIsTheAbnormalEnd) {
    EXPECT_EXIT(RunAsMain([&] {
                    dup2(2, 1);
                    PrintMap(win, settings, names, xy, &message);
                }),
        ::testing::ExitedWithCode(3), "^\rCan't find 'vxmap\\.dat'\nAbnormal program termination\r\n$");
    EXPECT_FALSE(Exists("lpt2"));
}

}  // namespace

}  // namespace vexmoor
