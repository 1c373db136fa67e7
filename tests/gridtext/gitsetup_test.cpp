// The map in git as a team uses it, through real git: the setup of a clone
// (drivers, .gitattributes, .gitignore, the pre-commit check), clones merging
// their squares, a conflict resolved by the README's recipe, a merge driver
// killed mid-way, moved, or missing from a fresh clone, and a damaged map in
// the history.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "git_fixture.h"
#include "gitsetup.h"
#include "tmux.h"

namespace vexmoor {

namespace {

constexpr int16_t OAK = 900;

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

// What the driver's command is when the program is `word` at `path`.
std::string ExpectedDriverCommand(const std::string& word, const std::string& name, const std::string& where,
                                  const std::string& args, const std::string& what) {
    return "command -v " + word + " >/dev/null || { printf '%s\\n' " +
           TypedWord("No " + name + " " + where + " for the " + what +
                     " of the map: run mergegrid --git-setup where the suite is now") +
           " >&2; exit 2; }; " + word + " " + args;
}

TEST_F(Git, SetupConfiguresTheRepositoryAndMarksOnlyTheDatabase) {
    MapFolder dir({{"island.dat", EmptyMap(20, 8)}}, SETUP + "DBAS: island.dat\n");
    WriteFile(dir / ".gitattributes", "*.png binary");
    ASSERT_EQ(Run(dir.path, {"init", "-q", "-b", "main"}).status, 0);
    const std::string line = "/island.dat -text diff=vexmoor merge=vexmoor";
    RunResult r = Tool(dir.path, "mergegrid", {"--git-setup"});
    const std::string dumpgrid = TypedWord(BinPath("dumpgrid")), mergegrid = TypedWord(BinPath("mergegrid"));
    const std::string hook = ".git/hooks/pre-commit";
    EXPECT_EQ(r.out, "Set diff.vexmoor.textconv to run " + dumpgrid +
                         " --textconv\n"
                         "Set merge.vexmoor.name = Vexmoor map, square by square\n"
                         "Set merge.vexmoor.driver to run " +
                         mergegrid + " --name %P %O %A %B\nAdded to .gitattributes: " + line +
                         "\nAdded to .gitignore: 10 names of the files the programs write as they run\n"
                         "Installed " +
                         hook +
                         ": it refuses a commit while 'island.dat.conflicts.csv' remains\n"
                         "Commit .gitattributes and .gitignore; in every other clone, run mergegrid --git-setup "
                         "once.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.Read(".gitattributes"), "*.png binary\n" + line + "\n");
    EXPECT_EQ(
        Run(dir.path, {"config", "--local", "merge.vexmoor.driver"}).out,
        ExpectedDriverCommand(mergegrid, "mergegrid", "at " + BinPath("mergegrid"), "--name %P %O %A %B", "merge") +
            "\n");
    EXPECT_EQ(Run(dir.path, {"config", "--local", "diff.vexmoor.textconv"}).out,
              ExpectedDriverCommand(dumpgrid, "dumpgrid", "at " + BinPath("dumpgrid"), "--textconv", "diff") + "\n");
    EXPECT_EQ(Run(dir.path, {"check-attr", "diff", "merge", "text", "--", "island.dat", "terrain.dat"}).out,
              "island.dat: diff: vexmoor\nisland.dat: merge: vexmoor\nisland.dat: text: unset\n"
              "terrain.dat: diff: unspecified\nterrain.dat: merge: unspecified\nterrain.dat: text: unspecified\n");

    // Again: the same configuration, nothing added twice.
    const std::string ignored = dir.Read(".gitignore");
    r = Tool(dir.path, "mergegrid", {"--git-setup"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\n.gitattributes has " + line +
                         "\n.gitignore has the names of the files the programs write as they run\n" + hook +
                         " refuses a commit while 'island.dat.conflicts.csv' remains\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.Read(".gitattributes"), "*.png binary\n" + line + "\n");
    EXPECT_EQ(dir.Read(".gitignore"), ignored);

    // A pre-commit hook of the repository's own stays as it is.
    WriteFile(dir / hook, "#!/bin/sh\nexit 0\n");
    r = Tool(dir.path, "mergegrid", {"--git-setup"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\n" + hook +
                         " is the repository's own pre-commit hook, left as it is: no check for "
                         "'island.dat.conflicts.csv' added\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.Read(hook), "#!/bin/sh\nexit 0\n");

    // The programs by their names when PATH finds these.
    setenv("PATH", (BinPath("") + ":" + getenv("PATH")).c_str(), 1);
    r = Tool(dir.path, "mergegrid", {"--git-setup"});
    EXPECT_EQ(r.out.rfind("Set diff.vexmoor.textconv to run dumpgrid --textconv\n"
                          "Set merge.vexmoor.name = Vexmoor map, square by square\n"
                          "Set merge.vexmoor.driver to run mergegrid --name %P %O %A %B\n",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(Run(dir.path, {"config", "--local", "merge.vexmoor.driver"}).out,
              ExpectedDriverCommand("mergegrid", "mergegrid", "on PATH", "--name %P %O %A %B", "merge") + "\n");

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

// A repository made before the suite wrote journals and conflicts files:
// the setup adds the names its .gitignore lacks, and git then leaves every
// file the programs write alone, and none of the map folder's own.
TEST_F(Git, SetupAddsWhatTheGitignoreLacks) {
    MapFolder dir({{"vxmap.dat", EmptyMap(20, 8)}, {".gitignore", "/lpt2\n/error.lst\n*.merging"}});
    ASSERT_EQ(Run(dir.path, {"init", "-q", "-b", "main"}).status, 0);
    RunResult r = Tool(dir.path, "mergegrid", {"--git-setup"});
    EXPECT_NE(r.out.find("\nAdded to .gitignore: 8 names of the files the programs write as they run\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.Read(".gitignore"),
              "/lpt2\n/error.lst\n*.merging\n"
              "# What the Vexmoor programs write beside the map as they run, never shared.\n"
              "/search.lst\n/page-*.png\n/printout.pdf\n*.merging.new\n*.orvane-*\n*.conflicts.csv\n.*-??????\n"
              "/vxmap.png\n");
    const std::vector<std::string> side = {"vxmap.dat.orvane-2778",
                                           "vxmap.dat.2049-131-0123456789abcdef.merging",
                                           "vxmap.dat.2049-131-0123456789abcdef.merging.new",
                                           "vxmap.dat.conflicts.csv",
                                           ".vxmap.dat.conflicts.csv-Ab12Cd",
                                           "..merge_file_Xy3mZq-Ab12Cd",
                                           "vxmap.png",
                                           "page-3.png",
                                           "printout.pdf",
                                           "search.lst",
                                           "lpt2"};
    std::vector<std::string> args{"check-ignore", "--no-index"};
    std::string want;
    for (const std::string& name : side) args.push_back(name), want += name + "\n";
    for (const char* shared : {"vxmap.dat", "setup.txt", "terrain.dat", ".gitignore", "notes.png"})
        args.push_back(shared);
    EXPECT_EQ(Run(dir.path, args).out, want);
}

// Two mappers, each in a clone, change squares side by side: git merges them.
TEST_F(Git, TwoClonesMergeTheirSquares) {
    const std::string base = With(EmptyMap(20, 8), {{5, 5, {1, 0, {OAK, 0, 0}}}});
    MapFolder first({{"vxmap.dat", base}});
    ASSERT_NO_FATAL_FAILURE(MakeRepository(first));
    TempDir second;
    ASSERT_NO_FATAL_FAILURE(Clone(first.path, second));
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

// Both change one square differently: the merge stops and names the
// conflict; the commit waits until the conflicts file is gone; the mapper
// takes their side with loadgrid.
TEST_F(Git, AConflictStopsTheMergeInWords) {
    const std::string base = With(EmptyMap(20, 8), {{5, 5, {1, 0, {OAK, 0, 0}}}});
    MapFolder first({{"vxmap.dat", base}});
    ASSERT_NO_FATAL_FAILURE(MakeRepository(first));
    TempDir second;
    ASSERT_NO_FATAL_FAILURE(Clone(first.path, second));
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
    EXPECT_EQ(Run(first.path, {"status", "--porcelain"}).out, "UU vxmap.dat\n");
    EXPECT_EQ(FirstDifference(first.Read("vxmap.dat"), With(ours, {{1, 1, {1, 0, {}}}})), -1);
    EXPECT_EQ(first.Read("vxmap.dat.conflicts.csv"),
              GRID_LINE + HEADER +
                  "# merged 5 5: 4 0 900 0 0 (5,5 as the merge wrote it into the map, ours where both changed: to "
                  "keep it, delete the theirs line below)\n5,5,\"é,\",,,Oak,,\n"
                  "# theirs 5 5: 0 0 900 0 0 (5,5 as theirs has it: to take it, delete the merged line above)\n"
                  "5,5,..,,,Oak,,\n");

    // Theirs is taken: the file as it is, loaded; the commit waits for the
    // conflicts file to go.
    ASSERT_EQ(Tool(first.path, "loadgrid", {"vxmap.dat.conflicts.csv", "vxmap.dat"}).status, 0);
    ASSERT_EQ(Run(first.path, {"add", "vxmap.dat"}).status, 0);
    r = Run(first.path, {"commit", "-q", "--no-edit"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "'vxmap.dat.conflicts.csv' holds a merge's conflicts: keep one line of each pair, load the file with "
              "loadgrid and remove it (see mergegrid(1)), or after git merge --abort just remove it; then commit\n");
    ASSERT_EQ(unlink((first / "vxmap.dat.conflicts.csv").c_str()), 0);
    ASSERT_EQ(Run(first.path, {"commit", "-q", "--no-edit"}).status, 0);
    EXPECT_EQ(FirstDifference(first.Read("vxmap.dat"), theirs), -1);
    EXPECT_EQ(Run(first.path, {"status", "--porcelain"}).out, "");
}

// Two clones of a bare repository: theirs sets the terrain to another and
// scouts the square, ours sets another terrain and its items. The merged
// line holds the scouted mark merged from theirs; the README's recipe (the
// theirs line deleted, the file loaded) keeps it.
TEST_F(Git, TheRecipeKeepsTheCleanlyMergedFields) {
    TempDir bare, second;
    ASSERT_EQ(Run(bare.path, {"init", "-q", "--bare", "-b", "main"}).status, 0);
    const std::string base = With(EmptyMap(20, 8), {{5, 5, {0, 0, {2, 3, OAK}}}});
    MapFolder first({{"vxmap.dat", base}});
    ASSERT_NO_FATAL_FAILURE(MakeRepository(first));
    ASSERT_EQ(Run(first.path, {"push", "-q", bare.path, "main"}).status, 0);
    ASSERT_NO_FATAL_FAILURE(Clone(bare.path, second));
    ASSERT_NO_FATAL_FAILURE(Commit(second.path, With(base, {{5, 5, {4, SCOUTED, {2, 3, OAK}}}}), "Theirs"));
    ASSERT_EQ(Run(second.path, {"push", "-q", "origin", "main"}).status, 0);
    const std::string ours = With(base, {{5, 5, {1, 0, {1, 0, 0}}}});
    ASSERT_NO_FATAL_FAILURE(Commit(first.path, ours, "Ours"));

    EXPECT_EQ(Run(first.path, {"pull", "-q", "--no-rebase", "--no-edit", bare.path, "main"}).status, 1);
    const square merged{1, SCOUTED, {1, 0, 0}};
    EXPECT_EQ(FirstDifference(first.Read("vxmap.dat"), With(base, {{5, 5, merged}})), -1);
    const std::string csv = first.Read("vxmap.dat.conflicts.csv");
    const std::string theirs_line = "5,5,\"é,\",,*,2,3,Oak\n";
    ASSERT_NE(csv.find("\n5,5,Fo,,*,1,,\n# theirs 5 5: 4 128 2 3 900 (5,5 as theirs has it: to take it, delete the "
                       "merged line above)\n" +
                       theirs_line),
              std::string::npos)
        << csv;
    WriteFile(first / "vxmap.dat.conflicts.csv", csv.substr(0, csv.find(theirs_line)));
    ASSERT_EQ(Tool(first.path, "loadgrid", {"vxmap.dat.conflicts.csv", "vxmap.dat"}).status, 0);
    ASSERT_EQ(unlink((first / "vxmap.dat.conflicts.csv").c_str()), 0);
    ASSERT_EQ(Run(first.path, {"commit", "-q", "-a", "--no-edit"}).status, 0);
    EXPECT_EQ(FirstDifference(first.Read("vxmap.dat"), With(base, {{5, 5, merged}})), -1);
}

// git runs the driver under `timeout`, which kills it at moments drawn from
// a seed within the driver's run: each time the work tree's map is OURS
// byte for byte (or the whole merge, when the kill came after its last
// step), nothing is left beside it, and the merge is aborted; the merge run
// again gives the merge of one run.
TEST_F(Git, AKilledDriverLeavesOursWhole) {
    const int XX = 700, YY = 700;
    const std::string base = RandomMap(XX, YY, 3);
    const square own{1, 0, {OAK, 0, 0}};
    const std::string ours = With(base, {{0, 0, own}});
    const std::string theirs = With(RandomMap(XX, YY, 4), {{0, 0, SquareAt(base, 0, 0)}});
    const std::string merged = With(theirs, {{0, 0, own}});
    MapFolder dir({{"vxmap.dat", base}});
    ASSERT_NO_FATAL_FAILURE(MakeRepository(dir));
    ASSERT_EQ(Run(dir.path, {"config", "core.compression", "0"}).status, 0);
    ASSERT_EQ(Run(dir.path, {"checkout", "-q", "-b", "theirs"}).status, 0);
    ASSERT_NO_FATAL_FAILURE(Commit(dir.path, theirs, "Theirs"));
    ASSERT_EQ(Run(dir.path, {"checkout", "-q", "main"}).status, 0);
    ASSERT_NO_FATAL_FAILURE(Commit(dir.path, ours, "Ours"));
    const std::vector<std::string> entries = EntriesIn(dir.path);

    // How long the driver's work takes, on the same maps by hand.
    MapFolder hand({{"base.dat", base}, {"ours.dat", ours}, {"theirs.dat", theirs}});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(hand.Run("mergegrid", {"--name", "vxmap.dat", "base.dat", "ours.dat", "theirs.dat"}).status, 0);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(FirstDifference(hand.Read("ours.dat"), merged), -1);
    const int64_t most = std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 12 / 10 + 1;

    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 chance(seed);
    for (int round = 0; round < 4; round++) {
        const double after = double(int64_t(chance()) % most + 1) / 1e6;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(after) + " s");
        const std::string driver =
            "timeout -s KILL " + std::to_string(after) + " " + TypedWord(BinPath("mergegrid")) + " --name %P %O %A %B";
        ASSERT_EQ(Run(dir.path, {"config", "merge.vexmoor.driver", driver}).status, 0);
        RunResult r = Run(dir.path, {"merge", "-q", "--no-edit", "theirs"});
        const std::string now = dir.Read("vxmap.dat");
        EXPECT_TRUE(now == ours || now == merged);
        EXPECT_EQ(EntriesIn(dir.path), entries);
        if (r.status == 0) {  // the driver was done before the kill
            EXPECT_EQ(now, merged);
            ASSERT_EQ(Run(dir.path, {"reset", "-q", "--hard", "ORIG_HEAD"}).status, 0);
        } else {
            ASSERT_EQ(Run(dir.path, {"merge", "--abort"}).status, 0);
        }
        EXPECT_EQ(dir.Read("vxmap.dat"), ours);
    }
    ASSERT_EQ(Tool(dir.path, "mergegrid", {"--git-setup"}).status, 0);
    EXPECT_EQ(Run(dir.path, {"merge", "-q", "--no-edit", "theirs"}).status, 0);
    EXPECT_EQ(FirstDifference(dir.Read("vxmap.dat"), merged), -1);
    EXPECT_EQ(EntriesIn(dir.path), entries);
}

// The drivers set up from programs that have moved since: the merge and the
// diff each end with a line naming the setup, and the setup from the
// programs' new place makes them work.
TEST_F(Git, AMovedMergegridNamesTheSetup) {
    TempDir moved;
    for (const char* program : {"mergegrid", "dumpgrid"}) {
        WriteFile(moved / program, ReadFile(BinPath(program)));
        ASSERT_EQ(chmod((moved / program).c_str(), 0755), 0);
    }
    const std::string base = With(EmptyMap(20, 8), {{5, 5, {1, 0, {OAK, 0, 0}}}});
    MapFolder dir({{"vxmap.dat", base}});
    ASSERT_EQ(Run(dir.path, {"init", "-q", "-b", "main"}).status, 0);
    ASSERT_EQ(RunCommandIn(dir.path, moved / "mergegrid", {"--git-setup"}).status, 0);
    ASSERT_EQ(Run(dir.path, {"add", "."}).status, 0);
    ASSERT_EQ(Run(dir.path, {"commit", "-q", "-m", "The island"}).status, 0);
    ASSERT_EQ(Run(dir.path, {"checkout", "-q", "-b", "theirs"}).status, 0);
    ASSERT_NO_FATAL_FAILURE(Commit(dir.path, With(base, {{1, 1, {1, 0, {}}}}), "Theirs"));
    ASSERT_EQ(Run(dir.path, {"checkout", "-q", "main"}).status, 0);
    const std::string ours = With(base, {{2, 2, {1, 0, {}}}});
    ASSERT_NO_FATAL_FAILURE(Commit(dir.path, ours, "Ours"));
    RemoveTree(moved.path);

    RunResult r = Run(dir.path, {"merge", "-q", "--no-edit", "theirs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No mergegrid at " + moved.path +
                         "/mergegrid for the merge of the map: run mergegrid --git-setup where the suite is now\n");
    EXPECT_EQ(dir.Read("vxmap.dat"), ours);
    ASSERT_EQ(Run(dir.path, {"merge", "--abort"}).status, 0);
    r = Run(dir.path, {"diff", "HEAD~1"});
    EXPECT_NE(r.err.find("No dumpgrid at " + moved.path +
                         "/dumpgrid for the diff of the map: run mergegrid --git-setup where the suite is now\n"),
              std::string::npos)
        << r.err;

    ASSERT_EQ(Tool(dir.path, "mergegrid", {"--git-setup"}).status, 0);
    r = Run(dir.path, {"merge", "-q", "--no-edit", "theirs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FirstDifference(dir.Read("vxmap.dat"), With(ours, {{1, 1, {1, 0, {}}}})), -1);
}

// A clone whose .gitattributes names the map's driver but whose git has it
// not: every program says so once; after the setup none does.
TEST_F(Git, AFreshCloneIsToldToSetTheDriverUp) {
    MapFolder first(
        {{"vxmap.dat", EmptyMap(20, 8)}, {"one.csv", GRID_LINE + HEADER + "1,1,Fo,,,,,\n"}, {"none.vxl", "*\n"}});
    ASSERT_NO_FATAL_FAILURE(MakeRepository(first));
    TempDir clone;
    ASSERT_EQ(Run(clone.path, {"clone", "-q", first.path, "."}).status, 0);
    const std::string line = "this clone lacks the map's merge driver: run mergegrid --git-setup\n";
    struct Case {
        const char* program;
        std::vector<std::string> args;
    } cases[] = {
        {"dumpgrid", {}},
        {"diffgrid", {"vxmap.dat", "vxmap.dat"}},
        {"loadgrid", {"one.csv", "vxmap.dat"}},
        {"mergegrid", {"vxmap.dat", "vxmap.dat", "vxmap.dat"}},
        {"mkgrid", {"copy.dat", "20", "8"}},
        {"mergeblk", {"vxmap.dat", "copy.dat", "0", "0", "0", "0", "5", "5"}},
        {"retagsq", {"vxmap.dat", "other.dat", "none"}},
        {"huntgrid", {"12"}},
        {"drawgrid", {}},
        {"prnview", {"lpt2"}},
    };
    for (const Case& c : cases) {
        RunResult r = Tool(clone.path, c.program, c.args);
        const std::string said = r.out + r.err;
        size_t times = 0;
        for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) times++;
        EXPECT_EQ(times, 1u) << c.program << ": " << said;
    }
    // The editor, on its first screen.
    ASSERT_EQ(Tool(clone.path, "orvane", {"--init"}).status, 0);
    {
        TmuxSession t(clone.path, ShellQuote(BinPath("orvane")));
        EXPECT_TRUE(TmuxWaitUntil(
            t, [&] { return TmuxText(t).find(line.substr(0, line.size() - 1)) != std::string::npos; }, "(y/n)", "n"))
            << TmuxText(t);
        TmuxSendKeys(t, {"F1"});
        int status = -1;
        EXPECT_TRUE(TmuxWaitExit(t, &status));
    }

    ASSERT_EQ(Tool(clone.path, "mergegrid", {"--git-setup"}).status, 0);
    EXPECT_EQ(Tool(clone.path, "dumpgrid", {"-o", "map.csv"}).err, "");
}

// A damaged map committed by mistake: the history shows why in one comment
// line and goes on to the commits before it.
TEST_F(Git, TheHistoryGoesOnPastADamagedMap) {
    const std::string base = With(EmptyMap(20, 8), {{5, 5, {1, 0, {OAK, 0, 0}}}});
    MapFolder dir({{"vxmap.dat", base}});
    ASSERT_NO_FATAL_FAILURE(MakeRepository(dir));
    ASSERT_NO_FATAL_FAILURE(Commit(dir.path, base.substr(0, base.size() - 1), "Damaged"));
    ASSERT_NO_FATAL_FAILURE(Commit(dir.path, base, "Mended"));
    RunResult r = Run(dir.path, {"log", "-p", "--format=%s"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string damaged =
        "# Database 'vxmap.dat' is damaged: its header gives 20 x 8 squares (1284 bytes), the file has 1283 "
        "bytes\n";
    EXPECT_NE(r.out.find("Mended\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n-" + damaged + "+" + GRID_LINE), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-5,5,Fo,,,Oak,,\n+" + damaged), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The island\n"), std::string::npos) << r.out;
}

}  // namespace

}  // namespace vexmoor
