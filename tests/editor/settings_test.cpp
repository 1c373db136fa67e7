/*
 * Checks the readers for the setup, plants and terrain files, and the coordinate translation that
 * setup lines configure. Most tests put text in a temporary stream, run a reader through a helper
 * that returns its tables and messages together, and compare these with expected rows. Setup
 * complaints arrive through a console sink and gather in one shared string, so the string must be
 * cleared and the sink set before a read, and the sink removed after it. The plant and terrain
 * readers return success and write their message into a string instead. The last tests work in a
 * temporary directory, because the Load functions open their files by name there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console.h"
#include "run_program.h"
#include "settings.h"

namespace vexmoor {

namespace {

// A stream holding exactly `text` (NUL bytes and all).
struct Stream {
    // The temporary file is deleted by the system when it is closed, so nothing is left on disk.
    // The struct owns the handle and closes it once; a copy would close it a second time.
    FILE* f = std::tmpfile();
    explicit Stream(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), f);
        // Writing leaves the position at the end of the file; without the rewind a reader would
        // see an empty stream.
        std::rewind(f);
    }
    ~Stream() { std::fclose(f); }
};

// CatchConsole receives nothing but the text, so the tests that use it share this string as the
// place to collect.
std::string console;
void CatchConsole(std::string_view text) { console.append(text); }

struct SetupResult {
    Settings s;
    // This is the name the reader starts from, so a test that finds it unchanged knows that no
    // DBAS line took effect.
    std::string dbname = "vxmap.dat";
    CoordSystems xy;
    std::string console;
};

SetupResult ReadSetupText(const std::string& text) {
    SetupResult r;
    // Text from an earlier read would otherwise be counted as output of this one.
    console.clear();
    SetConsoleSink(CatchConsole);
    Stream in(text);
    ReadSetup(in.f, r.s, r.dbname, r.xy);
    // The sink comes off before returning, so later console output no longer lands in the shared
    // string. The copy below keeps this run's text apart from the next one's.
    SetConsoleSink(nullptr);
    r.console = console;
    return r;
}

// The line is quoted with its own line break if it had one, so "b\n" puts the closing quote on the
// next screen line, while a last line without a break is closed at once.
std::string Unrecognized(const std::string& line) { return "\rSETUP.TXT: Unrecognized line: '" + line + "'\n"; }

// ---- setup.txt: settings lines ----

struct SettingsCase {
    std::string text;
    // Expected numbers after the read. Empty text gives 1, 26, 1, 15, 21, so a row that differs
    // from these shows what its lines changed.
    int lpt2, pagecode, printer, epscols, epsrows;
    std::string dbname, console;
};

TEST(ReadSetup, SettingsLines) {
    const std::string D = "vxmap.dat";
    // Bad values differ in effect: PORT keeps the earlier setting, PAGE goes back to 26 even after
    // LETTER, and PRTR sets 0. Keywords match on their first letters, which is why PORTABLE counts
    // as PORT. EPSON sizes stop at 24 and 30, and zeros leave 15 and 21. In "EPSON 10  12" the
    // second space ends the reading of the rows, so 21 stays. The explicit length 33 in the NUL
    // row keeps the bytes behind the first NUL, which a plain literal would drop.
    const SettingsCase cases[] = {
        {"", 1, 26, 1, 15, 21, D, ""},
        {"\n;PORT: LPT1\n\n", 1, 26, 1, 15, 21, D, ""},
        {"PORT: LPT1\n", 0, 26, 1, 15, 21, D, ""},
        {"PORT:LPT1\nPORT:   LPT2\n", 1, 26, 1, 15, 21, D, ""},
        {"PORTABLE: LPT1x", 0, 26, 1, 15, 21, D, ""},
        {"PORT: LPT1\nPORT: lpt1\n", 0, 26, 1, 15, 21, D, "\rSETUP.TXT: Can't use PORT: lpt1\n\n"},
        {"PORT: LPT3", 1, 26, 1, 15, 21, D, "\rSETUP.TXT: Can't use PORT: LPT3\n"},
        {"PORT LPT1\n", 1, 26, 1, 15, 21, D, "\rSETUP.TXT: Can't use PORT: \n"},
        {"PAGE: LETTER\n", 1, 2, 1, 15, 21, D, ""},
        {"PAGE: LETTER\nPAGE: A4\n", 1, 26, 1, 15, 21, D, ""},
        {"PAGE: LETTER\nPAGE: Legal\n", 1, 26, 1, 15, 21, D, "\rSETUP.TXT: Can't use PAGE: Legal\n\n"},
        {"PAGE:\n", 1, 26, 1, 15, 21, D, "\rSETUP.TXT: Can't use PAGE: \n"},
        {"DBAS: map2.dat old\n", 1, 26, 1, 15, 21, "map2.dat", ""},
        {"DBAS:\tmap.dat\n", 1, 26, 1, 15, 21, "\tmap.dat", ""},
        {"DBAS: a.dat\nDBAS: island-of-vexmoor.dat", 1, 26, 1, 15, 21, "island-of-vexmoor.dat", ""},
        {"DBAS:\n", 1, 26, 1, 15, 21, "", ""},
        {"PRTR: HP\n", 1, 26, 1, 15, 21, D, ""},
        {"PRTR: EPSON\n", 1, 26, 2, 15, 21, D, ""},
        {"PRTR: EPSON 12 18\n", 1, 26, 2, 12, 18, D, ""},
        {"PRTR: EPSON   10 12", 1, 26, 2, 10, 12, D, ""},
        {"PRTR: EPSON 10  12\n", 1, 26, 2, 10, 21, D, ""},
        {"PRTR: EPSON 0 0\n", 1, 26, 2, 15, 21, D, ""},
        {"PRTR: EPSON 16 22\n", 1, 26, 2, 16, 22, D, ""},  // the most that fit an 8.5 x 11-inch page
        {"PRTR: EPSON 17 23\n", 1, 26, 2, 17, 23, D, ""},  // a wide carriage, continuous forms
        {"PRTR: EPSON 24 30\n", 1, 26, 2, 24, 30, D, ""},  // the whole print window
        {"PRTR: EPSON 25 31\n", 1, 26, 2, 24, 30, D, ""},
        {"PRTR: EPSON 12 18\nPRTR: HP\n", 1, 26, 1, 12, 18, D, ""},
        {"PRTR: LASER\n", 1, 26, 0, 15, 21, D, "\rSETUP.TXT: Can't use PRINTER: LASER\n\n"},
        {"port: LPT1\n", 1, 26, 1, 15, 21, D, Unrecognized("port: LPT1\n")},
        {" PORT: LPT1\nHello", 1, 26, 1, 15, 21, D, Unrecognized(" PORT: LPT1\n") + Unrecognized("Hello")},
        // DOS line ends read as plain line breaks.
        {"PORT: lpt1\r\nDBAS: a.dat\r\n", 1, 26, 1, 15, 21, "a.dat", "\rSETUP.TXT: Can't use PORT: lpt1\n\n"},
        // A NUL byte ends the line.
        {std::string("PORT: LPT1\0junk\nOdd\0PAGE: LETTER\n", 33), 0, 26, 1, 15, 21, D, Unrecognized("Odd")},
        // Quoted text sends the terminal no command: control codes show as '?',
        // code page 437's letters stay, the line's own break stays.
        {"\x1b]0;T\x07\x1b[2J\r\t\x7f\x82\n", 1, 26, 1, 15, 21, D, Unrecognized("?]0;T??[2J???\x82\n")},
        {"PORT: \x1b[31mLPT1\n", 1, 26, 1, 15, 21, D, "\rSETUP.TXT: Can't use PORT: ?[31mLPT1\n\n"},
        {"PAGE: A\r4", 1, 26, 1, 15, 21, D, "\rSETUP.TXT: Can't use PAGE: A?4\n"},
        {"PRTR: \x1b[H\n", 1, 26, 0, 15, 21, D, "\rSETUP.TXT: Can't use PRINTER: ?[H\n\n"},
    };
    for (const SettingsCase& c : cases) {
        // Prints the row's text with a failure, since all rows share the same expectation lines.
        SCOPED_TRACE(c.text);
        SetupResult r = ReadSetupText(c.text);
        EXPECT_EQ(r.s.lpt2, c.lpt2);
        EXPECT_EQ(r.s.pagecode, c.pagecode);
        EXPECT_EQ(r.s.printer, c.printer);
        EXPECT_EQ(r.s.epscols, c.epscols);
        EXPECT_EQ(r.s.epsrows, c.epsrows);
        EXPECT_EQ(r.dbname, c.dbname);
        // A rejected value is quoted with its line break and the message adds its own, so such
        // rows end in two breaks, or in one where the text ended without a break.
        EXPECT_EQ(r.console, c.console);
    }
}

TEST(ReadSetup, LinesAreReadThroughA200ByteBuffer) {
    // 199 characters and the line break: one line, the break read as an empty line.
    std::string name(193, 'a');
    // "DBAS: " is 6 characters and the name 193, together 199, which with the closing NUL fills
    // 200 bytes and leaves the break for the next read.
    SetupResult r = ReadSetupText("DBAS: " + name + "\n");
    EXPECT_EQ(r.dbname, name);
    EXPECT_EQ(r.console, "");

    // One more character spills into a line of its own.
    r = ReadSetupText("DBAS: " + name + "b\n");
    // The name is cut to the part that fitted; the spilled "b" is not joined to it but reported as
    // a line with no keyword.
    EXPECT_EQ(r.dbname, name);
    EXPECT_EQ(r.console, Unrecognized("b\n"));

    // A huge line is taken in 199-character pieces.
    std::string huge(10000, 'x');
    std::string want;
    // 10000 characters make 50 full pieces of 199 and a last one of 50, so 51 complaints are
    // expected, none with a line break inside the quotes.
    for (size_t i = 0; i < huge.size(); i += 199) want += Unrecognized(huge.substr(i, 199));
    r = ReadSetupText(huge);
    EXPECT_EQ(r.console, want);
}

// ---- setup.txt: coordinate systems ----

struct Sys {
    // The origin in database squares and the direction of y: -1 after UP, 1 otherwise.
    int zerox, zeroy, ydir;
    std::string name;
};

struct XyCase {
    std::string text;
    // Lines without a name are not counted, though their numbers are still stored in the slot.
    int count;
    std::vector<Sys> slots;  // the counted ones, then the uncounted one if checked
};

TEST(ReadSetup, CoordinateLines) {
    // UP takes two characters and any other direction takes four, whatever they are: "North" loses
    // "Nort" and leaves the name "h". In "5  7 UP Name" the doubled space makes the second number
    // 0, and "7 UP" is then skipped as the direction. Names end at a space, but not at a tab, and
    // are cut or padded to seven characters. A nameless line leaves its slot free, so the next
    // line writes over it.
    const XyCase cases[] = {
        {"XY: 10 20 UP North\n", 1, {{10, 20, -1, "North  "}}},
        {"XY: 10 20 UP North", 1, {{10, 20, -1, "North  "}}},
        {"XY: 5  7 UP Name\n", 1, {{5, 0, 1, "Name   "}}},
        {"XY: 3 4 DOWN\n", 0, {{3, 4, 1, ""}}},
        {"XY: 3 4 DOWN\nXY: -1 -2 DOWN South\n", 1, {{-1, -2, 1, "South  "}}},
        {"XY: 1 2 DOWN Longitude\nXY: 3 4 DOWN Exactly\n", 2, {{1, 2, 1, "Longitu"}, {3, 4, 1, "Exactly"}}},
        {"XY: 1 2 UPHill\n", 1, {{1, 2, -1, "Hill   "}}},
        {"XY: 1 2   XXXXName\n", 1, {{1, 2, 1, "Name   "}}},
        {"XY: 0 0 North\n", 1, {{0, 0, 1, "h      "}}},
        {"XY: 1 2 DOWN A B\n", 1, {{1, 2, 1, "A      "}}},
        {"XY: 1 2 DOWN Tab\tName\n", 1, {{1, 2, 1, "Tab\tNam"}}},
        {"XYZ: 1 2 DOWN Zed\n", 1, {{1, 2, 1, "Zed    "}}},
        {"XY: 1 2 DOWN C\r\n", 1, {{1, 2, 1, "C      "}}},
        {"XY 1 2 DOWN Nocolon\n", 0, {{0, 0, 1, ""}}},
        {"XY: 1 2 DOWN", 0, {{1, 2, 1, ""}}},
        {"XY:7\n", 0, {{7, 0, 1, ""}}},
    };
    for (const XyCase& c : cases) {
        SCOPED_TRACE(c.text);
        SetupResult r = ReadSetupText(c.text);
        EXPECT_EQ(r.xy.XYSYS_NO, c.count);
        EXPECT_EQ(r.console, "");
        for (size_t k = 0; k < c.slots.size(); k++) {
            const XYSys& got = r.xy.xysys[k];
            EXPECT_EQ(got.zerox, c.slots[k].zerox);
            EXPECT_EQ(got.zeroy, c.slots[k].zeroy);
            EXPECT_EQ(got.ydir, c.slots[k].ydir);
            EXPECT_EQ(std::string(got.xyname), c.slots[k].name);
        }
        // Slot 0 is active afterwards.
        EXPECT_EQ(r.xy.xyactive, 0);
        // The active origin and direction are held beside the slots and must match slot 0 even
        // when no system is counted: "XY:7" leaves 7 in both places.
        EXPECT_EQ(r.xy.zerox, r.xy.xysys[0].zerox);
        EXPECT_EQ(r.xy.zeroy, r.xy.xysys[0].zeroy);
        EXPECT_EQ(r.xy.ydir, r.xy.xysys[0].ydir);
    }
}

TEST(ReadSetup, AtMostTwentySystems) {
    std::string text;
    for (int k = 0; k < 22; k++) text += "XY: " + std::to_string(k) + " 0 DOWN S" + std::to_string(k) + "\n";
    SetupResult r = ReadSetupText(text);
    EXPECT_EQ(r.xy.XYSYS_NO, 20);
    EXPECT_EQ(r.xy.xysys[19].zerox, 19);
    EXPECT_EQ(std::string(r.xy.xysys[19].xyname), "S19    ");
    EXPECT_EQ(r.console, "");
}

// ---- coordinate translation and switching ----

TEST(CoordSystems, TranslationBothWays) {
    // The two systems differ in the sign of the origin and in the direction of y, so a wrong sign
    // in either translation shows up.
    SetupResult r = ReadSetupText("XY: 10 20 UP North\nXY: -5 3 DOWN East\n");
    // Database square (10, 20) is (0, 0) in the north system, (10, 25) is (0, -5).
    EXPECT_EQ(ShownX(r.xy, 10), 0);
    EXPECT_EQ(ShownY(r.xy, 20), 0);
    // The distance from the origin is multiplied by the direction: (25 - 20) * -1 = -5.
    EXPECT_EQ(ShownY(r.xy, 25), -5);
    // The cursor on window square (2, 3) with the origin at (10, 20).
    EXPECT_EQ(ShownX(r.xy, 10 + 2), 2);
    EXPECT_EQ(ShownY(r.xy, 20 + 3), -3);
    // NextSystem runs in the loop step, so the first pass tests North and the second East, and the
    // step after the second brings the first system back.
    for (int sys = 0; sys < 2; sys++, NextSystem(r.xy)) {
        // In the East system 32767 is shown as 32767 + 5 = 32772, beyond a signed 16-bit number,
        // and must still translate back exactly.
        for (int v : {0, 1, 7, 25, 300, 32767}) {
            EXPECT_EQ(DatabaseX(r.xy, ShownX(r.xy, v)), v);
            EXPECT_EQ(DatabaseY(r.xy, ShownY(r.xy, v)), v);
        }
    }
    EXPECT_EQ(r.xy.xyactive, 0);  // wrapped after the second system
    NextSystem(r.xy);
    // East is active now: 0 - (-5) = 5, and for y (0 - 3) * 1 = -3.
    EXPECT_EQ(ShownX(r.xy, 0), 5);
    EXPECT_EQ(ShownY(r.xy, 0), -3);
}

TEST(CoordSystems, NextSystemCyclesThroughTheDefinedOnes) {
    // The third line has no name, so it is not counted and C takes its slot; the cycle must never
    // show the origin 9.
    SetupResult r = ReadSetupText("XY: 1 1 DOWN A\nXY: 2 2 UP B\nXY: 9 9 DOWN\nXY: 3 3 DOWN C\n");
    ASSERT_EQ(r.xy.XYSYS_NO, 3);
    const int want[] = {1, 2, 0, 1};
    const int zero[] = {2, 3, 1, 2};
    for (int k = 0; k < 4; k++) {
        NextSystem(r.xy);
        EXPECT_EQ(r.xy.xyactive, want[k]);
        EXPECT_EQ(r.xy.zerox, zero[k]);
        EXPECT_EQ(r.xy.zeroy, zero[k]);
        // Only B, in slot 1, was defined with UP.
        EXPECT_EQ(r.xy.ydir, want[k] == 1 ? -1 : 1);
    }
}

TEST(CoordSystems, WithoutXyLinesNothingMoves) {
    SetupResult r = ReadSetupText("PORT: LPT2\n");
    // The second pass repeats the checks after a NextSystem call with no system defined, which
    // must leave slot 0 active and the translation unchanged.
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(r.xy.xyactive, 0);
        EXPECT_STREQ(r.xy.xysys[0].xyname, "");
        for (int v : {0, 12, 299}) {
            EXPECT_EQ(ShownX(r.xy, v), v);
            EXPECT_EQ(ShownY(r.xy, v), v);
        }
        NextSystem(r.xy);  // Alt-K
    }
}

// ---- plants.dat ----

struct PlantResult {
    bool ok;
    NameTables t;
    std::string out;
};

// The reader's message in r.out; it prints nothing itself.
PlantResult Plants(const std::string& text) {
    PlantResult r;
    Stream in(text);
    testing::internal::CaptureStdout();
    r.ok = ReadPlants(in.f, r.t, &r.out);
    // Buffered output has to reach the capture before it is read, or stray printing by the reader
    // could be missed.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    return r;
}

std::string Words(int n, const std::string& end) {
    std::string s;
    // Breaks after each fifth name mix the two kinds of separator. The names used here have at
    // most three characters, "p44" being the longest, so none is cut.
    for (int k = 0; k < n; k++) s += "p" + std::to_string(k) + (k % 5 == 4 ? "\n" : " ");
    return s + end;
}

TEST(ReadPlants, NamesUpToTheStar) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // Names are cut to three characters and the rest of the word is skipped, so "abcdef" gives
    // "abc" and not a second name "def". A word that starts with a star ends the list, and a
    // missing star is accepted at the end of the text.
    const Case cases[] = {
        {"", {}},
        {"*", {}},
        {"ab cd\tef\n*\nzz yy\n", {"ab", "cd", "ef"}},
        {"  ab\r\ncd", {"ab", "cd"}},
        {"abcdef ghij *", {"abc", "ghi"}},
        {"ab *stop cd", {"ab"}},
        {std::string(100000, 'w') + " x", {"www", "x"}},
    };
    for (const Case& c : cases) {
        // Shortened so that the row of 100000 letters does not flood a failure message.
        SCOPED_TRACE(c.text.substr(0, 40));
        PlantResult r = Plants(c.text);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.out, "");
        // Stops the test on a wrong count, because the loop below compares by the expected number
        // of names.
        ASSERT_EQ(r.t.STUFF_NO, int(c.names.size()));
        for (size_t k = 0; k < c.names.size(); k++) EXPECT_STREQ(r.t.stuff[k], c.names[k].c_str());
    }
}

TEST(ReadPlants, TheFortiethReadFails) {
    struct Case {
        int names;
        std::string end;
        bool ok;
    };
    // The star or the end of the text takes a read of its own: 38 names and the star make 39 reads
    // and pass, 39 names and the star make 40 and fail, even when the fortieth finds only the end.
    const Case cases[] = {
        {38, "*\n", true}, {38, "", true}, {39, "*\n", false}, {39, "", false}, {45, "*", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.names) + " names, end '" + c.end + "'");
        PlantResult r = Plants(Words(c.names, c.end));
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.t.STUFF_NO, c.names);
            EXPECT_STREQ(r.t.stuff[c.names - 1], ("p" + std::to_string(c.names - 1)).c_str());
        } else {
            EXPECT_EQ(r.out, "Error in plants.dat: Too many plant names\n");
        }
    }
}

// ---- terrain.dat ----

struct TerrainResult {
    bool ok;
    NameTables t;
    std::string out;
};

TerrainResult Terrain(const std::string& text) {
    TerrainResult r;
    Stream in(text);
    testing::internal::CaptureStdout();
    r.ok = ReadTerrain(in.f, r.t, &r.out);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    return r;
}

// A terrain.dat of `terrains` and `structures` lines; the names of line
// `long_terrain` / `long_structure` (when not -1) get the given length.
std::string TerrainFile(int terrains, int structures, int long_terrain = -1, size_t terrain_len = 0,
                        int long_structure = -1, size_t structure_len = 0) {
    std::string s = std::to_string(terrains) + "\n";
    for (int i = 0; i < terrains; i++)
        s += "T" + std::string(1, char('a' + i)) + " " + char('a' + i) + " ;  " +
             (i == long_terrain ? std::string(terrain_len, 'n') : "Ter" + std::to_string(i)) + "\n";
    s += std::to_string(structures) + "\n";
    // With 31 structures the letters run past 'Z' as far as '_', none of them a ';', so the
    // generated lines keep their form.
    for (int j = 0; j < structures; j++)
        s += "S" + std::string(1, char('A' + j)) + "xx;" +
             (j == long_structure ? std::string(structure_len, 'm') : "Str" + std::to_string(j)) + "\n";
    return s;
}

TEST(ReadTerrain, ReadsBothTables) {
    // Uneven on purpose: the code is the first two characters, the key the fourth, whatever stands
    // between them, and the rest up to the ';' is ignored. Spaces after the ';' are dropped, those
    // inside a name stay, and the last line needs no break.
    TerrainResult r = Terrain("2\nGr g; Grass land\nFo-f junk ;  Forest\n2\nTo;Tower\nBrxx;  Bridge");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(r.t.TERRAIN, 2);
    EXPECT_STREQ(r.t.terrain[0], "Gr");
    EXPECT_EQ(r.t.terkey[0], 'g');
    EXPECT_STREQ(r.t.tername[0], "Grass land");
    EXPECT_STREQ(r.t.terrain[1], "Fo");
    EXPECT_EQ(r.t.terkey[1], 'f');
    EXPECT_STREQ(r.t.tername[1], "Forest");
    ASSERT_EQ(r.t.STRUCTURE, 2);
    EXPECT_STREQ(r.t.building[0], "To");
    EXPECT_STREQ(r.t.buiname[0], "Tower");
    EXPECT_STREQ(r.t.building[1], "Br");
    EXPECT_STREQ(r.t.buiname[1], "Bridge");
}

TEST(ReadTerrain, ChecksAndMessages) {
    struct Case {
        std::string name, text, out;
    };
    // The longest names accepted are 17 characters for terrains and 21 for structures. The row
    // with DOS line ends uses both, so a carriage return counted as part of the name would make it
    // fail.
    const std::string name17(17, 'n'), name21(21, 'm');
    // Counts are checked before any entry is read, so 16 is refused whatever follows. A text that
    // ends where a count is expected gives an empty table and succeeds, but one that ends inside
    // an entry fails with that entry's line number.
    const Case cases[] = {
        {"15 terrains", TerrainFile(15, 2), ""},
        {"16 terrains", TerrainFile(16, 2), "Error in terrain.dat: Too many terrain names\n"},
        {"30 structures", TerrainFile(3, 30), ""},
        {"31 structures", TerrainFile(3, 31), "Error in terrain.dat: Too many structure names\n"},
        {"terrain name 17", TerrainFile(3, 2, 1, 17), ""},
        {"terrain name 18", TerrainFile(3, 2, 1, 18), "\nError in terrain.dat, (terrain name too long) line 3\n"},
        {"huge terrain name", TerrainFile(3, 2, 2, 100000), "\nError in terrain.dat, (terrain name too long) line 4\n"},
        {"structure name 21", TerrainFile(2, 3, -1, 0, 1, 21), ""},
        {"structure name 22", TerrainFile(2, 3, -1, 0, 1, 22),
         "\nError in terrain.dat, (structure name too long) line 6\n"},
        {"end before terrain ;", "2\nGr g;Grass\nFo f Forest\n", "\nError in terrain.dat, line 3\n"},
        {"end within terrain key", "2\nGr g;Grass\nFo", "\nError in terrain.dat, line 3\n"},
        {"end before structure ;", "2\nGr g;Grass\nFo f;Forest\n1\nTo Tower", "\nError in terrain.dat, line 5\n"},
        {"end after terrain lines", "1\nGr g;Grass", ""},
        {"empty", "", ""},
        {"DOS line ends", "1\r\nGr g;" + name17 + "\r\n1\r\nTo;" + name21 + "\r\n", ""},
        {"junk after too many", "16\n\xff\xfe", "Error in terrain.dat: Too many terrain names\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainResult r = Terrain(c.text);
        // Success and a message exclude each other: an empty expected text also means that the
        // reader must return true.
        EXPECT_EQ(r.ok, c.out.empty());
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(ReadTerrain, NamesAtTheLimitAreKeptWhole) {
    TerrainResult r = Terrain(TerrainFile(3, 3, 1, 17, 2, 21));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(std::string(r.t.tername[1]), std::string(17, 'n'));
    EXPECT_EQ(std::string(r.t.buiname[2]), std::string(21, 'm'));
    // The entry after the full-length name must be intact, which shows that the long name neither
    // ran into it nor upset the reading of the next line.
    EXPECT_STREQ(r.t.tername[2], "Ter2");
    EXPECT_STREQ(r.t.buiname[1], "Str1");
}

TEST(ReadTerrain, NegativeCountsGiveEmptyTables) {
    // A negative count is taken as 0, so no entry lines are expected and the next line is read as
    // the structure count.
    TerrainResult r = Terrain("-3\n-1\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.t.TERRAIN, 0);
    EXPECT_EQ(r.t.STRUCTURE, 0);
}

// ---- bad input ----

bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

TEST(BadInput, RandomBytesStayInsideEveryField) {
    // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; round++) {
        std::string junk(rng() % 3000, '\0');
        // Mostly raw bytes, with the characters the readers look for mixed in.
        const char keys[] = " \n\r;:*UP0123456789-";
        // Two of three characters are raw bytes, the others come from keys; the - 1 leaves out
        // that array's closing NUL.
        for (char& c : junk) c = rng() % 3 ? char(rng()) : keys[rng() % (sizeof keys - 1)];
        // Each prefix takes one reader past its first checks, or, with "30", over the terrain
        // limit. They rotate by round, and all three readers get the same junk.
        const std::string prefixes[] = {"", "XY: ", "PRTR: EPSON ", "3\nGr g;", "30\n"};
        junk = prefixes[round % 5] + junk;
        SCOPED_TRACE(round);

        SetupResult s = ReadSetupText(junk);
        EXPECT_GE(s.xy.XYSYS_NO, 0);
        EXPECT_LE(s.xy.XYSYS_NO, XYSYS_MAX);
        // Counted names are padded, so their length is exactly 7 even when the input was junk.
        for (int k = 0; k < s.xy.XYSYS_NO; k++) EXPECT_EQ(std::strlen(s.xy.xysys[k].xyname), 7u);
        EXPECT_LE(s.s.epscols, 24);
        EXPECT_LE(s.s.epsrows, 30);

        PlantResult p = Plants(junk);
        // A failed read may already have stored the thirty-ninth name before the fortieth read
        // stops it.
        EXPECT_LE(p.t.STUFF_NO, p.ok ? 38 : 39);
        // Looks at all slots, not just the counted ones, so an overrun into an unused slot is
        // found too.
        for (int k = 0; k < STUFF_SLOTS; k++) EXPECT_TRUE(Terminated(p.t.stuff[k], sizeof p.t.stuff[k]));

        TerrainResult t = Terrain(junk);
        EXPECT_LE(t.t.TERRAIN, TERRAIN_MAX);
        EXPECT_LE(t.t.STRUCTURE, STRUCTURE_MAX);
        for (int i = 0; i < TERRAIN_MAX; i++) {
            EXPECT_TRUE(Terminated(t.t.terrain[i], sizeof t.t.terrain[i]));
            EXPECT_TRUE(Terminated(t.t.tername[i], sizeof t.t.tername[i]));
        }
        for (int j = 0; j < STRUCTURE_MAX; j++) {
            EXPECT_TRUE(Terminated(t.t.building[j], sizeof t.t.building[j]));
            EXPECT_TRUE(Terminated(t.t.buiname[j], sizeof t.t.buiname[j]));
        }
    }
}

// ---- the real files in the current directory ----

class InTempDir : public testing::Test {
protected:
    void SetUp() override {
        // The old directory must be noted before the change, since TearDown goes back to it.
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        // Leaves the directory before deleting it; otherwise the process would be left in a
        // removed directory and later relative paths would fail.
        EXPECT_EQ(chdir(old), 0);
        RemoveTree(dir);
    }
    // Set when the fixture is constructed, before SetUp runs; gtest constructs a new fixture for
    // each test.
    std::string dir = MakeTempDir();
    char old[4096];
};

TEST_F(InTempDir, MissingFiles) {
    Settings s;
    // Both values differ from the defaults, so a LoadSetup that reset them would be noticed. A
    // missing setup.txt is no error: it changes nothing and prints nothing.
    s.lpt2 = 0;
    std::string dbname = "x.dat";
    CoordSystems xy;
    console.clear();
    SetConsoleSink(CatchConsole);
    LoadSetup(s, dbname, xy);
    SetConsoleSink(nullptr);
    EXPECT_EQ(console, "");
    EXPECT_EQ(s.lpt2, 0);
    EXPECT_EQ(dbname, "x.dat");

    NameTables t;
    std::string plants, terrain;
    testing::internal::CaptureStdout();
    // Unlike setup.txt these two files are required, so the loaders return false and hand the
    // reason back in the string.
    EXPECT_FALSE(LoadPlants(t, &plants));
    EXPECT_FALSE(LoadTerrain(t, &terrain));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(plants, "Can't find file 'plants.dat'\n");
    EXPECT_EQ(terrain, "Can't find file 'terrain.dat'\n");
}

TEST_F(InTempDir, ReadsTheFilesByName) {
    // The FOO line is there to show that complaints reach the console through LoadSetup as well,
    // and that the lines before it still take effect.
    WriteFile("setup.txt", "PORT: LPT1\nDBAS: isle.dat\nXY: 2 3 UP Home\nFOO\n");
    WriteFile("plants.dat", "ab cd *");
    WriteFile("terrain.dat", "1\nGr g;Grass\n1\nTo;Tower\n");
    Settings s;
    std::string dbname = "vxmap.dat";
    CoordSystems xy;
    console.clear();
    SetConsoleSink(CatchConsole);
    LoadSetup(s, dbname, xy);
    SetConsoleSink(nullptr);
    EXPECT_EQ(console, Unrecognized("FOO\n"));
    EXPECT_EQ(s.lpt2, 0);
    EXPECT_EQ(dbname, "isle.dat");
    // The first system is active straight after loading, without a call to NextSystem.
    EXPECT_EQ(xy.zerox, 2);
    EXPECT_EQ(xy.ydir, -1);

    NameTables t;
    std::string message;
    EXPECT_TRUE(LoadPlants(t, &message));
    EXPECT_TRUE(LoadTerrain(t, &message));
    EXPECT_EQ(t.STUFF_NO, 2);
    EXPECT_STREQ(t.stuff[1], "cd");
    EXPECT_STREQ(t.tername[0], "Grass");
    EXPECT_STREQ(t.buiname[0], "Tower");
}

}  // namespace

}  // namespace vexmoor
