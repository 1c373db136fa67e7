// mergegrid as a user and as git run it: the merged map, the conflicts in
// words and in dumpgrid's form, the troubles, and a team's clones merging
// through real git.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

#include "gitsetup.h"
#include "map_folder.h"
#include "mergerecord.h"
#include "squaremerge.h"
#include "textform.h"

namespace vexmoor {

namespace {

constexpr int16_t OAK = 900, ASH = 904, STAR33 = 1033;

// The first system is shifted and upward, so that the lines show they use it.
const std::string NORTH = "XY: 2 1 UP North\nXY: 0 0 DOWN Grid\n";
const std::string NORTH_LINE = "# vexmoor map 20 x 8, coordinates: North (x 2, y 1, up)\n";

struct Change {
    int x, y;
    square s;
};

std::string With(std::string db, const std::vector<Change>& changes) {
    for (const Change& c : changes) PutSquare(db, c.x, c.y, c.s);
    return db;
}

// BASE and what each side made of it: squares each side changed alone, one
// both changed in different fields, and (with `conflicts`) a terrain both
// changed differently and items that come to four.
struct ThreeMaps {
    std::string base, ours, theirs, merged;
};

ThreeMaps Maps(bool conflicts) {
    ThreeMaps m;
    m.base = With(EmptyMap(20, 8),
                  {{2, 1, {1, 1, {OAK, 0, 0}}}, {5, 5, {1, 0, {OAK, 15, 0}}}, {6, 6, {1, 0, {}}}, {7, 2, {1, 0, {}}}});
    m.ours = With(m.base, {{3, 0, {1, 0, {}}}, {7, 2, {4, 0, {}}}});
    m.theirs = With(m.base, {{2, 1, {1, 1 | SCOUTED, {OAK, 15, 0}}}, {7, 2, {1, 2, {7, 0, 0}}}});
    m.merged = With(m.ours, {{2, 1, {1, 1 | SCOUTED, {OAK, 15, 0}}}, {7, 2, {4, 2, {7, 0, 0}}}});
    if (conflicts) {
        m.ours = With(m.ours, {{5, 5, {4, 0, {OAK, 15, 0}}}, {6, 6, {1, 0, {OAK, 15, 7}}}});
        m.theirs = With(m.theirs, {{5, 5, {0, SCOUTED, {OAK, 15, 0}}}, {6, 6, {1, 0, {ASH, STAR33, 0}}}});
        m.merged = With(m.merged, {{5, 5, {4, SCOUTED, {OAK, 15, 0}}}, {6, 6, {1, 0, {OAK, 15, 7}}}});
    }
    return m;
}

const std::string CONFLICT_LINES =
    "3,-4: terrain é, (ours) / .. (theirs)\n"
    "4,-5: items Oak, 15, 7 (ours) + Ash, *33 (theirs): more than three\n";
const std::string CONFLICTS_CSV = NORTH_LINE + HEADER +
                                  "3,-4,\"é,\",,,Oak,15,\n3,-4,..,,*,Oak,15,\n"
                                  "4,-5,Fo,,,Oak,15,7\n4,-5,Fo,,,Ash,*33,\n";

MapFolder FolderOf(const ThreeMaps& m) {
    return MapFolder({{"base.dat", m.base}, {"ours.dat", m.ours}, {"theirs.dat", m.theirs}}, NORTH);
}

// No temporary file of a run is left in the folder.
bool NoTemporaryFiles(const MapFolder& dir) { return TemporaryFilesIn(dir.path).empty(); }

TEST(Mergegrid, CleanMergeIntoOursRemovesAStaleConflictsFile) {
    const ThreeMaps m = Maps(false);
    MapFolder dir = FolderOf(m);
    WriteFile(dir / "ours.dat.conflicts.csv", CONFLICTS_CSV);  // of an earlier merge
    RunResult r = dir.Run("mergegrid", {"base.dat", "ours.dat", "theirs.dat"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Merged into 'ours.dat': 2 squares changed\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(FirstDifference(dir.Read("ours.dat"), m.merged), -1);
    EXPECT_EQ(dir.Read("theirs.dat"), m.theirs);
    EXPECT_FALSE(dir.Exists("ours.dat.conflicts.csv"));
    EXPECT_TRUE(NoTemporaryFiles(dir));

    // Merged again, nothing changes; a file of that name that is not a
    // conflicts file stays.
    WriteFile(dir / "ours.dat.conflicts.csv", "my notes\n");
    r = dir.Run("mergegrid", {"base.dat", "ours.dat", "theirs.dat"});
    EXPECT_EQ(r.out, "Merged into 'ours.dat': 0 squares changed\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.Read("ours.dat.conflicts.csv"), "my notes\n");
}

TEST(Mergegrid, ConflictsAreNamedKeptAsOursAndLoadableAsEitherSide) {
    const ThreeMaps m = Maps(true);
    MapFolder dir = FolderOf(m);
    RunResult r = dir.Run("mergegrid", {"base.dat", "ours.dat", "theirs.dat"});
    EXPECT_EQ(r.err,
              CONFLICT_LINES + "2 conflicts in 2 squares, ours kept: both versions in 'ours.dat.conflicts.csv'\n");
    EXPECT_EQ(r.out, "Merged into 'ours.dat': 3 squares changed\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstDifference(dir.Read("ours.dat"), m.merged), -1);
    EXPECT_EQ(dir.Read("ours.dat.conflicts.csv"), CONFLICTS_CSV);
    EXPECT_TRUE(NoTemporaryFiles(dir));

    // The file as it is gives THEIRS' squares (the later line of each).
    WriteFile(dir / "merged.dat", m.merged);
    ASSERT_EQ(dir.Run("loadgrid", {"ours.dat.conflicts.csv", "merged.dat"}).status, 0);
    EXPECT_TRUE((SquareAt(dir.Read("merged.dat"), 5, 5) == SquareAt(m.theirs, 5, 5)));
    EXPECT_TRUE((SquareAt(dir.Read("merged.dat"), 6, 6) == SquareAt(m.theirs, 6, 6)));
    // Without THEIRS' lines, OURS' versions.
    WriteFile(dir / "ours-only.csv", NORTH_LINE + HEADER + "3,-4,\"é,\",,,Oak,15,\n4,-5,Fo,,,Oak,15,7\n");
    ASSERT_EQ(dir.Run("loadgrid", {"ours-only.csv", "merged.dat"}).status, 0);
    EXPECT_TRUE((SquareAt(dir.Read("merged.dat"), 6, 6) == SquareAt(m.ours, 6, 6)));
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapFolder dir = FolderOf(m);
        if (!c.before.empty()) WriteFile(dir / "out.dat", c.before);
        RunResult r = dir.Run("mergegrid", c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1);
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
    for (const Case& c : cases) {
        MapFolder dir = FolderOf(m);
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
        WriteFile(dir / "bad.dat", m.base.substr(0, m.base.size() - 1));
        WriteFile(dir / "wide.dat", EmptyMap(21, 8));
        ASSERT_EQ(symlink("nothing.dat", (dir / "link.dat").c_str()), 0);
        RunResult r = dir.Run("mergegrid", c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2) << c.err;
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
        EXPECT_EQ(r.out.rfind("Usage: mergegrid [-o OUT] [--name NAME] BASE OURS THEIRS\n", 0), 0u) << help;
        EXPECT_EQ(r.status, 0);
        for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_LE(end - at, 79u) << r.out.substr(at, end - at);
    }
    EXPECT_EQ(RunProgram("mergegrid", {"--version"}).out, "mergegrid (Vexmoor map suite) " VEXMOOR_VERSION "\n");

    const ThreeMaps m = Maps(false);
    MapFolder dir = FolderOf(m);
    WriteFile(dir / "theirs.dat.merging", "/somewhere\nmergeblk a.dat theirs.dat 0 0 0 0 5 5\n");
    RunResult r = dir.Run("mergegrid", {"base.dat", "ours.dat", "theirs.dat"});
    EXPECT_EQ(r.err,
              "'theirs.dat' holds an unfinished merge (mergeblk a.dat theirs.dat 0 0 0 0 5 5): run it again "
              "to finish it\n");
    EXPECT_EQ(r.status, 0);
}

// A side's changes: about one square in fifty, one field or all of them.
std::string Changed(const std::string& base, int width, int height, unsigned seed) {
    std::string db = base;
    std::mt19937 gen(seed);
    for (int n = 0; n < width * height / 50; n++) {
        int x = int(gen() % unsigned(width)), y = int(gen() % unsigned(height));
        square s = SquareAt(db, x, y);
        switch (gen() % 4) {
        case 0: s.ter = uint8_t(gen() % 3); break;
        case 1: s.bui = uint8_t(gen() % 3) | (gen() % 2 ? SCOUTED : 0); break;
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
    std::string want = ours;
    long fields = 0, squares = 0;
    std::string first_line;
    const TextForm form(TrickyNames());
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++) {
            const square o = SquareAt(ours, x, y), t = SquareAt(theirs, x, y);
            SquareMerge sm = MergeThreeWay(SquareAt(base, x, y), o, t);
            PutSquare(want, x, y, sm.result);
            if (!sm.conflicts) continue;
            std::string lines = ConflictLines(x, y, sm, o, t, form);
            if (first_line.empty()) first_line = lines.substr(0, lines.find('\n') + 1);
            fields += std::count(lines.begin(), lines.end(), '\n');
            squares++;
        }
    ASSERT_GT(squares, 10);
    MapFolder dir({{"base.dat", base}, {"ours.dat", ours}, {"theirs.dat", theirs}});
    for (const char* out : {"ours.dat", "new.dat"}) {
        RunResult r = dir.Run("mergegrid", {"-o", out, "base.dat", "ours.dat", "theirs.dat"});
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(FirstDifference(dir.Read(out), want), -1) << out;
        EXPECT_EQ(r.err.substr(0, first_line.size()), first_line);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), fields + 1);
        EXPECT_NE(r.err.find("\n" + std::to_string(fields) + " conflicts in " + std::to_string(squares) + " squares"),
                  std::string::npos);
        const std::string csv = dir.Read(std::string(out) + ".conflicts.csv");
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2 + 2 * squares);
    }
}

TEST(GitSetup, AttributesLineNamesTheDatabaseAlone) {
    struct Case {
        std::string dbname, line, error;
    } cases[] = {
        {"vxmap.dat", "/vxmap.dat -text diff=vexmoor merge=vexmoor", ""},
        {"maps/isle*[1]?.dat", "/maps/isle\\*\\[1]\\?.dat -text diff=vexmoor merge=vexmoor", ""},
        {"../vxmap.dat", "", "the database '../vxmap.dat' that setup.txt names does not lie in this folder"},
        {"/maps/vxmap.dat", "", "the database '/maps/vxmap.dat' that setup.txt names does not lie in this folder"},
        {"my map.dat", "", "the database name 'my map.dat' cannot be named in .gitattributes"},
    };
    for (const Case& c : cases) {
        std::string line, error;
        EXPECT_EQ(AttributesLine(c.dbname, &line, &error), c.error.empty()) << c.dbname;
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(error, c.error);
    }
}

// git with a configuration of its own: no user's or system's settings.
class Git : public ::testing::Test {
protected:
    std::string home = MakeTempDir();
    // clang-format off
    const char* const names[7] = {"HOME", "GIT_CONFIG_NOSYSTEM", "GIT_CEILING_DIRECTORIES", "GIT_AUTHOR_NAME",
                                  "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL"};
    // clang-format on
    std::vector<std::optional<std::string>> saved;
    void SetUp() override {
        ASSERT_NE(ProgramOnPath("git"), "") << "git is needed (scripts/deps.sh)";
        for (const char* name : names) {
            const char* v = getenv(name);
            saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        const std::string values[7] = {
            home, "1", home.substr(0, home.rfind('/')), "Mapper", "mapper@example.org", "Mapper", "mapper@example.org"};
        for (int k = 0; k < 7; k++) setenv(names[k], values[k].c_str(), 1);
    }
    void TearDown() override {
        for (size_t k = 0; k < saved.size(); k++)
            if (saved[k]) setenv(names[k], saved[k]->c_str(), 1);
            else unsetenv(names[k]);
        RemoveTree(home);
    }

    static RunResult Run(const std::string& dir, const std::vector<std::string>& args) {
        return RunCommandIn(dir, ProgramOnPath("git"), args, 60);
    }
    // A program of the suite in a work tree, its output kept outside it.
    static RunResult Tool(const std::string& dir, const std::string& program, const std::vector<std::string>& args) {
        return RunCommandIn(dir, BinPath(program), args, 60);
    }
    // A map folder as a new git work tree, set up and committed.
    static void MakeRepository(const MapFolder& dir) {
        ASSERT_EQ(Run(dir.path, {"init", "-q", "-b", "main"}).status, 0);
        RunResult r = Tool(dir.path, "mergegrid", {"--git-setup"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(Run(dir.path, {"add", "."}).status, 0);
        ASSERT_EQ(Run(dir.path, {"commit", "-q", "-m", "The island"}).status, 0);
    }
    // A clone of `from` in `dir`, set up.
    static void Clone(const MapFolder& from, const TempDir& dir) {
        ASSERT_EQ(Run(dir.path, {"clone", "-q", from.path, "."}).status, 0);
        RunResult r = Tool(dir.path, "mergegrid", {"--git-setup"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void Commit(const std::string& dir, const std::string& db, const char* message) {
        WriteFile(dir + "/vxmap.dat", db);
        ASSERT_EQ(Run(dir, {"commit", "-q", "-a", "-m", message}).status, 0);
    }
};

std::string ShellWord(const std::string& path) {
    char* word = const_cast<char*>(path.c_str());
    return CommandLineText(1, &word);
}

TEST_F(Git, SetupConfiguresTheRepositoryAndMarksOnlyTheDatabase) {
    MapFolder dir({{"island.dat", EmptyMap(20, 8)}}, SETUP + "DBAS: island.dat\n");
    WriteFile(dir / ".gitattributes", "*.png binary");
    ASSERT_EQ(Run(dir.path, {"init", "-q", "-b", "main"}).status, 0);
    const std::string line = "/island.dat -text diff=vexmoor merge=vexmoor";
    RunResult r = Tool(dir.path, "mergegrid", {"--git-setup"});
    const std::string driver = ShellWord(BinPath("mergegrid")) + " --name %P %O %A %B";
    EXPECT_EQ(r.out, "Set diff.vexmoor.textconv = " + ShellWord(BinPath("dumpgrid")) +
                         "\nSet merge.vexmoor.name = Vexmoor map, square by square\n"
                         "Set merge.vexmoor.driver = " +
                         driver + "\nAdded to .gitattributes: " + line +
                         "\nCommit .gitattributes; in every other clone, run mergegrid --git-setup once.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.Read(".gitattributes"), "*.png binary\n" + line + "\n");
    EXPECT_EQ(Run(dir.path, {"config", "--local", "merge.vexmoor.driver"}).out, driver + "\n");
    EXPECT_EQ(Run(dir.path, {"check-attr", "diff", "merge", "text", "--", "island.dat", "terrain.dat"}).out,
              "island.dat: diff: vexmoor\nisland.dat: merge: vexmoor\nisland.dat: text: unset\n"
              "terrain.dat: diff: unspecified\nterrain.dat: merge: unspecified\nterrain.dat: text: unspecified\n");

    // Again: the same configuration, the line not added twice.
    r = Tool(dir.path, "mergegrid", {"--git-setup"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\n.gitattributes has " + line + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.Read(".gitattributes"), "*.png binary\n" + line + "\n");

    // Only in the top folder of a work tree.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    r = Tool(dir / "sub", "mergegrid", {"--git-setup"});
    EXPECT_EQ(r.err,
              "mergegrid: run --git-setup in the top folder of the git work tree: git runs the drivers "
              "there, and they read setup.txt and the name tables from it\n");
    EXPECT_EQ(r.status, 2);
    MapFolder plain;
    r = plain.Run("mergegrid", {"--git-setup"});
    EXPECT_EQ(r.err.rfind("mergegrid: this folder is not in a git work tree (git rev-parse: fatal: ", 0), 0u) << r.err;
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(plain.Exists(".gitattributes"));
}

// Two mappers, each in a clone, change squares side by side: git merges them.
TEST_F(Git, TwoClonesMergeTheirSquares) {
    const std::string base = With(EmptyMap(20, 8), {{5, 5, {1, 0, {OAK, 0, 0}}}});
    MapFolder first({{"vxmap.dat", base}});
    ASSERT_NO_FATAL_FAILURE(MakeRepository(first));
    TempDir second;
    ASSERT_NO_FATAL_FAILURE(Clone(first, second));
    const square north{1, 1, {}}, east{4, SCOUTED, {15, 0, 0}};
    ASSERT_NO_FATAL_FAILURE(Commit(second.path, With(base, {{2, 1, north}}), "North"));
    ASSERT_NO_FATAL_FAILURE(Commit(first.path, With(base, {{3, 0, east}}), "East"));

    RunResult r = Run(first.path, {"pull", "--no-rebase", "--no-edit", second.path, "main"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Merged into 'vxmap.dat': 1 square changed\n"), std::string::npos) << r.out;
    EXPECT_EQ(FirstDifference(first.Read("vxmap.dat"), With(base, {{2, 1, north}, {3, 0, east}})), -1);
    EXPECT_EQ(Run(first.path, {"status", "--porcelain"}).out, "");

    // The history shows squares, from whatever folder git is asked in.
    ASSERT_EQ(mkdir((first / "notes").c_str(), 0755), 0);
    r = Run(first / "notes", {"log", "-p", "--format=%s"});
    EXPECT_NE(r.out.find("+++ b/vxmap.dat\n@@ -1,3 +1,4 @@\n " + GRID_LINE + " " + HEADER + "+2,1,Fo,Vi,,,,\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("+3,0,\"é,\",,*,15,,\n 5,5,Fo,,,Oak,,\n"), std::string::npos) << r.out;
}

// Both change one square differently: the merge stops, names the conflict,
// and the mapper picks a side with loadgrid.
TEST_F(Git, AConflictStopsTheMergeInWords) {
    const std::string base = With(EmptyMap(20, 8), {{5, 5, {1, 0, {OAK, 0, 0}}}});
    MapFolder first({{"vxmap.dat", base}});
    ASSERT_NO_FATAL_FAILURE(MakeRepository(first));
    TempDir second;
    ASSERT_NO_FATAL_FAILURE(Clone(first, second));
    const std::string theirs = With(base, {{5, 5, {0, 0, {OAK, 0, 0}}}, {1, 1, {1, 0, {}}}});
    const std::string ours = With(base, {{5, 5, {4, 0, {OAK, 0, 0}}}});
    ASSERT_NO_FATAL_FAILURE(Commit(second.path, theirs, "Theirs"));
    ASSERT_NO_FATAL_FAILURE(Commit(first.path, ours, "Ours"));

    RunResult r = Run(first.path, {"pull", "--no-rebase", "--no-edit", second.path, "main"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("5,5: terrain é, (ours) / .. (theirs)\n1 conflict in 1 square, ours kept: both versions in "
                         "'vxmap.dat.conflicts.csv'\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("CONFLICT (content): Merge conflict in vxmap.dat"), std::string::npos) << r.out;
    EXPECT_EQ(Run(first.path, {"status", "--porcelain"}).out, "UU vxmap.dat\n?? vxmap.dat.conflicts.csv\n");
    EXPECT_EQ(FirstDifference(first.Read("vxmap.dat"), With(ours, {{1, 1, {1, 0, {}}}})), -1);
    EXPECT_EQ(first.Read("vxmap.dat.conflicts.csv"), GRID_LINE + HEADER + "5,5,\"é,\",,,Oak,,\n5,5,..,,,Oak,,\n");

    // Theirs is taken: the file as it is, loaded.
    ASSERT_EQ(Tool(first.path, "loadgrid", {"vxmap.dat.conflicts.csv", "vxmap.dat"}).status, 0);
    ASSERT_EQ(Run(first.path, {"add", "vxmap.dat"}).status, 0);
    ASSERT_EQ(Run(first.path, {"commit", "-q", "--no-edit"}).status, 0);
    EXPECT_EQ(FirstDifference(first.Read("vxmap.dat"), theirs), -1);
}

// A merge into ours stopped at a moment of chance: once it may have changed
// a square it has its record, which the next programs name; running it
// again gives the result of one run and removes the record.
TEST(Mergegrid, AMergeStoppedInPlaceIsFoundAndFinishedByRunningItAgain) {
    const std::string base = RandomMap(1000, 1000, 3), theirs = RandomMap(1000, 1000, 4);
    const std::vector<std::string> args{"base.dat", "ours.dat", "theirs.dat"};
    MapFolder whole({{"base.dat", base}, {"ours.dat", base}, {"theirs.dat", theirs}}, NORTH);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(whole.Run("mergegrid", args).status, 0);
    const unsigned most =
        unsigned(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() *
            12 / 10) +
        1;
    const std::string merged = whole.Read("ours.dat");
    const std::string note =
        "'ours.dat' holds an unfinished merge (mergegrid base.dat ours.dat theirs.dat): run it again to finish it\n";
    TempDir o;
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 chance(seed);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        MapFolder dir({{"base.dat", base}, {"ours.dat", base}, {"theirs.dat", theirs}}, NORTH);
        Started s = Start(dir.path, "mergegrid", args, o / "out");
        std::this_thread::sleep_for(std::chrono::microseconds(chance() % most));
        kill(s.pid, SIGKILL);
        const bool killed = Wait(s) == 128 + SIGKILL;
        const bool recorded = !RecordsIn(dir.path).empty();
        if (killed && !recorded) {  // not begun, or stopped after its last step
            const std::string now = dir.Read("ours.dat");
            EXPECT_TRUE(now == base || now == merged);
        }
        EXPECT_EQ(dir.Run("dumpgrid", {"-o", "now.csv", "ours.dat"}).err, recorded ? note : "");
        RunResult again = dir.Run("mergegrid", args);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err, recorded ? note : "");
        EXPECT_EQ(FirstDifference(dir.Read("ours.dat"), merged), -1);
        EXPECT_TRUE(RecordsIn(dir.path).empty());
    }
}

}  // namespace

}  // namespace vexmoor
