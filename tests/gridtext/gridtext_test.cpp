// dumpgrid, loadgrid and diffgrid as a user runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "map_folder.h"
#include "textform.h"

namespace vexmoor {

namespace {

// A 20 x 8 map with a square of every kind the tables make hard to say.
std::string EveryKindMap() {
    // Stepping n by 7, with x = n % 20 and y = n * 3 % 8, puts the twelve squares on twelve
    // different places: the second on 7,5, the third on 14,2, the fourth on 1,7. The diffgrid test
    // names 0,0 and 7,5 by what lies there, so another step or another order of the list changes
    // the lines it expects.
    std::string db = EmptyMap(20, 8);
    // Each entry is terrain, structure byte and three items; SCOUTED is a flag inside the
    // structure byte, so 1 | SCOUTED is structure 1, scouted. In the text *5 stands for item 1005
    // and !7 for 2007, while 1900 comes out as #1900. The list includes both ends of the 16-bit
    // range, -32768 and 32767, which a round trip has to carry.
    const square kinds[] = {
        {1, 1 | SCOUTED, {5, 1005, 2007}}, {2, 0, {}},          {3, 0, {901, 904, 903}}, {4, 2, {902, 0, 0}},
        {200, 3, {12, -1, -32768}},        {255, 0x40 | 1, {}}, {0, 63 | SCOUTED, {}},   {0, 0, {900, 1900, 2902}},
        {0, 0, {32767, 939, 3000}},        {0, SCOUTED, {}},    {0, 0, {0, 0, 1000}},    {0, 0x7F, {}},
    };
    int n = 0;
    for (const square& s : kinds) PutSquare(db, n % 20, (n * 3) % 8, s), n += 7;
    // The loop has put kinds[0] on 0,0, where the next line puts kinds[4] over it. This copy in
    // the opposite corner keeps the first kind in the map, and it also fills the last square of
    // the last column.
    PutSquare(db, 19, 7, kinds[0]);
    PutSquare(db, 0, 0, kinds[4]);
    return db;
}

TEST(Dumpgrid, LinesOfTheSquaresThatAreNotEmpty) {
    std::string db = EmptyMap(20, 8);
    PutSquare(db, 0, 5, square{1, 1 | SCOUTED, {5, 0, 902}});
    PutSquare(db, 10, 6, square{0, 0, {0, 0, 1900}});
    MapFolder dir({{"vxmap.dat", db}});
    RunResult r = dir.Run("dumpgrid", {});
    // Item 902 has the name a,b, whose comma forces the quotes. An item of 0 is an empty field,
    // and terrain 0 is written as two dots even when the rest of the line is empty.
    EXPECT_EQ(r.out, GRID_LINE + HEADER + "0,5,Fo,Vi,*,5,,\"a,b\"\n10,6,..,,,,,#1900\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // Harbour: x from 9, y from 5 growing upward.
    r = dir.Run("dumpgrid", {"-k", "2"});
    // In this system a shown x is x - 9 and a shown y is 5 - y, so square 0,5 becomes -9,0 and
    // square 10,6 becomes 1,-1.
    EXPECT_EQ(r.out, "# vexmoor map 20 x 8, coordinates: Harbour (x 9, y 5, up)\n" + HEADER +
                         "-9,0,Fo,Vi,*,5,,\"a,b\"\n1,-1,..,,,,,#1900\n");

    // A block in shown coordinates, every square of it.
    r = dir.Run("dumpgrid", {"-k", "2", "--all", "-b", "-9", "-1", "2", "2", "vxmap.dat"});
    EXPECT_EQ(r.out, "# vexmoor map 20 x 8, coordinates: Harbour (x 9, y 5, up)\n" + HEADER +
                         "-9,0,Fo,Vi,*,5,,\"a,b\"\n-9,-1,..,,,,,\n-8,0,..,,,,,\n-8,-1,..,,,,,\n");
    EXPECT_EQ(r.status, 0);
    // The options may follow the name, in any order.
    RunResult after = dir.Run("dumpgrid", {"vxmap.dat", "-b", "-9", "-1", "2", "2", "--all", "-k2"});
    EXPECT_EQ(after.out, r.out);
    EXPECT_EQ(after.status, 0);

    r = dir.Run("dumpgrid", {"--all", "-o", "map.csv"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    std::string text = dir.Read("map.csv");
    // The map line and the header make two lines, and --all gives one for each of the 160 squares,
    // so 162 line breaks in total.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 20 * 8);
}

TEST(Dumpgrid, FindsTheDatabaseAsTheEditorDoes) {
    std::string db = EmptyMap(20, 8);
    PutSquare(db, 3, 4, square{1, 0, {}});
    // The folder holds no vxmap.dat, only the file that the DBAS line names. The first run can
    // therefore succeed only by reading setup.txt, and the second can fail only if the name on the
    // command line is preferred to it.
    MapFolder dir({{"island.dat", db}}, SETUP + "DBAS: island.dat\n");
    RunResult r = dir.Run("dumpgrid", {});
    EXPECT_EQ(r.out, GRID_LINE + HEADER + "3,4,Fo,,,,,\n");
    r = dir.Run("dumpgrid", {"vxmap.dat"});  // the argument comes first
    EXPECT_EQ(r.err, "dumpgrid: Can't open 'vxmap.dat': No such file or directory\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Gridtext, RoundTripGivesTheSameDatabaseByteForByte) {
    // The three maps, three setups and two dump forms give 18 round trips. The copy is made with
    // --new, so its size comes from the map line alone, and squares that a dump without --all
    // leaves out must come back as empty ones.
    struct Map {
        const char* what;
        std::string db;
    } maps[] = {{"every kind", EveryKindMap()}, {"random bytes", RandomMap(23, 17)}, {"empty", EmptyMap(13, 6)}};
    struct System {
        std::vector<std::string> k;
        std::string setup;
    } systems[] = {{{}, SETUP}, {{"-k", "2"}, SETUP}, {{}, ""}};
    for (const Map& m : maps)
        for (const System& s : systems)
            for (bool all : {false, true}) {
                MapFolder dir({{"vxmap.dat", m.db}}, s.setup);
                std::vector<std::string> dump = s.k, load = s.k;
                dump.insert(dump.end(), {"-o", "map.csv"});
                if (all) dump.push_back("--all");
                // The same -k goes to both programs, because loadgrid refuses a text whose map
                // line names another coordinate system than its own.
                load.insert(load.end(), {"--new", "map.csv", "copy.dat"});
                const std::string what = std::string(m.what) + (s.k.empty() ? "" : " -k 2") +
                                         (s.setup.empty() ? " no setup" : "") + (all ? " --all" : "");
                RunResult r = dir.Run("dumpgrid", dump);
                ASSERT_EQ(r.status, 0) << what << r.err;
                r = dir.Run("loadgrid", load);
                ASSERT_EQ(r.status, 0) << what << r.err;
                EXPECT_EQ(r.err, "");
                // FirstDifference gives -1 when the two byte strings are equal; otherwise its
                // value shows in the failure where they part.
                EXPECT_EQ(FirstDifference(dir.Read("copy.dat"), m.db), -1) << what;
            }
}

TEST(Gridtext, PythonCsvReadsTheSameFields) {
    const std::string db = EveryKindMap();
    // The script drops the map line, which is not CSV, and keeps the header as the first row. It
    // opens the file with newline='' so that the csv module sees line breaks as they are, and it
    // joins fields with 0x1F and rows with 0x1E, so commas and quotes inside names cannot blur the
    // comparison.
    MapFolder dir({{"vxmap.dat", db},
                   {"read.py",
                    "import csv, sys\n"
                    "with open('map.csv', newline='', encoding='utf-8') as f:\n"
                    "    f.readline()\n"
                    "    for row in csv.reader(f):\n"
                    "        sys.stdout.buffer.write(('\\x1f'.join(row) + '\\x1e').encode('utf-8'))\n"}});
    ASSERT_EQ(dir.Run("dumpgrid", {"-k", "2", "--all", "-o", "map.csv"}).status, 0);
    // The path stands in single quotes for the shell, so it must not contain one itself. A missing
    // python3 or an exception in the script gives a nonzero status and ends the test here.
    ASSERT_EQ(std::system(("cd '" + dir.path + "' && python3 read.py > rows.txt").c_str()), 0);

    // The expected fields are built from TextForm and the raw squares, without any CSV quoting, so
    // the quoting in the dump is judged by Python's reader. The loops go x first, then grid y,
    // which is the order of the dump's lines.
    const TextForm form(TrickyNames());
    std::string want = "x\x1fy\x1fterrain\x1fstructure\x1fscouted\x1fitem1\x1fitem2\x1fitem3\x1e";
    for (int x = 0; x < 20; x++)
        for (int y = 0; y < 8; y++) {
            square s = SquareAt(db, x, y);
            want += std::to_string(x - 9) + "\x1f" + std::to_string(5 - y) + "\x1f" + form.Terrain(s.ter) + "\x1f" +
                    form.Structure(s.bui) + "\x1f" + (s.bui & SCOUTED ? "*" : "");
            for (int16_t item : s.item) want += "\x1f" + form.Item(item);
            want += "\x1e";
        }
    EXPECT_EQ(dir.Read("rows.txt"), want);
    // This looks in the expected text itself: the map must really hold a name with a comma and one
    // that begins with a quote, or the comparison above would say nothing about quoting.
    EXPECT_NE(want.find("\x1f\xC3\xA9,\x1f\"T\x1f"), std::string::npos);  // quoted names came back whole
}

// Each case loads a text over a random map and compares the whole file with that map changed only
// at the listed places, so a write to another square fails as well as a wrong value.
TEST(Loadgrid, WritesOnlyTheListedSquares) {
    const std::string db = RandomMap(20, 8);
    struct Put {
        int x, y;
        square s;
    };
    struct Case {
        const char* what;
        std::vector<std::string> k;
        std::string text;
        std::vector<Put> puts;
        const char* out;
    } cases[] = {
        // clang-format off
        {"a square listed twice takes its last line", {}, GRID_LINE + HEADER + "1,2,Fo,Vi,*,Oak,,\n3,4,,,,,,\n1,2,#2,,,,,\n",
         {{3, 4, {}}, {1, 2, {2, 0, {}}}}, "2 squares changed in 'vxmap.dat' (2 listed)\n"},
        {"shown coordinates of -k 2", {"-k", "2"},
         "# vexmoor map 20 x 8, coordinates: Harbour (x 9, y 5, up)\n" + HEADER +
             "0,0,Fo,,,,,\n-9,5,..,\"\"\"T\",*,!7,*5,\"a,b\"\n",
         {{9, 5, {1, 0, {}}}, {0, 0, {0, 2 | SCOUTED, {2007, 1005, 902}}}}, "2 squares changed in 'vxmap.dat' (2 listed)\n"},
        {"no map line, CR LF, a blank line, no last line break; 12 is a plant's name", {},
         "x,y,terrain,structure,scouted,item1,item2,item3\r\n5,5,Fo,,,,,\r\n\r\n6,6,..,,,12,,",
         {{5, 5, {1, 0, {}}}, {6, 6, {0, 0, {903, 0, 0}}}}, "2 squares changed in 'vxmap.dat' (2 listed)\n"},
        {"the header after more blank lines than the first read holds", {},
         GRID_LINE + std::string(100000, '\n') + HEADER + "1,2,Fo,,,,,\n", {{1, 2, {1, 0, {}}}},
         "1 square changed in 'vxmap.dat' (1 listed)\n"},
        // clang-format on
    };
    for (const Case& c : cases) {
        MapFolder dir({{"vxmap.dat", db}, {"in.csv", c.text}});
        std::vector<std::string> args = c.k;
        args.insert(args.end(), {"in.csv", "vxmap.dat"});
        RunResult r = dir.Run("loadgrid", args);
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        // The expected file starts as a copy of the original, so squares that the text does not
        // mention are compared too.
        std::string want = db;
        for (const Put& p : c.puts) PutSquare(want, p.x, p.y, p.s);
        EXPECT_EQ(FirstDifference(dir.Read("vxmap.dat"), want), -1) << c.what;
    }
}

TEST(Loadgrid, RefusesABadFileAndLeavesTheDatabaseUntouched) {
    const std::string db = RandomMap(20, 8);
    const std::string good = GRID_LINE + HEADER + "0,0,Fo,Vi,*,5,,\n";  // would change square 0,0
    struct Case {
        std::string text;
        const char* err;
    } cases[] = {
        // clang-format off
        {good + "1,1,Xx,,,,,\n", "line 4: unknown terrain 'Xx'"},
        {good + "1,1,Me,,,,,\n", "line 4: terrain 'Me' names more than one type"},
        {good + "20,0,..,,,,,\n", "line 4: square 20,0 lies outside the map of 20 x 8 squares"},
        {good + "0,-1,..,,,,,\n", "line 4: square 0,-1 lies outside the map of 20 x 8 squares"},
        {good + "1,1,#256,,,,,\n", "line 4: terrain '#256' is not a number from #0 to #255"},
        {good + "1,1,..,,,,!31000,\n", "line 4: item '!31000' does not fit in 16 bits"},
        {good + "1,1,..,,,,\n", "line 4: 7 fields, not 8"},
        {good + "1,1,..,,,,,,\n", "line 4: 9 fields, not 8"},
        {good + "a,1,..,,,,,\n", "line 4: x 'a' is not a whole number"},
        {good + "1,99999999999,..,,,,,\n", "line 4: y '99999999999' is not a whole number"},
        {good + "1,1,..,,x,,,\n", "line 4: scouted 'x' is neither * nor empty"},
        {good + "\n\n1,1,\"Fo,,,,,\n", "line 6: a quoted field is not closed"},
        {good + "1,1,," + std::string(200, 'x') + ",,,,\n", "line 4: field 4 is too long"},
        {"# vexmoor map 20 x 8, coordinates: Harbour (x 9, y 5, up)\n" + HEADER,
         "line 1: the text is in coordinates Harbour (x 9, y 5, up), not in Grid (x 0, y 0, down) (see -k)"},
        {"# my map\n" + HEADER, "line 1: not a map line (\"# vexmoor map W x H, coordinates: ...\")"},
        {"# vexmoor map 13 x 6, coordinates: Grid (x 0, y 0, down)\n" + HEADER,
         "line 1: the text is of a map of 13 x 6 squares, the database of 20 x 8"},
        {"# vexmoor map 20 x 8, coordinates: \x1b]0;TITLE\x07\x1b[2J\n" + HEADER,
         "line 1: the text is in coordinates ?]0;TITLE??[2J, not in Grid (x 0, y 0, down) (see -k)"},
        {good + "1,1,\xc0\xae\xc0\xae,,,,,\n", "line 4: terrain '????" "' is not code page 437 text"},  // overlong ".."
        {good + "1,1,..,\xe0\x80\xae,,,,\n", "line 4: structure '???" "' is not code page 437 text"},
        {good + "1,1,..,,,\xc3,,\n", "line 4: item '?' is not code page 437 text"},
        {good + "1,1,..,,,*-5,,\n", "line 4: unknown item '*-5'"},
        {good + "1,1,..,,,,!-1,\n", "line 4: unknown item '!-1'"},
        {good + "1,1,\x1b]0;TITLE\x07\x1b[2J,,,,,\n", "line 4: terrain '?]0;TITLE??[2J' is not code page 437 text"},
        {good + "1,1,\"F\r\no\",,,,,\n", "line 4: terrain 'F?" "?o' is not code page 437 text"},
        {good + "1,1,\xc2\x9b" "2J,,,,,\n", "line 4: terrain '?2J' is not code page 437 text"},
        {GRID_LINE + "0,0,Fo,Vi,*,5,,\n", "line 2: not the header line x,y,terrain,structure,scouted,item1,item2,item3"},
        {"", "line 1: no header line x,y,terrain,structure,scouted,item1,item2,item3"},
        {GRID_LINE, "line 2: no header line x,y,terrain,structure,scouted,item1,item2,item3"},
        {GRID_LINE + std::string(100000, '\n'), "line 100002: no header line x,y,terrain,structure,scouted,item1,item2,item3"},
        {GRID_LINE + std::string(100000, '\n') + "\"x,y\n" + HEADER, "line 100002: a quoted field is not closed"},
        // clang-format on
    };
    for (const Case& c : cases) {
        MapFolder dir({{"vxmap.dat", db}, {"in.csv", c.text}});
        RunResult r = dir.Run("loadgrid", {"in.csv", "vxmap.dat"});
        // The comparison is of the complete error output, so a second message or a missing line
        // break fails too.
        EXPECT_EQ(r.err, std::string("loadgrid: in.csv, ") + c.err + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(FirstDifference(dir.Read("vxmap.dat"), db), -1) << c.err;
    }
}

TEST(Loadgrid, NamesEveryBadLineUpToTwentyThenCounts) {
    const std::string db = RandomMap(20, 8);
    std::string text = GRID_LINE + HEADER, want;
    // line is the number of the next line to be added. An even n adds a good line first and so
    // moves the bad one on: n = 0 puts a good line at 3 and a bad one at 4, n = 1 a bad one at 5,
    // n = 2 a good one at 6 and a bad one at 7. The two kinds of error alternate, so messages
    // given out of order would show.
    for (int n = 0, line = 3; n < 25; n++, line++) {
        if (n % 2 == 0) text += "0,0,Fo,,,,,\n", line++;  // good lines between
        text += n % 2 ? "1,1,Xx,,,,,\n" : "1,1,..,,,,\n";
        if (n < 20)
            want += "loadgrid: in.csv, line " + std::to_string(line) +
                    (n % 2 ? ": unknown terrain 'Xx'\n" : ": 7 fields, not 8\n");
    }
    MapFolder dir({{"vxmap.dat", db}, {"in.csv", text}});
    RunResult r = dir.Run("loadgrid", {"in.csv", "vxmap.dat"});
    size_t twenty = 0;
    // Each step moves twenty just past the next line break, so it ends at the offset where the
    // 21st line of the error output begins.
    for (int n = 0; n < 20; n++) twenty = r.err.find('\n', twenty) + 1;
    EXPECT_EQ(r.err.substr(0, twenty), want);
    EXPECT_EQ(r.err.substr(twenty), "loadgrid: in.csv, and 5 more bad lines\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.Read("vxmap.dat"), db);
}

// A text of more than one piece: the lines of a square each, a quoted line
// break in one of them, and bad lines named by their own numbers.
TEST(Loadgrid, LargeTextsAreReadInPiecesWithTheRightLines) {
    // At 210,000 lines of about 25 bytes the text comes to some 5.3 million bytes. The assertion
    // below keeps it above 5 MiB, so that smaller numbers here cannot quietly turn this into a
    // test of a short text.
    const int XX = 700, YY = 300;
    std::string text = "# vexmoor map 700 x 300, coordinates: Grid (x 0, y 0, down)\n" + HEADER, good;
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++) good += std::to_string(x) + "," + std::to_string(y) + ",Fo,Vi,*,Oak,*5,!7\n";
    ASSERT_GT(good.size(), size_t(5) << 20);
    std::string want = EmptyMap(XX, YY);
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++) PutSquare(want, x, y, square{1, 1 | SCOUTED, {900, 1005, 2007}});
    // A line break inside quotes a third of the way in, then a bad line.
    std::string bad = text + good;
    // The line break before the coordinates ties the match to the start of a line, and + 1 steps
    // over it. The 11 bytes replaced are 233,100,Fo, and the new text has one line break more,
    // which moves every later line down by one.
    size_t at = bad.find("\n233,100,") + 1;
    bad.replace(at, 11, "233,100,\"F\no\",");
    // The position is searched for again after the first replacement, since that one made the text
    // longer.
    at = bad.find("\n500,7,") + 1;
    bad.replace(at, 5, "5x0,7");
    const long first = 3 + 233 * YY + 100, second = 3 + 500 * YY + 7 + 1;
    struct Case {
        std::string text, err;
    } cases[] = {
        {text + good, ""},
        {bad, "loadgrid: in.csv, line " + std::to_string(first) + ": terrain 'F?o' is not code page 437 text\n" +
                  "loadgrid: in.csv, line " + std::to_string(second) + ": x '5x0' is not a whole number\n"},
        {text + good.substr(0, good.find("\n350,0,") + 1) + "\"" + good.substr(good.find("\n350,0,") + 1),
         // the quote runs to the end: one record, whose field grows too long first
         "loadgrid: in.csv, line " + std::to_string(3 + 350 * YY) + ": field 1 is too long\n"},
        {text + good.substr(0, good.find("\n699,299,") + 1) + "\"" + good.substr(good.find("\n699,299,") + 1),
         "loadgrid: in.csv, line " + std::to_string(2 + XX * YY) + ": a quoted field is not closed\n"},
    };
    for (const Case& c : cases) {
        MapFolder dir({{"vxmap.dat", EmptyMap(XX, YY)}, {"in.csv", c.text}});
        RunResult r = dir.Run("loadgrid", {"in.csv", "vxmap.dat"});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
        // One bad line among 210,000 must leave the whole map as it was, including squares whose
        // lines were read long before it.
        EXPECT_EQ(FirstDifference(dir.Read("vxmap.dat"), c.err.empty() ? want : EmptyMap(XX, YY)), -1);
    }

    // Out of the map's order, across pieces, and a square listed again at the
    // end: its last line wins.
    std::string backwards = text;
    // The columns run backwards while y still rises within each, so the order breaks at every new
    // column. The random map already holds something different at each square, which is why every
    // one of them counts as changed.
    for (int x = XX - 1; x >= 0; x--)
        for (int y = 0; y < YY; y++) backwards += std::to_string(x) + "," + std::to_string(y) + ",Fo,Vi,*,Oak,*5,!7\n";
    // This gives 210,001 lines for 210,000 squares. The repeated square is counted once, and it
    // ends empty although an earlier line filled it.
    backwards += "350,150,..,,,,,\n";
    PutSquare(want, 350, 150, square{});
    MapFolder dir({{"vxmap.dat", RandomMap(XX, YY)}, {"in.csv", backwards}});
    RunResult r = dir.Run("loadgrid", {"in.csv", "vxmap.dat"});
    EXPECT_EQ(r.out,
              std::to_string(XX * YY) + " squares changed in 'vxmap.dat' (" + std::to_string(XX * YY) + " listed)\n");
    EXPECT_EQ(FirstDifference(dir.Read("vxmap.dat"), want), -1);
}

// Quoted fields of many line breaks, so that pieces cut at line breaks
// begin inside quotes: the text is then read again from the record that ran
// into the next piece, and every bad line is named once, by its own number.
TEST(Loadgrid, QuotedLineBreaksAcrossPieces) {
    const int breaks = 600000;
    std::string text = GRID_LINE + HEADER, want;
    for (int k = 0; k < 10; k++) {
        text +=
            std::to_string(k) + ",0,Fo,,,,,\n" + std::to_string(k) + ",1,\"" + std::string(breaks, '\n') + "\",,,,,\n";
        want += "loadgrid: in.csv, line " + std::to_string(4 + k * (breaks + 2)) + ": field 3 is too long\n";
    }
    MapFolder dir({{"vxmap.dat", EmptyMap(20, 8)}, {"in.csv", text}});
    RunResult r = dir.Run("loadgrid", {"in.csv", "vxmap.dat"});
    EXPECT_EQ(r.err, want);
    EXPECT_EQ(r.status, 1);
}

// A dump's lines are read without being split when they come in the map's
// order: every line then gives what it gives out of order, where each is
// read field by field, good or bad, in either coordinate system.
TEST(Loadgrid, LinesInTheMapsOrderReadAsOutOfIt) {
    // These are the six fields after x and y, some valid and some not. The test does not say
    // which: it asks only that both ways of reading agree. A form that needs its own treatment in
    // one of the readers belongs in this list.
    const char* tails[] = {
        // clang-format off
        "Fo,Vi,*,Oak,*12,#-32768", "..,,,,,", "#0,#127,,,,", "#10,#10,*,#1,#2,#3", "Fo,Vi,,12,,", "Fo,Vi,,-5,,",
        "Fo,Vi,,!7,,", "Fo,Vi,,Ash,,", "Fo,Vi,,32767,,", "Fo,Vi,,,,\r", "\"Fo\",Vi,,,,", "Fo,Vi,**,,,", "Me,,,,,",
        "#256,,,,,", "#0,#128,,,,", "Fo,Vi,,,", "Fo,Vi,,,,,", "fo,,,,,", "Fo,Vi,,*-5,,", "Fo,Vi,,*32000,,",
        "Fo,Vi,,\xC3\xA9,,", "Fo,Vi,,\x82,,", "Fo, Vi,,,,", "Fo,Vi,,a,b,", "Fo,Vi,,#,,", "Fo,Vi,,Oak ,,",
        "#00001,#0000000000001,,,,", "Fo,Vi,*,,,#12345678",
        // clang-format on
    };
    // The last three members turn grid coordinates into shown ones: x - zerox and (y - zeroy) *
    // ydir. In the second system row 6 becomes (6 - 5) * -1 = -1.
    struct System {
        const char* k;
        std::string line;
        int zerox, zeroy, ydir;
    } systems[] = {{"1", GRID_LINE, 0, 0, 1},
                   {"2", "# vexmoor map 20 x 8, coordinates: Harbour (x 9, y 5, up)\n", 9, 5, -1}};
    auto unnumbered = [](std::string err) {
        for (size_t at; (at = err.find(", line ")) != std::string::npos;) {
            const size_t end = err.find(':', at);
            err.erase(at, end - at);
        }
        return err;
    };
    const std::string db = RandomMap(20, 8);
    for (const System& sys : systems)
        for (const char* tail : tails) {
            std::vector<std::string> lines;
            // All 160 squares are listed once, so no square depends on which of its lines comes
            // last and the order alone differs. The tail under test is on every third line, 53 in
            // all, with plain good lines between. A bad tail thus passes the limit of twenty named
            // lines in both runs, and the count of the others is compared too.
            for (int i = 0; i < 160; i++)
                lines.push_back(std::to_string(i / 8 - sys.zerox) + "," +
                                std::to_string((i % 8 - sys.zeroy) * sys.ydir) + "," +
                                (i % 3 == 1 ? tail : "Fo,,*,Oak,,") + "\n");
            std::string ordered = sys.line + HEADER, reversed = ordered;
            for (size_t i = 0; i < lines.size(); i++) ordered += lines[i], reversed += lines[lines.size() - 1 - i];
            MapFolder in_order({{"vxmap.dat", db}, {"in.csv", ordered}}),
                out_of_order({{"vxmap.dat", db}, {"in.csv", reversed}});
            // The two runs work in separate folders, since the first would otherwise leave the
            // second nothing to change and the output could not be the same.
            const RunResult a = in_order.Run("loadgrid", {"-k", sys.k, "in.csv", "vxmap.dat"});
            const RunResult b = out_of_order.Run("loadgrid", {"-k", sys.k, "in.csv", "vxmap.dat"});
            EXPECT_EQ(a.status, b.status) << tail;
            EXPECT_EQ(unnumbered(a.err), unnumbered(b.err)) << tail;
            EXPECT_EQ(a.out, b.out) << tail;
            // For a bad tail this holds because neither run writes; for a good one both files must
            // have received the same squares.
            EXPECT_EQ(FirstDifference(in_order.Read("vxmap.dat"), out_of_order.Read("vxmap.dat")), -1) << tail;
        }
}

// A square the text gives as the map already holds it is not written: a map
// that another program is changing loses nothing, and nothing is touched.
TEST(Loadgrid, WritesOnlyTheSquaresThatChange) {
    const std::string db = RandomMap(20, 8);
    MapFolder dir({{"vxmap.dat", db}});
    ASSERT_EQ(dir.Run("dumpgrid", {"-o", "same.csv"}).status, 0);
    // The second pass adds --exact, which also goes over the squares that the dump leaves out;
    // those are empty in the map already, so nothing may be written for them either.
    for (const char* exact : {"", "--exact"}) {
        // The file is given a fixed time in the past, and any write would set it to the present.
        // An unchanged st_mtim thus shows that not even the same bytes were written back, which
        // comparing the contents could not tell. It is set anew in each pass.
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / "vxmap.dat").c_str(), old, 0), 0);
        std::vector<std::string> args = {"same.csv", "vxmap.dat"};
        if (*exact) args.insert(args.begin(), exact);
        RunResult r = dir.Run("loadgrid", args);
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st;
        ASSERT_EQ(stat((dir / "vxmap.dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << exact;
        EXPECT_EQ(dir.Read("vxmap.dat"), db);
    }
}

TEST(Loadgrid, ExactRestoresAnOlderDumpByteForByte) {
    std::string old = RandomMap(20, 8, 3);
    // The emptied squares lie in even columns and the squares copied below lie in column 5, so the
    // two groups do not overlap: one gives squares to be emptied, the other squares that are
    // listed but already right.
    for (int x = 0; x < 20; x += 2) PutSquare(old, x, x % 8, square{});  // not in the dump
    std::string now = RandomMap(20, 8, 4);
    for (int y = 0; y < 8; y++) PutSquare(now, 5, y, SquareAt(old, 5, y));  // unchanged since
    MapFolder dir({{"old.dat", old}, {"vxmap.dat", now}});
    ASSERT_EQ(dir.Run("dumpgrid", {"-o", "old.csv", "old.dat"}).status, 0);
    // The expected counts come from the two maps themselves: listed are the squares not empty in
    // the old map, changed those of them that differ now, and emptied those that are empty in the
    // old map but not in the present one.
    long listed = 0, changed = 0, emptied = 0;
    for (int x = 0; x < 20; x++)
        for (int y = 0; y < 8; y++) {
            const bool empty = SquareAt(old, x, y) == square{}, same = SquareAt(old, x, y) == SquareAt(now, x, y);
            listed += !empty;
            changed += !empty && !same;
            emptied += empty && !same;
        }
    ASSERT_GT(listed - changed, 0);  // squares listed that do not change
    RunResult r = dir.Run("loadgrid", {"--exact", "old.csv", "vxmap.dat"});
    EXPECT_EQ(r.out, std::to_string(changed) + " squares changed in 'vxmap.dat' (" + std::to_string(listed) +
                         " listed), " + std::to_string(emptied) + " others emptied\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(FirstDifference(dir.Read("vxmap.dat"), old), -1);

    // A bad line: nothing is emptied either.
    WriteFile(dir / "bad.csv", dir.Read("old.csv") + "1,1,Xx,,,,,\n");
    WriteFile(dir / "vxmap.dat", now);
    r = dir.Run("loadgrid", {"bad.csv", "--exact", "vxmap.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.Read("vxmap.dat"), now);
}

// With --new there is no database to take the size from, so the map line is required and its size
// has limits: 13 x 6 is the smallest, and 40000 is not accepted as a width at all. The first case
// puts a good line before the bad one, so a file created early would be found.
TEST(Loadgrid, NewCreatesNothingFromABadFileAndNeverOverwrites) {
    const std::string text = GRID_LINE + HEADER + "19,7,Fo,,,,,\n";
    struct Case {
        std::string text;
        const char* err;
    } cases[] = {
        {text + "20,7,Fo,,,,,\n", "loadgrid: in.csv, line 4: square 20,7 lies outside the map of 20 x 8 squares"},
        {"# vexmoor map 12 x 6, coordinates: Grid (x 0, y 0, down)\n" + HEADER,
         "loadgrid: in.csv, line 1: a map of 12 x 6 squares is below the smallest, 13 x 6"},
        {"# vexmoor map 40000 x 6, coordinates: Grid (x 0, y 0, down)\n" + HEADER,
         "loadgrid: in.csv, line 1: not a map line (\"# vexmoor map W x H, coordinates: ...\")"},
        {HEADER + "1,1,Fo,,,,,\n",
         "loadgrid: in.csv, line 1: no map line (\"# vexmoor map W x H, coordinates: ...\") to take the size from"},
    };
    for (const Case& c : cases) {
        MapFolder dir({{"in.csv", c.text}});
        RunResult r = dir.Run("loadgrid", {"--new", "in.csv", "new.dat"});
        EXPECT_EQ(r.err, std::string(c.err) + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(dir.Exists("new.dat")) << c.err;
    }

    // The existing file is not even a database. It must be kept because its name is taken,
    // whatever it holds.
    MapFolder dir({{"in.csv", text}, {"new.dat", "mine"}});
    RunResult r = dir.Run("loadgrid", {"--new", "in.csv", "new.dat"});
    EXPECT_EQ(r.err, "loadgrid: Can't create 'new.dat': the file already exists\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.Read("new.dat"), "mine");

    r = dir.Run("loadgrid", {"--new", "in.csv", "made.dat"});
    EXPECT_EQ(r.out, "Database 'made.dat' created, 20 x 8 squares, 1 not empty (1 listed)\n");
    EXPECT_EQ(r.status, 0);
    std::string want = EmptyMap(20, 8);
    PutSquare(want, 19, 7, square{1, 0, {}});
    EXPECT_EQ(dir.Read("made.dat"), want);
}

// A database takes 4 bytes and 8 for each square, so the map of 2000 x 2000 needs 32,000,004
// bytes, far above the limit of 1 MiB. Both failures must be reported as errors of writing with
// status 1.
TEST(Gridtext, AFullDiskIsAFailure) {
    const std::string older = GRID_LINE + HEADER + "4,3,Fo,,,,,\n";  // a good older text
    MapFolder dir(
        {{"vxmap.dat", RandomMap(400, 200)},
         {"in.csv", "# vexmoor map 2000 x 2000, coordinates: Grid (x 0, y 0, down)\n" + HEADER + "1999,1999,Fo,,,,,\n"},
         {"out.csv", older}});
    RunResult load, dump;
    {
        FileSizeLimit limit(1 << 20);  // neither the 32 MB map nor the text of 80,000 squares fits
        load = dir.Run("loadgrid", {"--new", "in.csv", "big.dat"});
        dump = dir.Run("dumpgrid", {"-o", "out.csv"});
    }
    EXPECT_EQ(load.err, "loadgrid: Can't write 'big.dat': File too large\n");
    EXPECT_EQ(load.out, "");
    EXPECT_EQ(load.status, 1);
    EXPECT_FALSE(dir.Exists("big.dat"));
    EXPECT_EQ(dump.err, "dumpgrid: Can't write 'out.csv': File too large\n");
    EXPECT_EQ(dump.status, 1);
    // The older text has to survive a dump that fails halfway, so the new one may take its name
    // only when it is complete. The last check makes sure that the unfinished one is not left in
    // the folder.
    EXPECT_EQ(dir.Read("out.csv"), older);  // never cut short
    EXPECT_EQ(TemporaryFilesIn(dir.path), std::vector<std::string>{});
}

// These follow the message when the command line itself is wrong. The line break at the front ends
// the message's own line.
const std::string TRY_DUMPGRID = "\nTry 'dumpgrid --help' for more information.\n";
const std::string TRY_LOADGRID = "\nTry 'loadgrid --help' for more information.\n";
const std::string TRY_DIFFGRID = "\nTry 'diffgrid --help' for more information.\n";

// The command line and the files around the text, for all three programs.
// A database name from setup.txt reaches the terminal as one line that sends
// no command, whatever bytes the file gives it.
TEST(Gridtext, NamesFromSetupShowAsOneSafeLine) {
    // The name holds four control bytes, and each becomes one question mark while the printable
    // rest stays. The carriage return matters as well: left as it is, it would let the end of the
    // name overwrite the start of the message on a terminal.
    const std::string name = "\x1b]0;T\x07\x1b[2J\rx.dat", shown = "?]0;T??[2J?x.dat";
    const std::string db = EmptyMap(20, 8);
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string dbas;  // as setup.txt names the database
        bool damaged;      // a file under that name, one byte short
        std::string err;
    } cases[] = {
        // clang-format off
        {"dumpgrid", {}, name, false, "dumpgrid: Can't open '" + shown + "': No such file or directory\n"},
        {"dumpgrid", {}, name, true,
         "dumpgrid: Database '" + shown + "' is damaged: its header gives 20 x 8 squares (1284 bytes), the file has "
         "1283 bytes\n"},
        {"mergegrid", {"--git-setup"}, "../" + name, false,
         "mergegrid: the database '../" + shown + "' that setup.txt names does not lie in this folder\n"},
        // clang-format on
    };
    for (const Case& c : cases) {
        // Both branches name the map type in full, because a braced list cannot stand alone as an
        // operand of ?:. The damaged file holds 1283 of the 4 + 160 * 8 = 1284 bytes.
        MapFolder dir(c.damaged ? std::map<std::string, std::string>{{name, db.substr(0, db.size() - 1)}}
                                : std::map<std::string, std::string>{},
                      SETUP + "DBAS: " + c.dbas + "\n");
        RunResult r = dir.Run(c.program, c.args);
        EXPECT_EQ(r.err, c.err) << c.program;
        EXPECT_EQ(r.out, "") << c.program;
        EXPECT_NE(r.status, 0) << c.program;
    }
}

TEST(Gridtext, CommandLineAndFileTroubles) {
    const std::string db = EveryKindMap();
    // err_begins is compared as a prefix, so an entry without a final line break leaves the rest
    // of the message open. Status 2 is for a wrong command line and 1 for trouble with files or
    // blocks, except in diffgrid, where 1 means that the maps differ and all trouble gives 2. A
    // block must have at least one square each way and end inside the map: 15 + 6 = 21 is beyond
    // 20 columns.
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string err_begins;
        int status;
    } cases[] = {
        // clang-format off
        {"dumpgrid", {"-x"}, "dumpgrid: Unrecognized option: '-x'" + TRY_DUMPGRID, 2},
        {"dumpgrid", {"a.dat", "b.dat"}, "dumpgrid: Too many arguments: 'b.dat'" + TRY_DUMPGRID, 2},
        {"dumpgrid", {"-b", "1", "2", "3"}, "dumpgrid: Bad -b: X Y W H are four whole numbers" + TRY_DUMPGRID, 2},
        {"dumpgrid", {"-b", "1", "2", "3", "x"}, "dumpgrid: Bad -b: X Y W H are four whole numbers" + TRY_DUMPGRID, 2},
        {"dumpgrid", {"-k"}, "dumpgrid: Option '-k' needs a value" + TRY_DUMPGRID, 2},
        {"dumpgrid", {"-k", "two"}, "dumpgrid: Bad -k: 'two'" + TRY_DUMPGRID, 2},
        {"dumpgrid", {"--all=yes"}, "dumpgrid: Option '--all' takes no value" + TRY_DUMPGRID, 2},
        {"dumpgrid", {"-k", "3"}, "dumpgrid: setup.txt has no coordinate system 3 (it has 2)" + TRY_DUMPGRID, 2},
        {"dumpgrid", {"-k", "0"}, "dumpgrid: setup.txt has no coordinate system 0 (it has 2)" + TRY_DUMPGRID, 2},
        {"dumpgrid", {"-b", "15", "0", "6", "1"}, "dumpgrid: the block 15 0 6 1 does not lie within the map of 20 x 8 squares\n", 1},
        {"dumpgrid", {"-b", "0", "0", "0", "1"}, "dumpgrid: the block 0 0 0 1 does not lie within the map of 20 x 8 squares\n", 1},
        {"dumpgrid", {"bad.dat"}, "dumpgrid: Database 'bad.dat' is damaged: its header gives 20 x 8 squares (1284 bytes), the file has 1283 bytes\n", 1},
        {"dumpgrid", {"-o", "vxmap.dat"}, "dumpgrid: Can't write 'vxmap.dat': it is the database 'vxmap.dat'\n", 1},
        {"loadgrid", {"in.csv"}, "loadgrid: Missing the names FILE and DATABASE" + TRY_LOADGRID, 2},
        {"loadgrid", {"in.csv", "vxmap.dat", "c"}, "loadgrid: Too many arguments: 'c'" + TRY_LOADGRID, 2},
        {"loadgrid", {"-b", "0", "0", "1", "1", "in.csv", "vxmap.dat"}, "loadgrid: Unrecognized option: '-b'" + TRY_LOADGRID, 2},
        {"loadgrid", {"nope.csv", "vxmap.dat"}, "loadgrid: Can't open 'nope.csv': No such file or directory\n", 1},
        {"loadgrid", {"in.csv", "nope.dat"}, "loadgrid: Can't open 'nope.dat': No such file or directory\n", 1},
        {"loadgrid", {"folder", "vxmap.dat"}, "loadgrid: 'folder' is not a regular file\n", 1},
        {"loadgrid", {"in.csv", "bad.dat"}, "loadgrid: Database 'bad.dat' is damaged", 1},
        {"diffgrid", {"vxmap.dat"}, "diffgrid: Missing the names of the databases A and B" + TRY_DIFFGRID, 2},
        {"diffgrid", {"--all", "vxmap.dat", "vxmap.dat"}, "diffgrid: Unrecognized option: '--all'" + TRY_DIFFGRID, 2},
        {"diffgrid", {"vxmap.dat", "nope.dat"}, "diffgrid: Can't open 'nope.dat': No such file or directory\n", 2},
        {"diffgrid", {"bad.dat", "vxmap.dat"}, "diffgrid: Database 'bad.dat' is damaged", 2},
        {"diffgrid", {"-k", "9", "vxmap.dat", "vxmap.dat"}, "diffgrid: setup.txt has no coordinate system 9 (it has 2)" + TRY_DIFFGRID, 2},
        {"diffgrid", {"-b", "0", "0", "21", "1", "vxmap.dat", "vxmap.dat"}, "diffgrid: the block 0 0 21 1 does not lie within", 2},
        // clang-format on
    };
    for (const Case& c : cases) {
        MapFolder dir({{"vxmap.dat", db}, {"bad.dat", db.substr(0, db.size() - 1)}, {"in.csv", GRID_LINE + HEADER}});
        // A folder can be opened by name like a file, so loadgrid has to notice that it is not a
        // regular one.
        mkdir((dir / "folder").c_str(), 0755);
        RunResult r = dir.Run(c.program, c.args);
        EXPECT_EQ(r.err.substr(0, c.err_begins.size()), c.err_begins) << c.program << " " << c.args[0];
        EXPECT_EQ(r.out, "") << c.program << " " << c.args[0];
        EXPECT_EQ(r.status, c.status) << r.err;
        // This matters most for -o vxmap.dat, where the output must be recognised as the database
        // before anything is written to it.
        EXPECT_EQ(dir.Read("vxmap.dat"), db) << c.program << " " << c.args[0];
    }
}

// A command line each program takes on a folder of vxmap.dat and in.csv.
std::vector<std::string> UsualArgs(const std::string& program) {
    if (program == "dumpgrid") return {"vxmap.dat"};
    if (program == "loadgrid") return {"in.csv", "vxmap.dat"};
    // Any other name gets the arguments of diffgrid, so a program added to the loops that use this
    // needs its own line above.
    return {"vxmap.dat", "vxmap.dat"};
}

TEST(Gridtext, NameFileTroublesAreOneLine) {
    std::string many;
    for (int k = 0; k < 39; k++) many += "p" + std::to_string(k) + " ";
    struct Case {
        const char* file;
        std::string text;  // empty: the file is missing
        const char* err;   // after "program: "
    } cases[] = {
        {"terrain.dat", "", "Can't find file 'terrain.dat'\n"},
        {"plants.dat", "", "Can't find file 'plants.dat'\n"},
        {"terrain.dat", "5\n.. . ;a\nFo f ;b\n", "Error in terrain.dat, line 4\n"},  // 5 terrains said, 2 there
        {"plants.dat", many + "*\n", "Error in plants.dat: Too many plant names\n"},
    };
    for (const char* program : {"dumpgrid", "loadgrid", "diffgrid"})
        for (const Case& c : cases) {
            // A text of the header alone, without a map line, is accepted when the database gives
            // the size, so the name file is the only thing wrong here.
            MapFolder dir({{"vxmap.dat", EmptyMap(13, 6)}, {"in.csv", HEADER}});
            // MapFolder provides the name files itself; the case removes or replaces one of them
            // afterwards.
            if (c.text.empty()) std::remove((dir / c.file).c_str());
            else WriteFile(dir / c.file, c.text);
            RunResult r = dir.Run(program, UsualArgs(program));
            EXPECT_EQ(r.err, std::string(program) + ": " + c.err);
            EXPECT_EQ(r.out, "") << program;
            EXPECT_EQ(r.status, std::string(program) == "diffgrid" ? 2 : 1) << program;
        }
}

TEST(Gridtext, HelpAndVersion) {
    for (const char* program : {"dumpgrid", "loadgrid", "diffgrid"}) {
        RunResult r = RunProgram(program, {"--help"});
        // The 7 is the length of "Usage: ", so only the start of the help is compared and its
        // wording may change freely.
        EXPECT_EQ(r.out.substr(0, 7 + std::strlen(program)), std::string("Usage: ") + program);
        EXPECT_EQ(r.status, 0);
        r = RunProgram(program, {"--version"});
        EXPECT_EQ(r.out, std::string(program) + " (Vexmoor map suite) " + VEXMOOR_VERSION + "\n");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Diffgrid, LinesAndStatuses) {
    // On 0,0 and 7,5 lie the kinds that EveryKindMap put there. Only fields that differ are
    // listed, in the order of the columns, and the count line has no singular form. With -k 2 the
    // block at -2,0 is grid square 7,5; the block from x = 1 leaves out column 0 and with it the
    // first difference.
    const std::string a = EveryKindMap();
    std::string b = a;
    PutSquare(b, 0, 0, square{1, 1 | SCOUTED, {5, 0, 1900}});  // was {200, 3, {12, -1, -32768}}
    PutSquare(b, 7, 5, square{0, 0, {}});                      // was {2, 0, {}}
    std::string wide = EmptyMap(21, 9);
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{"a.dat", "a.dat"}, "0 squares differ\n", 0},
        {{"a.dat", "b.dat"},
         "0,0: terrain #200 -> Fo; structure #3 -> Vi; scouted (empty) -> *; item1 #12 -> 5; item2 #-1 -> (empty); "
         "item3 #-32768 -> #1900\n"
         "7,5: terrain #2 -> ..\n"
         "2 squares differ\n",
         1},
        {{"-k", "2", "-b", "-2", "0", "1", "1", "a.dat", "b.dat"}, "-2,0: terrain #2 -> ..\n1 squares differ\n", 1},
        {{"-b", "1", "0", "19", "8", "a.dat", "b.dat"}, "7,5: terrain #2 -> ..\n1 squares differ\n", 1},
    };
    for (const Case& c : cases) {
        MapFolder dir({{"a.dat", a}, {"b.dat", b}, {"wide.dat", wide}});
        RunResult r = dir.Run("diffgrid", c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status) << r.out;
    }
    // Maps of different sizes: the common block is compared, and said.
    MapFolder dir({{"a.dat", a}, {"wide.dat", wide}});
    // The wide map is empty, so each square of the first map that is not empty must differ. The
    // extra column and row are not compared.
    RunResult r = dir.Run("diffgrid", {"a.dat", "wide.dat"});
    const std::string first =
        "The maps differ in size: 'a.dat' is 20 x 8 squares, 'wide.dat' is 21 x 9; compared over 20 x 8\n";
    EXPECT_EQ(r.out.substr(0, first.size()), first);
    long squares = 0;
    for (int x = 0; x < 20; x++)
        for (int y = 0; y < 8; y++) squares += !(SquareAt(a, x, y) == square{});
    // The search starts before the final line break, so it finds the one that ends the line before
    // the last. The total below adds two lines to the differences: the one about the sizes and
    // this count.
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), std::to_string(squares) + " squares differ\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), squares + 2);
}

// Maps larger than one read: runs that span columns, shared among threads.
TEST(Gridtext, LargeMapRoundTripBlocksAndDiff) {
    std::string db = RandomMap(700, 300);
    for (int x = 0; x < 700; x += 3) PutSquare(db, x, x % 300, square{});  // empty squares are left out
    MapFolder dir({{"vxmap.dat", db}});
    ASSERT_EQ(dir.Run("dumpgrid", {"-o", "map.csv"}).status, 0);
    ASSERT_EQ(dir.Run("loadgrid", {"--new", "map.csv", "copy.dat"}).status, 0);
    EXPECT_EQ(FirstDifference(dir.Read("copy.dat"), db), -1);

    // A block is the lines of the whole text whose squares lie in it.
    ASSERT_EQ(dir.Run("dumpgrid", {"--all", "-o", "all.csv"}).status, 0);
    RunResult r = dir.Run("dumpgrid", {"--all", "-b", "250", "10", "300", "280"});
    ASSERT_EQ(r.status, 0);
    std::stringstream all(dir.Read("all.csv"));
    std::string want, line;
    // The first two lines are kept without parsing, since a block's text carries the map line of
    // the whole map and the same header. From there on a line belongs if x is 250 to 549 and y is
    // 10 to 289, the far edges being 250 + 300 and 10 + 280.
    for (int n = 0; std::getline(all, line); n++) {
        int x = 0, y = 0;
        if (n < 2 || (std::sscanf(line.c_str(), "%d,%d,", &x, &y) == 2 && x >= 250 && x < 550 && y >= 10 && y < 290))
            want += line + "\n";
    }
    EXPECT_EQ(r.out, want);

    // Heights that differ: the columns lie at other places in the two files.
    std::string taller = RandomMap(700, 301);
    for (int x = 0; x < 700; x++)
        for (int y = 0; y < 300; y++) PutSquare(taller, x, y, SquareAt(db, x, y));
    // The only real difference is on the last square of the common block, where a comparison that
    // stopped short would miss it. The three lines expected are the sizes, this square and the
    // count.
    PutSquare(taller, 699, 299, square{1, 2, {3, 4, 5}});
    WriteFile(dir / "taller.dat", taller);
    r = dir.Run("diffgrid", {"vxmap.dat", "taller.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out.substr(0, 500);
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1, 6), "699,29") << r.out;
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "1 squares differ\n");
}

// The demo island as a user tries it: dump, change a line, load, diff.
TEST(Gridtext, DemoIslandEditedAsText) {
    TempDir dir;
    for (const char* file : {"terrain.dat", "plants.dat", "setup.txt"})
        WriteFile(dir / file, ReadFile(SourcePath(std::string("data/") + file)));
    ASSERT_EQ(RunProgramIn(dir.path, "../data/mkdemo", {"vxmap.dat"}).status, 0);
    const std::string island = ReadFile(dir / "vxmap.dat");
    // The copy is kept because the load below changes vxmap.dat in place, while diffgrid and the
    // last round trip need the island as it was.
    WriteFile(dir / "before.dat", island);
    ASSERT_EQ(RunProgramIn(dir.path, "dumpgrid", {"-o", "island.csv"}).status, 0);

    std::string text = ReadFile(dir / "island.csv");
    // The line break in front keeps the search from matching inside a line such as 130,20. It also
    // means that the end of the line must be looked for from at + 1, as at itself is a line break.
    const std::string line = "\n30,20,";
    size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    size_t end = text.find('\n', at + 1);
    const std::string old_line = text.substr(at + 1, end - at - 1);
    const std::string new_line = "30,20,Lv,Ru,*,Oak,*7,!3";
    text.replace(at + 1, end - at - 1, new_line);
    WriteFile(dir / "island.csv", text);
    RunResult r = RunProgramIn(dir.path, "loadgrid", {"island.csv", "vxmap.dat"});
    ASSERT_EQ(r.status, 0) << r.err;

    // The line that diffgrid gives: each field that changed, old -> new.
    const std::string names[] = {"x", "y", "terrain", "structure", "scouted", "item1", "item2", "item3"};
    std::vector<std::string> was, now;
    // The pairs hold pointers, so the loop fills was and now themselves. The comma added at the
    // end is needed for a last field that is empty, which getline would otherwise not return. The
    // plain split knows no quotes; the check for eight fields below would catch a name with a
    // comma.
    for (auto [l, fields] : {std::pair{&old_line, &was}, std::pair{&new_line, &now}}) {
        std::stringstream in(*l + ",");
        for (std::string f; std::getline(in, f, ',');) fields->push_back(f);
    }
    ASSERT_EQ(was.size(), 8u) << old_line;
    std::string want = "30,20:";
    const char* sep = " ";
    // The first two fields are the coordinates and cannot differ. Every field of the new line has
    // text, so only the old value may need to be shown as (empty).
    for (int n = 2; n < 8; n++)
        if (was[n] != now[n]) {
            want += sep + names[n] + " " + (was[n].empty() ? "(empty)" : was[n]) + " -> " + now[n];
            sep = "; ";
        }
    r = RunProgramIn(dir.path, "diffgrid", {"before.dat", "vxmap.dat"});
    EXPECT_EQ(r.out, want + "\n1 squares differ\n");
    EXPECT_EQ(r.status, 1);
    square s = SquareAt(ReadFile(dir / "vxmap.dat"), 30, 20);
    // This ties the text to the stored values: Oak is 900, *7 is 1007, !3 is 2003, and the star
    // sets the flag beside structure 5.
    EXPECT_TRUE((s == square{7, 5 | SCOUTED, {900, 1007, 2003}}));

    // And the whole island, in the upward system, back byte for byte.
    ASSERT_EQ(RunProgramIn(dir.path, "dumpgrid", {"-k", "2", "-o", "up.csv", "before.dat"}).status, 0);
    ASSERT_EQ(RunProgramIn(dir.path, "loadgrid", {"-k", "2", "--new", "up.csv", "again.dat"}).status, 0);
    EXPECT_EQ(FirstDifference(ReadFile(dir / "again.dat"), island), -1);
}

}  // namespace

}  // namespace vexmoor
