// mergegrid by hand: the merged map, the conflicts in words and in the
// conflicts file, the troubles, a merge stopped in place. As git runs it:
// gitsetup_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "conflictsfile.h"
#include "map_folder.h"
#include "squaremerge.h"
#include "textform.h"

namespace vexmoor {

namespace {

// The text form writes these three as Oak, Ash and *33, while the items 15 and 7 used beside them
// come out as plain numbers, so the expected texts below cover both ways of writing an item.
constexpr int16_t OAK = 900, ASH = 904, STAR33 = 1033;

// The first system is shifted and upward, so that the lines show they use it.
const std::string NORTH = "XY: 2 1 UP North\nXY: 0 0 DOWN Grid\n";
// North takes 2 from x and turns y over around 1: the map's square (5, 5) is written 3,-4 (5 - 2
// and 1 - 5), and (6, 6) is written 4,-5.
const std::string NORTH_LINE = "# vexmoor map 20 x 8, coordinates: North (x 2, y 1, up)\n";

// BASE and what each side made of it: squares each side changed alone, one
// both changed in different fields, and (with `conflicts`) a terrain both
// changed differently and items that come to four.
struct ThreeMaps {
    // The fourth map is what a merge must write; where both sides clash it holds ours' value for
    // the field in conflict.
    std::string base, ours, theirs, merged;
};

// With() replaces whole squares, so an entry has to spell out the fields that stay as they were
// too. A field left out of an entry would count as one more change by that side.
ThreeMaps Maps(bool conflicts) {
    ThreeMaps m;
    m.base = With(EmptyMap(20, 8),
                  {{2, 1, {1, 1, {OAK, 0, 0}}}, {5, 5, {1, 0, {OAK, 15, 0}}}, {6, 6, {1, 0, {}}}, {7, 2, {1, 0, {}}}});
    // (3, 0) is changed by ours alone. It is already in the map merged into, so it never adds to
    // the count of changed squares.
    m.ours = With(m.base, {{3, 0, {1, 0, {}}}, {7, 2, {4, 0, {}}}});
    m.theirs = With(m.base, {{2, 1, {1, 1 | SCOUTED, {OAK, 15, 0}}}, {7, 2, {1, 2, {7, 0, 0}}}});
    // At (7, 2) ours changed the terrain to 4 and theirs the structure to 2 and the first item to
    // 7: different fields, so the merged square takes all three without a conflict.
    m.merged = With(m.ours, {{2, 1, {1, 1 | SCOUTED, {OAK, 15, 0}}}, {7, 2, {4, 2, {7, 0, 0}}}});
    if (conflicts) {
        // At (5, 5) both sides change terrain 1, to 4 and to 0. At (6, 6), which has no items in
        // the base, ours puts three and theirs two others, five for three places.
        m.ours = With(m.ours, {{5, 5, {4, 0, {OAK, 15, 0}}}, {6, 6, {1, 0, {OAK, 15, 7}}}});
        m.theirs = With(m.theirs, {{5, 5, {0, SCOUTED, {OAK, 15, 0}}}, {6, 6, {1, 0, {ASH, STAR33, 0}}}});
        // The merged map was made from ours before these two squares were added, so they are put
        // in here as well. (5, 5) keeps ours' terrain 4 and still gains theirs' scouted mark,
        // which is no conflict; (6, 6) is just ours.
        m.merged = With(m.merged, {{5, 5, {4, SCOUTED, {OAK, 15, 0}}}, {6, 6, {1, 0, {OAK, 15, 7}}}});
    }
    return m;
}

// Coordinates are North's here, one line for each field in conflict, in the order of the squares
// on the map.
const std::string CONFLICT_LINES =
    "3,-4: terrain é, (ours) / .. (theirs)\n"
    "4,-5: items Oak, 15, 7 (ours) + Ash, *33 (theirs): more than three\n";
// These words and the next follow the coordinates in a mark line, and the bracket they close is
// opened there.
const std::string MERGED_WORDS =
    " as the merge wrote it into the map, ours where both changed: to keep it, delete "
    "the theirs line below)\n";
const std::string THEIRS_WORDS = " as theirs has it: to take it, delete the merged line above)\n";
// Each square in conflict takes four lines: a mark and a square line for the merged version, then
// the same for theirs. A mark gives the map's own x and y and the raw fields, 128 being the
// scouted mark alone, while its bracket and the square line use North's coordinates. The terrain
// name é, is quoted because it holds a comma.
const std::string CONFLICTS_CSV = NORTH_LINE + HEADER + "# merged 5 5: 4 128 900 15 0 (3,-4" + MERGED_WORDS +
                                  "3,-4,\"é,\",,*,Oak,15,\n"
                                  "# theirs 5 5: 0 128 900 15 0 (3,-4" +
                                  THEIRS_WORDS +
                                  "3,-4,..,,*,Oak,15,\n"
                                  "# merged 6 6: 1 0 900 15 7 (4,-5" +
                                  MERGED_WORDS +
                                  "4,-5,Fo,,,Oak,15,7\n"
                                  "# theirs 6 6: 1 0 904 1033 0 (4,-5" +
                                  THEIRS_WORDS + "4,-5,Fo,,,Ash,*33,\n";

// The text without the square line after each of the given marks.
std::string WithoutLinesAfter(const std::string& text, const std::string& mark) {
    // The mark lines themselves stay; only the line following one goes. Text after the last line
    // break would be lost, so the text has to end in one.
    std::string kept;
    bool drop = false;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end + 1 - at);
        if (!drop) kept += line;
        // Set anew from each line, a dropped one too, so one mark costs exactly one line unless
        // the dropped line is itself a mark.
        drop = line.rfind(mark, 0) == 0;
    }
    return kept;
}

// NORTH comes first in this folder's setup.txt, which is why the programs run here write North's
// coordinates.
MapFolder FolderOf(const ThreeMaps& m) {
    return MapFolder({{"base.dat", m.base}, {"ours.dat", m.ours}, {"theirs.dat", m.theirs}}, NORTH);
}

// No temporary file of a run is left in the folder.
bool NoTemporaryFiles(const MapFolder& dir) { return TemporaryFilesIn(dir.path).empty(); }

// The stale file has to be a real conflicts file, since the second half of the test shows that a
// file of the same name with other content is left alone.
TEST(Mergegrid, CleanMergeIntoOursRemovesAStaleConflictsFile) {
    const ThreeMaps m = Maps(false);
    MapFolder dir = FolderOf(m);
    WriteFile(dir / "ours.dat.conflicts.csv", CONFLICTS_CSV);  // of an earlier merge
    RunResult r = dir.Run("mergegrid", {"base.dat", "ours.dat", "theirs.dat"});
    EXPECT_EQ(r.err, "");
    // The two are (2, 1) and (7, 2), counted against ours as it was before the run.
    EXPECT_EQ(r.out, "Merged into 'ours.dat': 2 squares changed\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(FirstDifference(dir.Read("ours.dat"), m.merged), -1);
    EXPECT_EQ(dir.Read("theirs.dat"), m.theirs);
    EXPECT_FALSE(dir.Exists("ours.dat.conflicts.csv"));
    EXPECT_TRUE(NoTemporaryFiles(dir));

    // Merged again, nothing changes; a file of that name that is not a
    // conflicts file stays.
    WriteFile(dir / "ours.dat.conflicts.csv", "my notes\n");
    // ours.dat now holds the merged map, so what theirs changed is already in it and nothing is
    // left to write.
    r = dir.Run("mergegrid", {"base.dat", "ours.dat", "theirs.dat"});
    EXPECT_EQ(r.out, "Merged into 'ours.dat': 0 squares changed\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.Read("ours.dat.conflicts.csv"), "my notes\n");
}

TEST(Mergegrid, ConflictsAreNamedKeptAsOursAndLoadableAsEitherSide) {
    const ThreeMaps m = Maps(true);
    MapFolder dir = FolderOf(m);
    RunResult r = dir.Run("mergegrid", {"base.dat", "ours.dat", "theirs.dat"});
    // Conflicts are counted by field and squares apart from them; here each of the two squares has
    // one field in conflict, so the numbers agree.
    EXPECT_EQ(r.err,
              CONFLICT_LINES + "2 conflicts in 2 squares, ours kept: both versions in 'ours.dat.conflicts.csv'\n");
    // (2, 1), (7, 2) and (5, 5), the last only for its scouted mark. (6, 6) stays as ours had it
    // and is not counted.
    EXPECT_EQ(r.out, "Merged into 'ours.dat': 3 squares changed\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstDifference(dir.Read("ours.dat"), m.merged), -1);
    EXPECT_EQ(dir.Read("ours.dat.conflicts.csv"), CONFLICTS_CSV);
    EXPECT_TRUE(NoTemporaryFiles(dir));

    // The file as it is gives THEIRS' squares (the later line of each).
    WriteFile(dir / "merged.dat", m.merged);
    // loadgrid skips the mark lines as comments and lets the last line of a square win, and theirs
    // comes second.
    ASSERT_EQ(dir.Run("loadgrid", {"ours.dat.conflicts.csv", "merged.dat"}).status, 0);
    EXPECT_TRUE((SquareAt(dir.Read("merged.dat"), 5, 5) == SquareAt(m.theirs, 5, 5)));
    EXPECT_TRUE((SquareAt(dir.Read("merged.dat"), 6, 6) == SquareAt(m.theirs, 6, 6)));
    // Without THEIRS' lines, the merged squares: at (5, 5) with the scouted
    // mark merged cleanly from THEIRS, which OURS lacks.
    WriteFile(dir / "pre-merge.dat", m.ours);
    // Loaded into ours as it was before the merge, so that the scouted mark at (5, 5) can only
    // come from the file.
    WriteFile(dir / "merged-only.csv", WithoutLinesAfter(CONFLICTS_CSV, "# theirs "));
    ASSERT_EQ(dir.Run("loadgrid", {"merged-only.csv", "pre-merge.dat"}).status, 0);
    EXPECT_TRUE((SquareAt(dir.Read("pre-merge.dat"), 5, 5) == SquareAt(m.merged, 5, 5)));
    EXPECT_TRUE((SquareAt(dir.Read("pre-merge.dat"), 6, 6) == SquareAt(m.merged, 6, 6)));

    // The file as a program that resolves conflicts reads it.
    std::vector<ConflictSquare> squares;
    std::string error;
    ASSERT_TRUE(ReadConflictsFile(dir / "ours.dat.conflicts.csv", &squares, &error)) << error;
    ASSERT_EQ(squares.size(), 2u);
    for (const ConflictSquare& c : squares) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
        EXPECT_TRUE(c.has_merged && c.has_theirs);
        EXPECT_TRUE((c.merged == SquareAt(m.merged, c.x, c.y)));
        EXPECT_TRUE((c.theirs == SquareAt(m.theirs, c.x, c.y)));
    }
    // Both coordinates in one number: 5 * 10 + 5 is 55. They are the map's own, not the 3,-4 that
    // the square lines carry.
    EXPECT_EQ(squares[0].x * 10 + squares[0].y, 55);
    EXPECT_EQ(squares[1].x * 10 + squares[1].y, 66);
    // The vector still holds two squares from the first reading, so a size of two also shows that
    // reading replaces what was there.
    ASSERT_TRUE(ReadConflictsFile(dir / "merged-only.csv", &squares, &error)) << error;
    ASSERT_EQ(squares.size(), 2u);
    EXPECT_TRUE(squares[1].has_merged && !squares[1].has_theirs);
}

TEST(Mergegrid, OutputToAnotherMap) {
    const ThreeMaps m = Maps(true);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string before;  // out.dat before the run; empty: none
        std::string out, conflicts;
    } cases[] = {
        // clang-format off
        {"a new map, whole", {"-o", "out.dat", "base.dat", "ours.dat", "theirs.dat"}, "",
         "Merged into 'out.dat': 3 squares changed\n", "out.dat.conflicts.csv"},
        {"an existing map, options after the maps", {"base.dat", "ours.dat", "theirs.dat", "-o", "out.dat"}, m.base,
         "Merged into 'out.dat': 3 squares changed\n", "out.dat.conflicts.csv"},
        {"named as git names it", {"--name", "vx.dat", "-o", "out.dat", "base.dat", "ours.dat", "theirs.dat"}, "",
         "Merged into 'vx.dat': 3 squares changed\n", "vx.dat.conflicts.csv"},
        // clang-format on
    };
    // The count is 3 even where out.dat held the base, from which the merged map differs in five
    // squares: it is taken against ours, not against the file written over. --name changes the
    // messages and the name of the conflicts file, but the map still goes to out.dat.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapFolder dir = FolderOf(m);
        if (!c.before.empty()) WriteFile(dir / "out.dat", c.before);
        RunResult r = dir.Run("mergegrid", c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1);
        // The last two characters are the closing quote and the line break, so the search back
        // from the third last finds the opening quote, and what follows it is the file name with
        // its ending.
        EXPECT_EQ(r.err.substr(r.err.rfind('\'', r.err.size() - 3) + 1), c.conflicts + "'\n");
        EXPECT_EQ(FirstDifference(dir.Read("out.dat"), m.merged), -1);
        EXPECT_EQ(dir.Read("ours.dat"), m.ours);
        EXPECT_EQ(dir.Read(c.conflicts), CONFLICTS_CSV);
        EXPECT_TRUE(NoTemporaryFiles(dir));
    }
}

// Maps given twice, or the result one of the inputs: each file is opened
// once, so no run waits on its own lock.
TEST(Mergegrid, OneFileInSeveralRoles) {
    const ThreeMaps m = Maps(true);
    struct Case {
        std::vector<std::string> args;
        const char* file;
        std::string want;
        int status;
    } cases[] = {
        {{"base.dat", "ours.dat", "ours.dat"}, "ours.dat", m.ours, 0},
        {{"ours.dat", "ours.dat", "theirs.dat"}, "ours.dat", m.theirs, 0},
        {{"-o", "theirs.dat", "base.dat", "ours.dat", "theirs.dat"}, "theirs.dat", m.merged, 1},
        {{"-o", "base.dat", "base.dat", "ours.dat", "theirs.dat"}, "base.dat", m.merged, 1},
    };
    // The same change on both sides is no conflict, so ours given twice ends with 0. With ours as
    // its own base only theirs has changed anything, and the result is theirs whole.
    for (const Case& c : cases) {
        MapFolder dir = FolderOf(m);
        // The limit of 20 seconds turns a run that waits on its own lock into a failure instead of
        // a test that hangs.
        RunResult r = dir.Run("mergegrid", c.args, 20);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << r.err;
        EXPECT_EQ(FirstDifference(dir.Read(c.file), c.want), -1) << c.args[0] << " " << c.args[1];
    }
}

TEST(Mergegrid, TroubleWritesNothing) {
    const ThreeMaps m = Maps(true);
    const std::string usage = "Try 'mergegrid --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"base.dat", "ours.dat"}, "mergegrid: three maps are needed, BASE OURS THEIRS; 2 given\n" + usage},
        {{"-x", "base.dat", "ours.dat", "theirs.dat"}, "mergegrid: Unrecognized option: '-x'\n" + usage},
        {{"--all", "base.dat", "ours.dat", "theirs.dat"}, "mergegrid: Unrecognized option: '--all'\n" + usage},
        {{"base.dat", "ours.dat", "theirs.dat", "-o"}, "mergegrid: Option '-o' needs a value\n" + usage},
        {{"--git-setup", "ours.dat"}, "mergegrid: --git-setup takes no maps and no other options\n" + usage},
        {{"nope.dat", "ours.dat", "theirs.dat"}, "mergegrid: Can't open 'nope.dat': No such file or directory\n"},
        {{"base.dat", "ours.dat", "bad.dat"},
         "mergegrid: Database 'bad.dat' is damaged: its header gives 20 x 8 squares (1284 bytes), the file has "
         "1283 bytes\n"},
        {{"base.dat", "ours.dat", "wide.dat"},
         "mergegrid: the maps differ in size: 'base.dat' is 20 x 8 squares, 'wide.dat' is 21 x 8\n"},
        {{"-o", "wide.dat", "base.dat", "ours.dat", "theirs.dat"},
         "mergegrid: the maps differ in size: 'base.dat' is 20 x 8 squares, 'wide.dat' is 21 x 8\n"},
        {{"-o", "link.dat", "base.dat", "ours.dat", "theirs.dat"},
         "mergegrid: Can't write 'link.dat': it is a link to nothing\n"},
        {{"--name", "nowhere/vx.dat", "base.dat", "ours.dat", "theirs.dat"},
         "mergegrid: Can't write 'nowhere/vx.dat.conflicts.csv': No such file or directory\n"},
        {{"-o", "nowhere/out.dat", "base.dat", "ours.dat", "theirs.dat"},
         "mergegrid: Can't write 'nowhere/out.dat': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        MapFolder dir = FolderOf(m);
        // One byte short of the 1284 that a map of 20 x 8 takes, so header and length disagree.
        WriteFile(dir / "bad.dat", m.base.substr(0, m.base.size() - 1));
        WriteFile(dir / "wide.dat", EmptyMap(21, 8));
        // A link whose target does not exist: opening it to create a file would make nothing.dat
        // instead of reporting trouble.
        ASSERT_EQ(symlink("nothing.dat", (dir / "link.dat").c_str()), 0);
        RunResult r = dir.Run("mergegrid", c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // Trouble ends with 2, apart from the 1 of a merge that was written with conflicts.
        EXPECT_EQ(r.status, 2) << c.err;
        // This matters most for the --name case: the conflicts file can't be written there, and
        // that must come out before ours is touched.
        EXPECT_EQ(dir.Read("ours.dat"), m.ours) << c.err;
        EXPECT_EQ(dir.Read("wide.dat"), EmptyMap(21, 8)) << c.err;
        EXPECT_FALSE(dir.Exists("ours.dat.conflicts.csv")) << c.err;
        EXPECT_FALSE(dir.Exists("out.dat")) << c.err;
        EXPECT_TRUE(NoTemporaryFiles(dir)) << c.err;
    }
}

TEST(Mergegrid, HelpVersionAndAnUnfinishedMerge) {
    for (const char* help : {"-h", "--help"}) {
        RunResult r = RunProgram("mergegrid", {help});
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the help begins with the line.
        EXPECT_EQ(r.out.rfind("Usage: mergegrid [-o OUT] [--name NAME] BASE OURS THEIRS\n", 0), 0u) << help;
        EXPECT_EQ(r.status, 0);
        for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_LE(end - at, 79u) << r.out.substr(at, end - at);
    }
    EXPECT_EQ(RunProgram("mergegrid", {"--version"}).out, "mergegrid (Vexmoor map suite) " VEXMOOR_VERSION "\n");

    const ThreeMaps m = Maps(false);
    MapFolder dir = FolderOf(m);
    // The record is another program's and lies beside an input, not the result. The note quotes
    // its second line, and the merge goes on and ends with 0.
    WriteFile(dir / "theirs.dat.merging", "/somewhere\nmergeblk a.dat theirs.dat 0 0 0 0 5 5\n");
    RunResult r = dir.Run("mergegrid", {"base.dat", "ours.dat", "theirs.dat"});
    EXPECT_EQ(r.err,
              "'theirs.dat' holds an unfinished merge (mergeblk a.dat theirs.dat 0 0 0 0 5 5): run it again "
              "to finish it\n");
    EXPECT_EQ(r.status, 0);
}

// A side's changes: about one square in fifty, one field or all of them.
std::string Changed(const std::string& base, int width, int height, unsigned seed) {
    // Both sides start from the same base with seeds of their own. For 1000 x 600 squares that is
    // 12000 draws each, so about 12000 * 12000 / 600000 = 240 squares are drawn by both, which is
    // where conflicts can arise.
    std::string db = base;
    std::mt19937 gen(seed);
    for (int n = 0; n < width * height / 50; n++) {
        int x = int(gen() % unsigned(width)), y = int(gen() % unsigned(height));
        square s = SquareAt(db, x, y);
        switch (gen() % 4) {
        case 0: s.ter = uint8_t(gen() % 3); break;
        case 1: s.bui = uint8_t(gen() % 3) | (gen() % 2 ? SCOUTED : 0); break;
        // Two draws in three empty the place, the others put in 900 to 902. So few values let the
        // two sides also make the same change now and then.
        case 2: s.item[gen() % 3] = int16_t(gen() % 3 ? 0 : 900 + gen() % 3); break;
        default: s = square{uint8_t(gen() % 3), 0, {int16_t(gen() % 3), 0, 0}};
        }
        PutSquare(db, x, y, s);
    }
    return db;
}

// A map of several runs, merged on several threads: every square as the
// field rules make it, every conflict counted, in order.
TEST(Mergegrid, LargeMapMergesEverySquareByTheRules) {
    const int width = 1000, height = 600;
    const std::string base = RandomMap(width, height, 5);
    const std::string ours = Changed(base, width, height, 6), theirs = Changed(base, width, height, 7);
    // Starts as ours, and each square is then replaced by its merge. The rules come from
    // MergeThreeWay itself, so what is tested is that the program applies them to the whole map
    // and reports them rightly.
    std::string want = ours;
    long fields = 0, squares = 0;
    std::string first_line;
    const TextForm form(TrickyNames());
    // x outside and y inside is the order in which the program is expected to name conflicts;
    // first_line depends on it.
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++) {
            const square o = SquareAt(ours, x, y), t = SquareAt(theirs, x, y);
            SquareMerge sm = MergeThreeWay(SquareAt(base, x, y), o, t);
            PutSquare(want, x, y, sm.result);
            if (!sm.conflicts) continue;
            // The map's own x and y can be passed as they are because this folder's first system,
            // Grid, neither shifts nor turns them.
            std::string lines = ConflictLines(x, y, sm, o, t, form);
            if (first_line.empty()) first_line = lines.substr(0, lines.find('\n') + 1);
            fields += std::count(lines.begin(), lines.end(), '\n');
            squares++;
        }
    // With hardly any conflicts the counts below would prove little.
    ASSERT_GT(squares, 10);
    MapFolder dir({{"base.dat", base}, {"ours.dat", ours}, {"theirs.dat", theirs}});
    // The first round writes its result over ours.dat, so the second merges that result once more,
    // into a new map, and has to find the same conflicts again.
    for (const char* out : {"ours.dat", "new.dat"}) {
        RunResult r = dir.Run("mergegrid", {"-o", out, "base.dat", "ours.dat", "theirs.dat"});
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(FirstDifference(dir.Read(out), want), -1) << out;
        EXPECT_EQ(r.err.substr(0, first_line.size()), first_line);
        // One line for each field in conflict and one more for the summary.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), fields + 1);
        EXPECT_NE(r.err.find("\n" + std::to_string(fields) + " conflicts in " + std::to_string(squares) + " squares"),
                  std::string::npos);
        const std::string csv = dir.Read(std::string(out) + ".conflicts.csv");
        // Two lines at the head, the map line and the column names, then four for each square in
        // conflict.
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2 + 4 * squares);
    }
}

// A merge into ours stopped at a moment of chance: once it may have changed
// a square it has its record, which the next programs name; running it
// again gives the result of one run and removes the record.
TEST(Mergegrid, AMergeStoppedInPlaceIsFoundAndFinishedByRunningItAgain) {
    // ours starts as the base, so there are no conflicts, and nearly every square has to be
    // written, which leaves time to stop the run midway.
    const std::string base = RandomMap(1000, 1000, 3), theirs = RandomMap(1000, 1000, 4);
    const std::vector<std::string> args{"base.dat", "ours.dat", "theirs.dat"};
    MapFolder whole({{"base.dat", base}, {"ours.dat", base}, {"theirs.dat", theirs}}, NORTH);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(whole.Run("mergegrid", args).status, 0);
    // The longest wait is 1.2 times that of a whole run, so a stop may also come after the end:
    // 50000 microseconds give 60001, and waits of 0 to 60000. The 1 added keeps the remainder
    // below from dividing by zero.
    const unsigned most =
        unsigned(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() *
            12 / 10) +
        1;
    const std::string merged = whole.Read("ours.dat");
    const std::string note =
        "'ours.dat' holds an unfinished merge (mergegrid base.dat ours.dat theirs.dat): run it again to finish it\n";
    // The output of the stopped run goes here, outside the map folder.
    TempDir o;
    // Taken from the clock, so each run of the test stops at other moments; the trace below names
    // it when a check fails.
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 chance(seed);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        MapFolder dir({{"base.dat", base}, {"ours.dat", base}, {"theirs.dat", theirs}}, NORTH);
        Started s = Start(dir.path, "mergegrid", args, o / "out");
        std::this_thread::sleep_for(std::chrono::microseconds(chance() % most));
        // SIGKILL can't be caught, so the program gets no chance to tidy up, and what lies in the
        // folder is what it had written so far.
        kill(s.pid, SIGKILL);
        // A status of 137 (128 + 9) means the signal ended it; otherwise the merge had finished
        // first.
        const bool killed = Wait(s) == 128 + SIGKILL;
        const bool recorded = !RecordsIn(dir.path).empty();
        // Without a record a map may not be half merged: it is either still the base or the
        // complete result.
        if (killed && !recorded) {  // not begun, or stopped after its last step
            const std::string now = dir.Read("ours.dat");
            EXPECT_TRUE(now == base || now == merged);
        }
        // This has to come before the merge is run again, which removes the record. Without one,
        // dumpgrid must say nothing.
        EXPECT_EQ(dir.Run("dumpgrid", {"-o", "now.csv", "ours.dat"}).err, recorded ? note : "");
        RunResult again = dir.Run("mergegrid", args);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err, recorded ? note : "");
        // Squares written before the stop already hold theirs' values, and merging them again has
        // to leave them so.
        EXPECT_EQ(FirstDifference(dir.Read("ours.dat"), merged), -1);
        EXPECT_TRUE(RecordsIn(dir.path).empty());
    }
}

}  // namespace

}  // namespace vexmoor
