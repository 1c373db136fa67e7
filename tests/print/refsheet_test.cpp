/*
 * Checks the reference sheet of both printers against complete expected byte strings, then single
 * rules on parts of it. RefSheetTest writes the three input files into the temporary directory,
 * and Sheet runs SheetPrintout on them with the chosen printer. Pad, Field and Sample build the
 * expected text the way the sheet lays it out. The sheet is made in the order terrains,
 * structures, creatures, plants, closing text, and the missing-file test relies on that order.
 */
#include <unistd.h>

#include "commands.h"
#include "print_fixture.h"
#include "refsheet.h"
#include "textfile.h"

namespace vexmoor {

namespace {

// Longer text comes back uncut. The test before the subtraction keeps the unsigned difference from
// wrapping.
std::string Pad(const std::string& s, size_t width) {
    return s + std::string(s.size() < width ? width - s.size() : 0, ' ');
}

// The counts include code 0, which the sheet does not list: Tables(3, 2) gives samples for
// terrains 1 and 2 and structure 1.
NameTables Tables(int terrains, int structures) {
    NameTables names;
    names.TERRAIN = terrains;
    names.STRUCTURE = structures;
    for (int t = 0; t < terrains; t++)
        CopyField(names.tername[t], sizeof names.tername[t], "Terrain " + std::to_string(t));
    for (int s = 0; s < structures; s++)
        CopyField(names.buiname[s], sizeof names.buiname[s], "Structure " + std::to_string(s));
    return names;
}

class RefSheetTest : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        WriteInputs();
    }
    // Kept apart from SetUp so that a test that deletes an input file can put all three back.
    static void WriteInputs() {
        // Underscores keep a name in one word for the reader and are printed as spaces.
        WriteFile("vxname.dat", "1 Grey_wolf\n2 Bat\n\n17   Marsh_troll_king\n");
        WriteFile("vxplant.dat", "Oak Old_oak\nMus Giant_mushrooms\n");
        WriteFile("vxreadit.txt", "Keep out.\r\nLast line\n");
    }
    // Alt-R's sheet.
    std::string Sheet(int printer, const NameTables& names) {
        // The printer stays set after the call, and the missing-file test uses that for its own
        // SheetPrintout.
        settings.printer = printer;
        Printout out;
        std::string reason;
        EXPECT_TRUE(SheetPrintout(out, settings, names, &reason)) << reason;
        return out.bytes;
    }
    Settings settings;
};

TEST_F(RefSheetTest, LaserJetSheet) {
    std::string want = Font("1040") + GotoX(0) + "Vexmoor\r\n\r" + "Map Reference Sheet\r\n\r" + Font("1030");
    want += Goto(1000, 100) + Esc("&d3D") + "Terrain types: \r\n\r" + Esc("&d@");
    // The glyph codes are those of the map page, 33 + terrain and 50 + structure. The text is
    // printed 32 dots lower, and the move back up afterwards keeps the line step even.
    for (int t = 1; t <= 2; t++)
        want += GotoX(1000) + Font("1100") + char(33 + t) + Font("1030") + Esc("*p+32Y") + " Terrain " +
                std::to_string(t) + "\r\n\r" + Esc("*p-32Y");
    want += Goto(1500, 100) + Esc("&d3D") + "Structures: \r\n\r" + Esc("&d@");
    want += GotoX(1500) + Font("1100") + "3" + Font("1030") + Esc("*p+32Y") + " Structure 1\r\n\r" + Esc("*p-32Y");
    // The scouted sample belongs to the terrain column, so the cursor returns to x = 1000 and
    // climbs 140 dots from the end of the structure list.
    want += GotoX(1000) + Esc("*p-140Y") + Font("1100") + "[" + Font("1030") + Esc("*p+32Y") + " scouted square\r\n\r" +
            Esc("*p-32Y");
    want +=
        Goto(0, 200) + Esc("&d3D") + "\r\n\rCreatures:" + std::string(22, ' ') + "\r\n\r" + Esc("&d@") + Font("1020");
    want += "#1: " + Pad("Grey wolf", 20) + "   #2: " + Pad("Bat", 20) + "\r\n\r";
    // The third creature has no partner, and its line is still ended.
    want += "#17: " + Pad("Marsh troll king", 20) + "\r\n\r";
    want += Goto(1000, 1300) + Esc("&d3D") + Font("1030") + "Plants & other stuffs (italics): \r\n\r" + Esc("&d@") +
            Font("1020");
    want += GotoX(1000) + Pad("Oak", 20) + "         " + Pad("Old oak", 20) + "\r\n\r";
    want += GotoX(1000) + Pad("Mus", 20) + "         " + Pad("Giant mushrooms", 20) + "\r\n\r";
    // The left margin is set to column 37 for the closing text and put back to 0 after it. Lines
    // ending in CR LF and in LF alone come out the same.
    want += Font("1030") + Esc("&a37L") + "\r\n\r\n" + "Keep out.\r\nLast line\r\n" + "\r\n\r" + Esc("&a0L");
    want += "\f";
    EXPECT_EQ(Sheet(1, Tables(3, 2)), want);
}

TEST_F(RefSheetTest, LaserJetCreaturesTwoToALineNoneTwice) {
    // With an even count the last pair already ends its line, so nothing may follow it. With an
    // odd count the single name gets its own line end. A name of 40 characters is cut to 29.
    struct Case {
        std::string file;
        std::string list;
    } cases[] = {
        {"1 A\n2 B\n", "#1: " + Pad("A", 20) + "   #2: " + Pad("B", 20) + "\r\n\r"},
        {"1 A\n2 B\n3 C",
         "#1: " + Pad("A", 20) + "   #2: " + Pad("B", 20) + "\r\n\r" + "#3: " + Pad("C", 20) + "\r\n\r"},
        {"", ""},
        {"5 " + std::string(40, 'w') + "\n", "#5: " + std::string(29, 'w') + "\r\n\r"},
    };
    for (const Case& c : cases) {
        WriteFile("vxname.dat", c.file);
        std::string sheet = Sheet(1, Tables(1, 1));
        std::string head = "\r\n\rCreatures:" + std::string(22, ' ') + "\r\n\r" + Esc("&d@") + Font("1020");
        size_t from = sheet.find(head);
        size_t to = sheet.find(Goto(1000, 1300));
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        // Moves past the heading, so that the compared part holds the creature lines alone.
        from += head.size();
        EXPECT_EQ(sheet.substr(from, to - from), c.list) << c.file;
    }
}

// The leading blank counts as part of the width: "2 Bat" in width 25 is one blank, five characters
// and 19 blanks.
std::string Field(const std::string& text, size_t width) { return Esc("%0") + Esc("!\x1D") + Pad(" " + text, width); }
// One print line of a sample. A glyph is two codes wide and two lines high, so a full sample needs
// a second call with the two lower codes and a blank text.
std::string Sample(int left, int right, const std::string& text, size_t width) {
    return Esc("%1") + Esc("!\x18") + char(left) + char(right) + Field(text, width);
}

TEST_F(RefSheetTest, EpsonSheet) {
    WriteFile("vxname.dat", "1 Grey_wolf\n2 Bat\n3 Owl\n4 Elk\n17 Marsh_troll");
    WriteFile("vxplant.dat", "Oak Old_oak\nMus " + std::string(31, 'm') + "\n");
    std::string want = Esc("@") + Esc("!(") + Esc("A\x0C") + "Vexmoor\r\n" + "Map Reference Sheet\r\n";
    want += Esc("!\x88") + "Terrain types: \r\n" + Esc("A\x08");
    // Six terrains fill a line, and their lower halves must all follow before the seventh starts.
    // Terrain 1 uses codes 37 and 38 above and 39 and 40 below.
    for (int t = 1; t <= 6; t++) want += Sample(4 * t + 33, 4 * t + 34, "Terrain " + std::to_string(t), 16);
    want += "\n";
    for (int t = 1; t <= 6; t++) want += Sample(4 * t + 35, 4 * t + 36, " ", 16);
    want += "\n";
    want += Sample(4 * 7 + 33, 4 * 7 + 34, "Terrain 7", 16) + "\n";
    // The scouted sample is one line high and joins the lower line of the last terrain row.
    want += Sample(4 * 7 + 35, 4 * 7 + 36, " ", 16) + Sample(34, 162, "scouted square", 16) + "\n";
    want += Esc("A\x0C\n") + Esc("!\x88") + "Structures: \r\n" + Esc("A\x08");
    for (int s = 1; s <= 2; s++) want += Sample(4 * s + 165, 4 * s + 166, "Structure " + std::to_string(s), 22);
    want += "\n";
    for (int s = 1; s <= 2; s++) want += Sample(4 * s + 167, 4 * s + 168, " ", 22);
    want += "\n";
    want += Esc("%0") + Esc("A\x0C") + Esc("!\x88") + "\r\nCreatures:" + std::string(49, ' ') + "\r\n" + Esc("A\x09") +
            Esc("!\x1D");
    // Five fields of 25 fill the line, and the end of the list adds no second line end.
    want += Field("1 Grey wolf", 25) + Field("2 Bat", 25) + Field("3 Owl", 25) + Field("4 Elk", 25) +
            Field("17 Marsh troll", 25) + "\n";
    want += Esc("A\x0C\n") + Esc("!\x88") + "\r\nPlants & other stuffs (italics):" + std::string(26, ' ') + "\r\n" +
            Esc("A\x09") + Esc("!\x1D");
    // A line past the format is cut to what one read takes, and sent whole.
    want += Field("Oak Old oak", 25) + Field("Mus " + std::string(25, 'm'), 25) + "\n";
    want += Esc("!\x0C") + "\r\n\r\n" + "Keep out.\r\nLast line\r\n" + "\r\n" + "\f";
    EXPECT_EQ(Sheet(2, Tables(8, 3)), want);
}

TEST_F(RefSheetTest, EpsonScoutedSampleAppearsOnce) {
    // The terrain count less one is the number of samples: none, one, exactly one full line of
    // six, one more than that, and 14 over three lines.
    for (int terrains : {1, 2, 7, 8, 15}) {
        std::string sheet = Sheet(2, Tables(terrains, 1));
        std::string sample = Sample(34, 162, "scouted square", 16) + "\n";
        size_t at = sheet.find(sample);
        ASSERT_NE(at, std::string::npos) << terrains;
        EXPECT_EQ(sheet.find(sample, at + 1), std::string::npos) << terrains;
        // The structure heading must start right where the sample ends, so the sample is also the
        // last thing in the terrain part.
        EXPECT_EQ(sheet.find(Esc("A\x0C\n") + Esc("!\x88") + "Structures"), at + sample.size()) << terrains;
    }
}

TEST_F(RefSheetTest, EpsonStructuresPastTheGlyphCodesPrintTheNeutralGlyph) {
    // Structure 21 is the last whose codes fit in a byte, up to 4 * 21 + 168 = 252. For structure
    // 29 the lower left code would be 4 * 29 + 167 = 283, which wraps to 27, the ESC byte.
    std::string sheet = Sheet(2, Tables(1, 30));
    EXPECT_NE(sheet.find(Sample(93, 94, "Structure 29", 22)), std::string::npos);
    EXPECT_NE(sheet.find(Sample(95, 96, " ", 22) + "\n"), std::string::npos);
    EXPECT_NE(sheet.find(Sample(4 * 21 + 165, 4 * 21 + 166, "Structure 21", 22)), std::string::npos);
    // at() throws if an ESC is the last byte, where a plain index would yield the terminating NUL.
    for (size_t i = sheet.find('\x1b'); i != std::string::npos; i = sheet.find('\x1b', i + 1))
        EXPECT_NE(std::string("@!%A").find(sheet.at(i + 1)), std::string::npos) << "ESC at " << i;
}

// With one terrain and one structure both lists are empty, yet the scouted sample is still
// printed. Each expected string runs on into the next command, so a stray sample or line end in
// between would fail.
TEST_F(RefSheetTest, OnlyCodeZeroGivesHeadingsWithoutSamples) {
    struct Case {
        int printer;
        std::string terrain, structures;
    } cases[] = {
        {1, "Terrain types: \r\n\r" + Esc("&d@") + Goto(1500, 100),
         "Structures: \r\n\r" + Esc("&d@") + GotoX(1000) + Esc("*p-140Y")},
        {2, "Terrain types: \r\n" + Esc("A\x08") + Sample(34, 162, "scouted square", 16) + "\n" + Esc("A\x0C\n"),
         "Structures: \r\n" + Esc("A\x08") + Esc("%0") + Esc("A\x0C") + Esc("!\x88") + "\r\nCreatures:"},
    };
    for (const Case& c : cases) {
        std::string sheet = Sheet(c.printer, Tables(1, 1));
        EXPECT_NE(sheet.find(c.terrain), std::string::npos) << c.printer;
        EXPECT_NE(sheet.find(c.structures), std::string::npos) << c.printer;
    }
}

// Each file stops the sheet where it is first needed: what came before is
// the beginning of the whole sheet.
TEST_F(RefSheetTest, MissingFilesStopTheSheetWithTheirMessage) {
    struct Case {
        int printer;
        const char* file;
        const char* message;
    } cases[] = {
        {1, "vxname.dat", "Can't find file vxname.dat\n"},     {1, "vxplant.dat", "Can't find file vxplant.dat\n"},
        {1, "vxreadit.txt", "can't find file vxreadit.txt\n"}, {2, "vxname.dat", "Can't find file vxname.dat\n"},
        {2, "vxplant.dat", "Can't find file vxplant.dat\n"},   {2, "vxreadit.txt", "can't find file vxreadit.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Puts back the file that the case before removed.
        WriteInputs();
        const std::string whole = Sheet(c.printer, Tables(3, 2));
        unlink(c.file);
        Printout out;
        std::string reason;
        EXPECT_FALSE(SheetPrintout(out, settings, Tables(3, 2), &reason));
        EXPECT_EQ(reason, c.message);
        EXPECT_NE(out.bytes.find("Map Reference Sheet"), std::string::npos);
        // Strictly shorter, because a sheet that ignored the missing file would still pass the
        // prefix check below.
        EXPECT_LT(out.bytes.size(), whole.size());
        EXPECT_EQ(whole.substr(0, out.bytes.size()), out.bytes);
    }
}

}  // namespace

}  // namespace vexmoor
