/*
 * Checks the LaserJet map page and the structure legend of both printers. HpMapTest goes through
 * MapPrintout, so its pages hold labels, squares, legend and the closing form feed in one string.
 * LegendTest calls PrintStructs alone, with a list filled through AddStruct. The legend reads
 * structs.dat from the test's temporary directory, so a test with listed structures writes that
 * file before it prints.
 */
#include "commands.h"
#include "mapprint.h"
#include "print_fixture.h"
#include "prn.h"
#include "textfile.h"

namespace vexmoor {

namespace {

// Six names answer to item codes 900 to 905, so 905 prints as "Mus". Code 910 has no name here and
// prints an empty text.
NameTables Plants() {
    NameTables names;
    names.STUFF_NO = 6;
    const char* abbr[6] = {"Oak", "Ash", "Elm", "Fox", "Yew", "Mus"};
    for (int k = 0; k < 6; k++) CopyField(names.stuff[k], sizeof names.stuff[k], abbr[k]);
    return names;
}

class HpMapTest : public InTempDir {
protected:
    // Alt-P's page of `w`.
    std::string Page(const PrintWindow& w) {
        Printout out;
        std::string reason;
        EXPECT_TRUE(MapPrintout(out, w, settings, names, xy, &reason)) << reason;
        return out.bytes;
    }
    // Left at its defaults, which make MapPrintout choose the LaserJet page.
    Settings settings;
    NameTables names = Plants();
    CoordSystems xy;
};

// A narrow, short map: four columns, two rows, printed from column 1 on, so
// only three columns and two rows of cells but all 23 labels.
TEST_F(HpMapTest, PagePrintsEveryKindOfSquareAndItsLegend) {
    // The items cover each way a code prints: 17 and -5 as plain numbers, 905 as a name, 1500 as
    // 500, 2012 as structure 12, 950 as a question mark and 0 as nothing at all. Structure 12
    // stands in two squares, so the legend names it twice.
    const PrintWindow w =
        WindowOn(4, 2, 1, 0,
                 {
                     {{0, 0}, square{5, 3, {1, 1, 1}}},  // left of the window: never printed
                     {{1, 0}, square{3, SCOUTED | 2, {17, 905, 2012}}},
                     {{3, 0}, square{14, 29, {1500, -5, 0}}},
                     {{1, 1}, square{0, 0, {0, 0, 2012}}},
                     {{2, 1}, square{0, 0, {950, 2003, 2999}}},
                     {{3, 1}, square{1, SCOUTED | 1, {3000, 910, 0}}},  // 910: past the names, within the table
                 });
    // Structure 7 is not on the map and must stay out of the legend. The blank line and the
    // missing last line end must not stop the reading.
    WriteFile("structs.dat", "12 Old watchtower\n3  Ruined shrine\n\n  7 Unused\n999 Not here\n1000 Far cairn");
    xy.zerox = 1;
    xy.ydir = -1;
    const std::string page = Page(w);

    std::string want = Font("1030");
    // The labels start from the shown coordinate of column 1, which is 1 - zerox = 0, and run on
    // past the map's edge.
    for (int i = 0; i < 23; i++) want += Goto(108 + 96 * i, 0) + std::to_string(i) + "\r\n";
    // Row 0.
    want += Font("1030") + Goto(0, 60) + "0\r\n";
    // Each square gives two characters per run. The first run has char(33 + terrain) and then "["
    // if scouted or "Z" if not, so terrain 3 gives "$[". The second has char(50 + structure) and a
    // backslash, so structure 2 gives "4".
    want += Font("1100") + Goto(96, 12) + "$[" + "!Z" + "/Z";
    want += Goto(96, 60) + "4\\" + "2\\" + "O\\";
    // Items sit at x = 144 + 96 * column and y = 52 + 96 * row + 24 * slot, counted from the first
    // printed column. An item of 0 leaves its slot empty, and the others keep their places.
    want += Goto(144, 52) + Font("1020") + "17\r\n" + Goto(144, 76) + Font("1010") + "Mus\r\n" + Goto(144, 100) +
            Font("1010") + "12\r\n";
    want += Goto(336, 52) + Font("1010") + "500\r\n" + Goto(336, 76) + Font("1020") + "-5\r\n";
    // Row 1, shown counting down.
    want += Font("1030") + Goto(0, 156) + "-1\r\n";
    want += Font("1100") + Goto(96, 108) + "!Z" + "!Z" + "\"[";
    want += Goto(96, 156) + "2\\" + "2\\" + "3\\";
    want += Goto(144, 196) + Font("1010") + "12\r\n";
    want += Goto(240, 148) + Font("1010") + "?\r\n" + Goto(240, 172) + Font("1010") + "3\r\n" + Goto(240, 196) +
            Font("1010") + "999\r\n";
    // Unlike the EPSON field, a four-digit structure number is printed whole.
    want += Goto(336, 148) + Font("1010") + "1000\r\n" + Goto(336, 172) + Font("1010") + "\r\n";
    // Legend in file order, once per occurrence; the blanks after the number
    // belong to the description.
    want += Font("1020") + Goto(0, 3000) + " 12:  Old watchtower\r\r\n" + Goto(0, 3036) + " 12:  Old watchtower\r\r\n" +
            Goto(0, 3072) + "  3:   Ruined shrine\r\r\n" + Goto(0, 3108) + "999:  Not here\r\r\n" + Goto(0, 3144) +
            "1000:  Far cairn\r\r\n";
    want += "\f";
    EXPECT_EQ(page, want);
}

TEST_F(HpMapTest, PageHoldsTwentyThreeColumnsAndThirtyRows) {
    std::string page = Page(WindowOn(40, 40, 0, 0));
    std::string glyphs;
    for (int i = 0; i < 23; i++) glyphs += "!Z";
    // The Goto on both sides of the run pins its length, so a 24th column would fail here.
    EXPECT_NE(page.find(Goto(96, 96 * 29 + 12) + glyphs + Goto(96, 96 * 29 + 60)), std::string::npos);
    EXPECT_NE(page.find(Font("1030") + Goto(0, 96 * 29 + 60) + "29\r\n"), std::string::npos);
    EXPECT_EQ(page.find(Goto(0, 96 * 30 + 60)), std::string::npos);
}

// 250 + 33 would wrap to ESC inside the glyph run.
TEST_F(HpMapTest, TerrainPastTheTablePrintsAsTerrainZero) {
    // Terrain 15 is the first code past the table, since 14 still prints its own glyph on the page
    // above.
    std::string damaged =
        Page(WindowOn(13, 6, 0, 0, {{{0, 0}, square{250, 0, {0, 0, 0}}}, {{1, 0}, square{15, 0, {0, 0, 0}}}}));
    EXPECT_EQ(damaged, Page(WindowOn(13, 6, 0, 0)));
}

TEST(StructList, HoldsTheFirstNineteenOccurrences) {
    StructList list;
    // Repeats are kept and the first come stay: 25 calls with 1, 2, 0, 1 and so on leave entries 0
    // to 18, and the last six calls change nothing.
    for (int n = 1; n <= 25; n++) AddStruct(list, n % 3);
    ASSERT_EQ(list.count, 19);
    for (int e = 0; e < 19; e++) EXPECT_EQ(list.num[e], (e + 1) % 3);
}

class LegendTest : public InTempDir {
protected:
    std::string Print(const StructList& list, int printer) {
        Printout out;
        std::string reason;
        EXPECT_TRUE(PrintStructs(out, list, printer, 26, &reason)) << reason;
        return out.bytes;
    }
};

TEST_F(LegendTest, LaserJetColumnsHoldFiveLines) {
    std::string file;
    // The file runs downwards while the list runs upwards, which shows that the file sets the
    // order of the legend.
    for (int n = 25; n >= 1; n--) file += std::to_string(n) + " s" + std::to_string(n) + "\n";
    WriteFile("structs.dat", file);
    StructList list;
    for (int n = 1; n <= 25; n++) AddStruct(list, n);

    std::string want = Font("1020");
    int k = 0;
    for (int n = 25; n >= 1; n--) {
        // Numbers 20 to 25 came after the list was full. They take no place on the page, so k must
        // not advance for them.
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
    // The 40 characters are cut to 28, and the rest must be skipped or it would be read as a line
    // of its own. The CR before the LF does not reach the description.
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
    // Entries must not be longer than 35 characters, or the unsigned subtraction wraps and the
    // string constructor throws.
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
    // One listed number matches all 30 file lines, so the stop after 5 * 4 = 20 entries comes from
    // the page and not from the list.
    AddStruct(list, 8);
    std::string line;
    for (int e = 0; e < 4; e++) line += "8 Mill" + std::string(29, ' ');
    std::string want = Esc("%0") + Esc("!\x0D") + Esc("A\x09");
    for (int n = 0; n < 5; n++) want += line + "\n";
    EXPECT_EQ(Print(list, 2), want + "\n");
}

TEST_F(LegendTest, MissingStructsDatStopsThePrintout) {
    for (int printer : {1, 2}) {
        StructList list;
        AddStruct(list, 3);
        Printout out;
        // Text already in the printout shows that a failed legend neither clears it nor adds to
        // it.
        PrnText(out, "map\n");
        std::string reason;
        EXPECT_FALSE(PrintStructs(out, list, printer, 26, &reason));
        EXPECT_EQ(reason, "Can't find 'structs.dat'\n");
        EXPECT_EQ(out.bytes, "map\r\n") << "what was made stays for the printer";
    }
}

}  // namespace

}  // namespace vexmoor
