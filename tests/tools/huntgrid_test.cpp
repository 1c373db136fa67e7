/*
 * Runs the huntgrid program on small databases and name files built in memory, and compares its
 * screen output, its search.lst and its exit status byte for byte. SearchDb and Files supply the
 * common input; ScreenFor and ListFor build the two expected forms of a result from one list of
 * positions. The cases cover how a target is read, how positions are converted, which database is
 * chosen, and what is still printed or written when a file is missing, damaged or cannot be
 * written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mapbytes.h"
#include "run_program.h"

namespace vexmoor {

namespace {

const std::string BANNER = "\r\nVexmoor search program for ORVANE\n";
const std::string USAGE =
    "Usage:\n"
    "huntgrid <creature/plant/structure> {<dbase name}>\n"
    "Structures can be defined as in TERRAIN.DAT (for example HL, TR, etc.)\n"
    "or by number (ie. !710) if there's one assigned to the structure.\n"
    "Plants can be defined by their given name as in plants.dat (for example\n"
    "pon, who), or - if they've only a number - then by that number (*33, *110)\n"
    "Result is printed to the screen and into SEARCH.LST\n";

// Structure codes: NO 0, HL 1, TR 2, pn 3 (also a plant name).
const std::string TERRAIN = "2\ngr g ;grass\nfo f ;forest\n4\nNO ;none\nHL ;hill\nTR ;tower\npn ;pine hut\n";
const std::string PLANTS = "pon who\tpn\n*end\n";  // 900, 901, 902

// A 6 x 5 map of 4 + 30 * 8 = 244 bytes, a size the damage messages below quote. Squares for one
// target double as near misses for others, so a square added here can change the expected lists of
// several tests.
std::string SearchDb() {
    std::string db = EmptyMap(6, 5);
    // A starred number is stored with 1000 added, so this is *33; the 2710 further down is !710
    // with 2000 added.
    PutSquare(db, 0, 0, square{0, 0, {1033, 0, 0}});
    PutSquare(db, 0, 3, square{0, 0, {12, 0, 0}});
    PutSquare(db, 1, 1, square{1, 1, {0, 0, 0}});
    PutSquare(db, 1, 2, square{0, 0, {901, 0, 0}});
    PutSquare(db, 2, 1, square{0, 0, {5, 6, 2710}});
    PutSquare(db, 2, 2, square{0, 0, {0, 902, 0}});
    PutSquare(db, 3, 4, square{0, 0, {0, 901, 901}});  // one square, listed once
    PutSquare(db, 4, 0, square{0, 2, {0, 0, 0}});
    // Has the structure "pn", which a search for that name must not list, because the plant 902
    // takes precedence.
    PutSquare(db, 5, 0, square{0, 3, {0, 0, 0}});
    PutSquare(db, 5, 3, square{0, 2 | SCOUTED, {0, 0, 0}});
    PutSquare(db, 4, 4, square{0, 0x40 | 2, {0, 0, 0}});  // bit 6 makes it no tower
    PutSquare(db, 3, 0, square{1, 1, {0, 0, 0}});         // terrain and structure read as 257
    return db;
}

// Without a setup text no setup.txt is made at all, so the program runs on its defaults.
std::map<std::string, std::string> Files(const std::string& db, const std::string& setup = "") {
    std::map<std::string, std::string> f{{"terrain.dat", TERRAIN}, {"plants.dat", PLANTS}, {"vxmap.dat", db}};
    if (!setup.empty()) f["setup.txt"] = setup;
    return f;
}

// A position as printed, that is, after conversion to the coordinate system in force.
struct Shown {
    int x, y;
};

// Matches share one line, each followed by a blank, and the total ends the output without a line
// break. The positions must be given in the order of the search: by x, then by y.
std::string ScreenFor(const std::string& target, const std::vector<Shown>& found) {
    std::string s = BANNER + "\rSearching for '" + target + "'...\n\n";
    for (const Shown& p : found) s += "(" + std::to_string(p.x) + " " + std::to_string(p.y) + ") ";
    return s + "\n\n Total: " + std::to_string(found.size());
}

// Unlike the screen, the list has no banner and gives each match its own line, with one line break
// less before the total.
std::string ListFor(const std::string& target, const std::vector<Shown>& found) {
    std::string s = "\rSearching for '" + target + "'...\n\n";
    for (const Shown& p : found) s += "(" + std::to_string(p.x) + " " + std::to_string(p.y) + ")\n";
    return s + "\n Total: " + std::to_string(found.size());
}

TEST(Huntgrid, ScreenAndListForms) {
    RunResult r = RunProgram("huntgrid", {"who"}, Files(SearchDb()));
    // The texts are written out here instead of coming from ScreenFor and ListFor, so that a
    // mistake in those helpers cannot hide one in the program.
    EXPECT_EQ(r.out, BANNER + "\rSearching for 'who'...\n\n(1 2) (3 4) \n\n Total: 2");
    EXPECT_EQ(r.files["search.lst"], "\rSearching for 'who'...\n\n(1 2)\n(3 4)\n\n Total: 2");
    EXPECT_EQ(r.status, 0);

    // Finding nothing is a success: the list is still written, with a total of 0.
    r = RunProgram("huntgrid", {"77"}, Files(SearchDb()));
    EXPECT_EQ(r.files["search.lst"], "\rSearching for '77'...\n\n\n Total: 0");
    EXPECT_EQ(r.status, 0);
}

TEST(Huntgrid, TargetsByNumberNameAndStructure) {
    struct Case {
        std::string target;
        std::vector<Shown> found;
    } cases[] = {
        {"who", {{1, 2}, {3, 4}}},
        {"901", {{1, 2}, {3, 4}}},
        {"*33", {{0, 0}}},
        {"!710", {{2, 1}}},
        {"12ab", {{0, 3}}},  // creature 12
        {"+5", {{2, 1}}},
        {"pn", {{2, 2}}},          // the plant, not the structure of the same name
        {"TR", {{4, 0}, {5, 3}}},  // scouted or not
        {"HL", {{1, 1}, {3, 0}}},
        {"257", {}},  // only item slots are compared with a number
        {"pon", {}},
    };
    // A number is read up to the first character that is no digit, and may have a plus sign. "pon"
    // is a known plant that grows nowhere, so it gives an empty result and not an error.
    for (const Case& c : cases) {
        RunResult r = RunProgram("huntgrid", {c.target}, Files(SearchDb()));
        EXPECT_EQ(r.out, ScreenFor(c.target, c.found)) << c.target;
        EXPECT_EQ(r.files["search.lst"], ListFor(c.target, c.found)) << c.target;
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Huntgrid, LastNameOfTheListWins) {
    // The name stands first and third, as 900 and 902. Only the later number is searched for, so
    // the squares with 901 and the plant before it play no part.
    RunResult r = RunProgram("huntgrid", {"who"},
                             {{"terrain.dat", TERRAIN}, {"plants.dat", "who pon who *"}, {"vxmap.dat", SearchDb()}});
    EXPECT_EQ(r.out, ScreenFor("who", {{2, 2}}));  // 902
}

TEST(Huntgrid, UsageAndUnrecognisedTargets) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{}, BANNER + USAGE, 0},
        {{"-5"}, BANNER + USAGE, 0},
        {{"zz"}, BANNER + "Error - Unrecognized parameter: 'zz'\n" + USAGE, 1},
        {{"0"}, BANNER + "Error - Unrecognized parameter: '0'\n" + USAGE, 1},
        {{"NO"}, BANNER + "Error - Unrecognized parameter: 'NO'\n" + USAGE, 1},  // structure 0
        {{"Who"}, BANNER + "Error - Unrecognized parameter: 'Who'\n" + USAGE, 1},
    };
    // Asking for nothing, or for "-5", shows the usage with status 0; an unknown target adds the
    // error line and gives 1. Names are matched with their case. In each case the program stops
    // before it creates the list.
    for (const Case& c : cases) {
        RunResult r = RunProgram("huntgrid", c.args, Files(SearchDb()));
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.files.count("search.lst"), 0u);
    }
}

TEST(Huntgrid, MissingOrOverfullNameFiles) {
    std::string names48, names49;
    // 48 names, p0 to p47, are the most the program takes. They have at most three characters, so
    // none is cut. One more is an error with or without the closing '*'; exactly 48 are accepted
    // either way.
    for (int k = 0; k < 48; k++) names48 += "p" + std::to_string(k) + " ";
    names49 = names48 + "q ";
    struct Case {
        std::map<std::string, std::string> files;
        std::string out;
        int status;
    } cases[] = {
        {{{"plants.dat", PLANTS}}, BANNER + "Can't find file 'terrain.dat'\n", 1},
        {{{"terrain.dat", TERRAIN}}, BANNER + "Can't find file 'plants.dat'\n", 1},
        {{{"terrain.dat", TERRAIN}, {"plants.dat", names49 + "*"}},
         BANNER + "Error in plants.dat: Too many plant names\n",
         1},
        {{{"terrain.dat", TERRAIN}, {"plants.dat", names49}},
         BANNER + "Error in plants.dat: Too many plant names\n",
         1},
        {{{"terrain.dat", TERRAIN}, {"plants.dat", names48 + "*"}}, ScreenFor("p47", {}), 0},
        {{{"terrain.dat", TERRAIN}, {"plants.dat", names48}}, ScreenFor("p47", {}), 0},
    };
    for (Case& c : cases) {
        c.files["vxmap.dat"] = SearchDb();
        RunResult r = RunProgram("huntgrid", {"p47"}, c.files);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        // The name files are read before the list is created, so an error in them leaves no
        // search.lst. In the good cases p47 is plant 947, which the map lacks.
        EXPECT_EQ(r.files.count("search.lst"), c.status == 0 ? 1u : 0u);
    }
}

TEST(Huntgrid, PlantNumbersFollowTheFileOrder) {
    // The 48th name is 947; longer words are cut to three characters.
    std::string names;
    // These take 900 to 946, which leaves 947 for the last word. It is searched for as "las".
    for (int k = 0; k < 47; k++) names += "p" + std::to_string(k) + " ";
    names += "lastword *";
    std::string db = EmptyMap(13, 6);
    PutSquare(db, 7, 5, square{0, 0, {947, 0, 0}});
    RunResult r = RunProgram("huntgrid", {"las"}, {{"terrain.dat", TERRAIN}, {"plants.dat", names}, {"vxmap.dat", db}});
    EXPECT_EQ(r.out, ScreenFor("las", {{7, 5}}));
}

TEST(Huntgrid, PositionsInTheLastCoordinateSystem) {
    std::string db = EmptyMap(104, 49);
    PutSquare(db, 103, 48, square{0, 0, {0, 0, 7}});
    PutSquare(db, 100, 50 - 50, square{0, 0, {7, 0, 0}});
    // UP gives X = x - 100 and Y = 50 - y, so (103, 48) shows as (3, 2); DOWN gives Y = y - 50,
    // hence (3, -2). The last usable XY line decides, and without one the map's own coordinates
    // are shown.
    struct Case {
        std::string setup;
        std::vector<Shown> found;
    } cases[] = {
        {"XY: 100 50 UP\n", {{0, 50}, {3, 2}}},
        {"XY: 1 2 UP First\nXY: 100 50 DOWN Second", {{0, -50}, {3, -2}}},
        {"XY: 100 50 UP\nXY: 7\nXY 1 2\n", {{0, 50}, {3, 2}}},  // no y origin, no colon: ignored
        {"; XY: 1 1\n\nXY:  100 50UP\n", {{0, -50}, {3, -2}}},  // "50UP" is the y origin 50
        {"PORT: LPT1\nnonsense\n", {{100, 0}, {103, 48}}},
    };
    for (const Case& c : cases) {
        RunResult r = RunProgram("huntgrid", {"7"}, Files(db, c.setup));
        EXPECT_EQ(r.out, ScreenFor("7", c.found)) << c.setup;
        EXPECT_EQ(r.files["search.lst"], ListFor("7", c.found)) << c.setup;
    }
}

TEST(Huntgrid, DatabaseNameFromArgumentThenDbasThenDefault) {
    std::string other = EmptyMap(13, 6);
    PutSquare(other, 4, 4, square{0, 0, {9, 0, 0}});
    std::string third = EmptyMap(13, 6);
    PutSquare(third, 5, 5, square{0, 0, {9, 0, 0}});
    // With "DBAS: " in front the line has 256 characters, while the name itself stays within the
    // 255 bytes Linux file systems commonly allow.
    std::string longname(250, 'n');  // any length, also in a line longer than 200 bytes
    // Item 9 lies at (4, 4) in one database, at (5, 5) in another and nowhere in vxmap.dat, so the
    // position found tells which file was searched. Of the DBAS line only the first word is the
    // name.
    auto files = Files(SearchDb(), "DBAS: other.dat more\n");
    files["other.dat"] = other;
    files[longname] = third;

    RunResult r = RunProgram("huntgrid", {"9"}, files);
    EXPECT_EQ(r.out, ScreenFor("9", {{4, 4}}));
    r = RunProgram("huntgrid", {"9", longname}, files);
    EXPECT_EQ(r.out, ScreenFor("9", {{5, 5}}));
    files["setup.txt"] = "DBAS: " + longname + "\n";
    r = RunProgram("huntgrid", {"9"}, files);
    EXPECT_EQ(r.out, ScreenFor("9", {{5, 5}}));
    // With neither an argument nor a setup file the default remains, recognised by its *33 at (0,
    // 0).
    files.erase("setup.txt");
    r = RunProgram("huntgrid", {"*33"}, files);  // vxmap.dat
    EXPECT_EQ(r.out, ScreenFor("*33", {{0, 0}}));
}

// Files written on DOS end their lines with CR LF, read as one line break.
TEST(Huntgrid, ReadsDosLineEnds) {
    // After the insertion the line feed stands at at + 1, so the step of 2 passes it; a smaller
    // step would find the same one again without end.
    auto dos = [](std::string text) {
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
        return text;
    };
    std::string db = EmptyMap(13, 6);
    PutSquare(db, 4, 0, square{0, 2, {0, 0, 0}});
    RunResult r = RunProgram("huntgrid", {"TR"},
                             {{"terrain.dat", dos(TERRAIN)},
                              {"plants.dat", dos(PLANTS)},
                              {"setup.txt", dos("DBAS: island.dat\nXY: 1 2 UP\n")},
                              {"island.dat", db}});
    // The tower at (4, 0) shows as (4 - 1, 2 - 0). Getting there needs all three text files read
    // correctly, the database name included, which a kept CR would spoil.
    EXPECT_EQ(r.out, ScreenFor("TR", {{3, 2}}));
}

// A database name from setup.txt reaches the terminal as one line that sends
// no command, whatever bytes the file gives it.
TEST(Huntgrid, NamesFromSetupShowAsOneSafeLine) {
    // Each of the four control bytes (two ESC, one BEL, one CR) becomes a '?', and the printable
    // ones stay.
    const std::string name = "\x1b]0;T\x07\x1b[2J\rx.dat", shown = "?]0;T??[2J?x.dat";
    struct Case {
        std::string data;  // of the file under that name; none when empty
        std::string said;
    } cases[] = {
        {"", "Can't find file " + shown + "\n"},
        {SearchDb().substr(0, 4 + 8 * 15 + 3),
         "Database '" + shown + "' is damaged: its header gives 6 x 5 squares (244 bytes), the file has 127 bytes\n"},
    };
    for (const Case& c : cases) {
        auto files = Files(SearchDb(), "DBAS: " + name + "\n");
        // The file is stored under the raw name. The damage message thus also shows that the
        // replacement is for display only and that the program opened the name as given. In both
        // cases vxmap.dat exists but is not used instead.
        if (!c.data.empty()) files[name] = c.data;
        RunResult r = RunProgram("huntgrid", {"who"}, files);
        EXPECT_EQ(r.out, BANNER + "\rSearching for 'who'...\n\n" + c.said) << c.said;
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Huntgrid, FailuresOfTheDatabaseAndTheList) {
    RunResult r = RunProgram("huntgrid", {"who", "gone.dat"}, Files(SearchDb()));
    EXPECT_EQ(r.out, BANNER + "\rSearching for 'who'...\n\nCan't find file gone.dat\n");
    // The list gets its heading before the database is opened, so a failure there leaves a list
    // without a total.
    EXPECT_EQ(r.files["search.lst"], "\rSearching for 'who'...\n\n");
    EXPECT_EQ(r.status, 1);

    // Fewer records than the header promises: no search of a part of the map.
    r = RunProgram("huntgrid", {"who"}, Files(SearchDb().substr(0, 4 + 8 * 15 + 3)));
    EXPECT_EQ(r.out, BANNER +
                         "\rSearching for 'who'...\n\nDatabase 'vxmap.dat' is damaged: its header gives "
                         "6 x 5 squares (244 bytes), the file has 127 bytes\n");
    EXPECT_EQ(r.files["search.lst"], "\rSearching for 'who'...\n\n");
    EXPECT_EQ(r.status, 1);

    // A database named search.lst is searched, not emptied; the matches go
    // to the screen only.
    auto files = Files(SearchDb());
    files["search.lst"] = SearchDb();
    r = RunProgram("huntgrid", {"who", "search.lst"}, files);
    EXPECT_EQ(r.out, BANNER +
                         "\rSearching for 'who'...\n\nCan't use search.lst: it is the database "
                         "'search.lst'\n(1 2) (3 4) \n\n Total: 2");
    EXPECT_EQ(r.status, 1);
    // Comparing the whole directory shows that the database kept its bytes and that no other file
    // appeared.
    EXPECT_EQ(r.files, files);

    TempDir d;
    for (const auto& [name, data] : Files(SearchDb())) WriteFile(d / name, data);
    // A directory in the list's place cannot be opened for writing, even by root. The search goes
    // on to the screen, and the status alone tells scripts of the failure.
    ASSERT_EQ(mkdir((d / "search.lst").c_str(), 0777), 0);
    r = RunProgramIn(d.path, "huntgrid", {"who"});
    EXPECT_EQ(r.out, BANNER + "\rSearching for 'who'...\n\nCan't create file search.lst\n(1 2) (3 4) \n\n Total: 2");
    EXPECT_EQ(r.status, 1);

    ASSERT_EQ(rmdir((d / "search.lst").c_str()), 0);
    // /dev/full can be opened but refuses the data written to it, so the error shows up only after
    // the complete result is on the screen.
    ASSERT_EQ(symlink("/dev/full", (d / "search.lst").c_str()), 0);
    r = RunProgramIn(d.path, "huntgrid", {"who"});
    EXPECT_EQ(r.out, ScreenFor("who", {{1, 2}, {3, 4}}) + "\nError while writing search.lst\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace

}  // namespace vexmoor
