/*
 * Compares the EPSON map page byte by byte with strings put together from Esc pieces. EpsMapTest
 * holds the settings, names, coordinates, window and structure list, which the tests change before
 * Page hands them to PrintMapEps. Page covers the map part alone, while the Alt-P test goes
 * through MapPrintout and so also gets the legend and the form feed. The list is shared by all
 * calls within one test and grows as item codes name structures.
 */
#include "commands.h"
#include "mapprint.h"
#include "print_fixture.h"
#include "prn.h"
#include "textfile.h"

namespace vexmoor {

namespace {

// Every ESC on the EPSON page starts one of the commands the page uses, so
// no glyph or text byte can turn into a command.
void ExpectOnlyEpsonCommands(const std::string& s) {
    // The search resumes one byte on, not past the command, so an ESC sent as an argument is
    // checked too.
    for (size_t i = s.find('\x1b'); i != std::string::npos; i = s.find('\x1b', i + 1)) {
        ASSERT_LT(i + 1, s.size());
        // std::string::find does not match the terminating NUL, so ESC followed by a zero byte
        // fails as well.
        EXPECT_NE(std::string("@!%A").find(s[i + 1]), std::string::npos) << "ESC at " << i;
    }
}

class EpsMapTest : public InTempDir {
protected:
    // Printer 2 selects the EPSON commands. Item code 900 + k names stuff[k], so "Fx" at index 3
    // answers to 903.
    void SetUp() override {
        InTempDir::SetUp();
        settings.printer = 2;
        names.STUFF_NO = 4;
        CopyField(names.stuff[3], sizeof names.stuff[3], "Fx");
    }
    std::string Page(int sx, int y0) {
        Printout out;
        PrintMapEps(out, win, xy, names, settings, list, sx, y0);
        return out.bytes;
    }
    Settings settings;
    NameTables names;
    CoordSystems xy;
    PrintWindow win;
    StructList list;
};

TEST(RightJust, PadsOnTheLeftAndNeverCuts) {
    // The width is a minimum: 12345 in width 3 keeps its five digits, so a caller with a fixed
    // field has to cut the result itself.
    struct Case {
        int number, width;
        const char* want;
    } cases[] = {{7, 4, "   7"}, {-100, 4, "-100"}, {12345, 3, "12345"}, {0, 3, "  0"}, {-5, 1, "-5"}};
    for (const Case& c : cases) EXPECT_EQ(RightJust(c.number, c.width), c.want) << c.number;
}

TEST_F(EpsMapTest, ItemsAreThreeCharacterFields) {
    // Numbers longer than the field lose their end: 3000 means structure 1000, prints as 100 and
    // is still listed as 1000, and -100 prints as -10. 904 and 939 lie past the four names and
    // print blank, while 940 and 999 print a question mark.
    struct Case {
        int code;
        const char* mode;
        const char* field;
        int added;  // to the structure list, or -1
    } cases[] = {
        {0, "!\x19", "   ", -1},   {5, "!\x19", "  5", -1},    {1500, "!Y", "500", -1}, {2007, "!Y", "  7", 7},
        {3000, "!Y", "100", 1000}, {-100, "!\x19", "-10", -1}, {903, "!Y", "Fx ", -1},  {904, "!Y", "   ", -1},
        {939, "!Y", "   ", -1},    {940, "!Y", "?  ", -1},     {999, "!Y", "?  ", -1},
    };
    for (const Case& c : cases) {
        // The list carries over from case to case, so each case compares with a copy taken just
        // before its call.
        StructList before = list;
        Printout out;
        EpsItem(out, names, list, c.code);
        EXPECT_EQ(out.bytes, Esc("%0") + Esc(c.mode) + c.field) << c.code;
        if (c.added < 0) {
            EXPECT_EQ(list.count, before.count) << c.code;
        } else {
            ASSERT_EQ(list.count, before.count + 1) << c.code;
            EXPECT_EQ(list.num[list.count - 1], c.added);
        }
    }
}

// Two columns and one row of a map narrower and shorter than the page.
TEST_F(EpsMapTest, AltPPrintsThePageTheLegendAndTheFormFeed) {
    win = WindowOn(2, 1, 0, 0,
                   {
                       {{0, 0}, square{0, 0, {0, 5, 1500}}},
                       {{1, 0}, square{2, SCOUTED | 25, {2007, 903, -100}}},
                   });
    WriteFile("structs.dat", "7 Toll bridge\n");
    // With zerox = -7 column 0 is shown as 7 and column 1 as 8, so a page that printed bare
    // indexes would fail.
    xy.zerox = -7;
    Printout out;
    std::string reason;
    ASSERT_TRUE(MapPrintout(out, win, settings, names, xy, &reason)) << reason;

    // Terrain t uses glyph codes 4t + 33 to 4t + 36 on the first two print lines of a square, and
    // structure s uses 4s + 165 to 4s + 168 on the last two. Terrain 2 thus starts at 41 = 0x29
    // and structure 0 at 165 = 0xA5.
    auto cell = [](const std::string& glyphs) { return Esc("!\x18") + Esc("%1") + glyphs; };
    auto end = Esc("!\x18") + Esc("%1") + "\xA3\n";
    std::string want = Esc("@");
    want += Esc("!\x18    ") + " " + Esc("!\x19") + "  7" + Esc("!\x18 ") + " " + Esc("!\x19") + "  8" + Esc("!\x18 ") +
            "\n";
    want += Esc("A\x08");
    // A square takes four print lines: a border line, which ends in 0xA2 when the square is
    // scouted, then one line per item. The row label stands on the second line.
    want += Esc("%0") + "    " + cell("\x21\x22") + Esc("!\x19") + "\x22\x22\x22" + cell("\x29\x2A") + Esc("!\x19") +
            "\x22\x22\xA2" + end;
    want += Esc("%0") + "   0" + cell("\x23\x24") + Esc("%0") + Esc("!\x19") + "   " + cell("\x2B\x2C") + Esc("%0") +
            Esc("!Y") + "  7" + end;
    // Structure 25 has no glyph codes of its own: the neutral structure glyph.
    want += Esc("%0") + "    " + cell("\xA5\xA6") + Esc("%0") + Esc("!\x19") + "  5" + cell("\x5D\x5E") + Esc("%0") +
            Esc("!Y") + "Fx " + end;
    want += Esc("%0") + "    " + cell("\xA7\xA8") + Esc("%0") + Esc("!Y") + "500" + cell("\x5F\x60") + Esc("%0") +
            Esc("!\x19") + "-10" + end;
    want += "    \x22\x22\x22\x22" + Esc("!\x19") + "\x22\x22\x22\x22\x22\x22\n";
    want += Esc("%0") + Esc("!\x0D") + Esc("A\x09") + "7 Toll bridge" + std::string(22, ' ') + "\n";
    want += "\f";
    EXPECT_EQ(out.bytes, want);
}

TEST_F(EpsMapTest, ColumnLabelsSplitPicaAndElite) {
    // The label is made four wide; its first character goes out in pica and the next three in
    // elite. -1234 has five characters and loses its last digit.
    win.XX = 1;
    win.YY = 0;
    struct Case {
        int sx;
        std::string pica, elite;
    } cases[] = {{7, " ", "  7"}, {-100, "-", "100"}, {-1234, "-", "123"}};
    for (const Case& c : cases) {
        std::string want = Esc("@") + Esc("!\x18    ") + c.pica + Esc("!\x19") + c.elite + Esc("!\x18 ") + "\n";
        EXPECT_EQ(Page(c.sx, 0).substr(0, want.size()), want) << c.sx;
    }
}

TEST_F(EpsMapTest, PageSizeFollowsTheSettingsTheWindowAndTheMap) {
    // Each side is the smallest of the setting, the page limit and what is left of the map. In the
    // last case that is 20 - 10 = 10 columns and 25 - 10 = 15 rows.
    struct Case {
        int epscols, epsrows, XX, YY, orgx, y0;
        int cols, rows;
    } cases[] = {
        {15, 21, 100, 100, 0, 0, 15, 21},  // the defaults
        {40, 50, 100, 100, 0, 0, 24, 30},  // the window holds 24 x 30
        {15, 21, 20, 25, 10, 10, 10, 15},  // the map ends first
    };
    for (const Case& c : cases) {
        settings.epscols = c.epscols;
        settings.epsrows = c.epsrows;
        win.XX = c.XX;
        win.YY = c.YY;
        win.orgx = c.orgx;
        std::string page = Page(0, c.y0);
        size_t map_lines = 0, pos = 0;
        while ((pos = page.find("\xA3\n", pos)) != std::string::npos) map_lines++, pos++;
        EXPECT_EQ(map_lines, size_t(4 * c.rows)) << c.epscols;
        // PrintMapEps ends with the bottom border, so its length gives the column count: 15
        // columns make 30 pica and 45 elite codes.
        std::string bottom =
            "    " + std::string(2 * c.cols, '\x22') + Esc("!\x19") + std::string(3 * c.cols, '\x22') + "\n";
        EXPECT_EQ(page.substr(page.size() - bottom.size()), bottom) << c.epscols;
    }
}

TEST_F(EpsMapTest, RowLabelsAreShownCoordinates) {
    win.XX = 1;
    win.YY = 40;
    // Shown rows are (y - zeroy) * ydir: row 10 gives (10 - 12) * -1 = 2 and row 11 gives 1.
    xy.zeroy = 12;
    xy.ydir = -1;
    settings.epsrows = 2;
    std::string page = Page(0, 10);
    EXPECT_NE(page.find(Esc("%0") + "   2" + Esc("!\x18")), std::string::npos);
    EXPECT_NE(page.find(Esc("%0") + "   1" + Esc("!\x18")), std::string::npos);
}

TEST_F(EpsMapTest, NoStructureOrTerrainByteBecomesACommand) {
    win.XX = 24;
    win.YY = 30;
    // Raised to the page limit so that each square set below is printed. The 720 squares bring in
    // terrains 0 to 14 and structure codes 0 to 63.
    settings.epscols = 24;
    settings.epsrows = 30;
    for (int i = 0; i < 24; i++)
        for (int j = 0; j < 30; j++)
            win.squares[i][j] = square{uint8_t((i + j) % 15), uint8_t(SCOUTED | (i + 24 * j) % 64), {0, 0, 0}};
    ExpectOnlyEpsonCommands(Page(0, 0));
}

// Terrain codes past the table come only from a damaged database; their
// glyph codes would wrap into control codes.
TEST_F(EpsMapTest, TerrainPastTheTablePrintsAsTerrainZero) {
    win.XX = 13;
    win.YY = 6;
    win.squares[0][0].ter = 58;  // 4 * 58 + 35 wraps to LF, 4 * 58 + 36 to FF
    std::string damaged = Page(0, 0);
    win.squares[0][0].ter = 0;
    EXPECT_EQ(damaged, Page(0, 0));
}

}  // namespace

}  // namespace vexmoor
