// The suite installed under a prefix within a staging folder (DESTDIR), as a
// user or a packager installs it, and `orvane --init` making a map folder.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "suite.h"
#include "tmux.h"

namespace vexmoor {

namespace {

const std::string PREFIX = "/opt/vexmoor";

std::map<std::string, std::string> SharedFiles() { return FilesIn(VEXMOOR_SHARE_BUILD_DIR); }

// cmake --install of the build folder under PREFIX in `destdir`.
void Install(const std::string& destdir) {
    setenv("DESTDIR", destdir.c_str(), 1);
    RunResult r = RunCommandIn(VEXMOOR_BUILD_DIR, CMAKE_PROGRAM, {"--install", ".", "--prefix", PREFIX}, 120);
    unsetenv("DESTDIR");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

class Installed : public ::testing::Test {
protected:
    std::string destdir = MakeTempDir(), work = MakeTempDir();
    std::string root = destdir + PREFIX;
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Install(destdir)); }
    void TearDown() override {
        RemoveTree(destdir);
        RemoveTree(work);
    }
};

TEST_F(Installed, LaysOutProgramsDataFontsAndManPages) {
    for (const std::string& program : SuitePrograms())
        EXPECT_EQ(access((root + "/bin/" + program).c_str(), X_OK), 0) << program;
    // Every installed program is one of the suite's, so each gets the
    // --help, --version and man page checks.
    std::vector<std::string> programs = SuitePrograms();
    for (const std::string& name : EntriesIn(root + "/bin"))
        EXPECT_NE(std::find(programs.begin(), programs.end(), name), programs.end()) << name;

    std::map<std::string, std::string> shared = SharedFiles();
    for (const char* name :
         {"setup.txt", "terrain.dat", "plants.dat", "vxmoor.mnu", "structs.dat", "vxname.dat", "vxplant.dat",
          "vxreadit.txt", "hv060ipn.hup", "co060rpn.hup", "vx.fnt", "co100rpn.hup", "tr140ipn.hup", "vxeps.fnt"})
        EXPECT_EQ(shared.count(name), 1u) << name;
    EXPECT_EQ(shared.at("terrain.dat"), ReadFile(SourcePath("data/terrain.dat")));
    EXPECT_EQ(FilesIn(root + "/share/vexmoor"), shared);

    std::vector<std::string> pages = ManPages();
    for (const std::string& program : programs)
        EXPECT_NE(std::find(pages.begin(), pages.end(), program + ".1"), pages.end()) << program;
    EXPECT_NE(std::find(pages.begin(), pages.end(), "vexmoor.5"), pages.end());
    for (const std::string& page : pages)
        EXPECT_EQ(ReadFile(root + "/share/man/man" + page.back() + "/" + page), ReadFile(SourcePath("man/" + page)))
            << page;
    EXPECT_EQ(ReadFile(root + "/share/doc/vexmoor/LICENSE"), ReadFile(SourcePath("LICENSE")));
}

// A new user's first minutes: an empty folder, `orvane --init 60 40`, then
// `orvane` opens the new map and F1 leaves it.
TEST_F(Installed, InitThenTheEditorOpensTheNewMap) {
    RunResult r = RunCommandIn(work, root + "/bin/orvane", {"--init", "60", "40"}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> shared = SharedFiles();
    EXPECT_EQ(r.out, InitReport(shared, "vxmap.dat", 60, 40));
    EXPECT_EQ(r.err, "");
    std::map<std::string, std::string> want = shared;
    want["vxmap.dat"] = EmptyMap(60, 40);
    EXPECT_EQ(FilesIn(work), want);
    EXPECT_EQ(EntriesIn(work).size(), want.size() + 1);  // and .gitignore

    std::string status_file = destdir + "/status";
    TmuxSession t(work, ShellQuote(root + "/bin/orvane") + "; echo $? > " + ShellQuote(status_file));
    auto map_shown = [&] { return TmuxText(t).find("(0 0)        Grid    (0,0)") != std::string::npos; };
    ASSERT_TRUE(TmuxWaitUntil(t, map_shown, "(y/n)", "n", 30000)) << TmuxText(t);
    TmuxSendKeys(t, {"F1"});
    std::string status;
    ASSERT_TRUE(TmuxWaitUntil(
        t, [&] { return (status = ReadFile(status_file)).find('\n') != std::string::npos; }, "", "", 30000))
        << TmuxText(t);
    EXPECT_EQ(status, "0\n");
    EXPECT_EQ(ReadFile(work + "/vxmap.dat"), EmptyMap(60, 40));
}

// The build folder's orvane finds the build folder's share/vexmoor.
class Init : public ::testing::Test {
protected:
    std::string work = MakeTempDir();
    void TearDown() override { RemoveTree(work); }
    RunResult InitHere(const std::vector<std::string>& size) {
        std::vector<std::string> args{"--init"};
        args.insert(args.end(), size.begin(), size.end());
        return RunCommandIn(work, BinPath("orvane"), args, 60);
    }
};

TEST_F(Init, DefaultSizeAndTheDatabaseThatSetupNames) {
    WriteFile(work + "/setup.txt", "; mine\nDBAS: island.dat\nXY: 0 0 DOWN Grid\n");
    RunResult r = InitHere({});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> shared = SharedFiles();
    shared.erase("setup.txt");
    EXPECT_EQ(r.out, InitReport(shared, "island.dat", 100, 100));
    EXPECT_EQ(ReadFile(work + "/island.dat"), EmptyMap(100, 100));
    EXPECT_EQ(access((work + "/vxmap.dat").c_str(), F_OK), -1);
    EXPECT_EQ(ReadFile(work + "/setup.txt"), "; mine\nDBAS: island.dat\nXY: 0 0 DOWN Grid\n");
}

TEST_F(Init, NeverWritesOverAFile) {
    // A changed terrain.dat and a map of the user's own survive, a size given
    // or not; only what is missing is made.
    WriteFile(work + "/terrain.dat", "2\nMo M;Moor\nWa W;Water\n1\n..;Nothing\n");
    std::string map = EmptyMap(13, 6);
    map[4] = 3;
    WriteFile(work + "/vxmap.dat", map);
    ASSERT_EQ(symlink("nowhere", (work + "/vx.fnt").c_str()), 0);
    WriteFile(work + "/.gitignore", "*.bak\n");
    RunResult r = InitHere({"60", "40"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> shared = SharedFiles();
    std::string out;
    for (const auto& [name, data] : shared)
        if (name != "terrain.dat" && name != "vx.fnt") out += "Copied " + name + "\n";
    EXPECT_EQ(r.out, out + "Now run orvane in this folder to open the map.\n");
    EXPECT_EQ(ReadFile(work + "/terrain.dat"), "2\nMo M;Moor\nWa W;Water\n1\n..;Nothing\n");
    EXPECT_EQ(ReadFile(work + "/vxmap.dat"), map);
    EXPECT_EQ(ReadFile(work + "/.gitignore"), "*.bak\n");
    char target[16] = {};
    EXPECT_EQ(readlink((work + "/vx.fnt").c_str(), target, sizeof target - 1), 7);

    r = InitHere({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Nothing to make: every data file and font and vxmap.dat are here\n"
              "Now run orvane in this folder to open the map.\n");
    EXPECT_EQ(ReadFile(work + "/terrain.dat"), "2\nMo M;Moor\nWa W;Water\n1\n..;Nothing\n");
    EXPECT_EQ(ReadFile(work + "/vxmap.dat"), map);
}

// In a new git work tree, git sees the map and the data files a team shares,
// never the fonts, spools, lists and records the programs make; --init says
// how to set git up for the map.
TEST_F(Init, GitSeesOnlyTheMapAndItsDataFiles) {
    const std::string git = ProgramOnPath("git");
    ASSERT_NE(git, "") << "git is needed (scripts/deps.sh)";
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ASSERT_EQ(RunCommandIn(work, git, {"init", "-q"}).status, 0);
    RunResult r = InitHere({});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string note =
        "This folder is a git work tree: run mergegrid --git-setup in it once, so that git "
        "diffs\nand merges the map square by square.\n";
    EXPECT_EQ(r.out, InitReport(SharedFiles(), "vxmap.dat", 100, 100) + note);
    const std::string shared =
        "?? .gitignore\n?? plants.dat\n?? setup.txt\n?? structs.dat\n?? terrain.dat\n"
        "?? vxmap.dat\n?? vxmoor.mnu\n?? vxname.dat\n?? vxplant.dat\n?? vxreadit.txt\n";
    auto status = [&] { return RunCommandIn(work, git, {"status", "--porcelain", "-uall"}).out; };
    EXPECT_EQ(status(), shared);
    for (const char* made :
         {"lpt1", "lpt2", "error.lst", "search.lst", "page-1.png", "printout.pdf", "vxmap.dat.merging",
          "vxmap.dat.8-123-0123456789abcdef.merging.new", "vxmap.dat.orvane-2778", "vxmap.dat.conflicts.csv",
          ".vxmap.dat.conflicts.csv-Ab12Cd", "vxmap.png"})
        WriteFile(work + "/" + made, "made as the programs run\n");
    EXPECT_EQ(status(), shared);

    // A folder below the top of the work tree is told what git needs.
    ASSERT_EQ(mkdir((work + "/north").c_str(), 0755), 0);
    r = RunCommandIn(work + "/north", BinPath("orvane"), {"--init"}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nThis folder lies within the git work tree " + work +
                         ": git diffs and merges the map\nsquare by square (mergegrid --git-setup) only when its "
                         "folder is the top of a work tree.\n"),
              std::string::npos)
        << r.out;
    unsetenv("GIT_CONFIG_NOSYSTEM");
}

TEST_F(Init, AnImpossibleSizeMakesNothing) {
    const std::string limits =
        ": the width must be 13 to 32767 and the height 6 to 32767\nTry 'orvane --help' for more information.\n";
    const std::string count =
        "orvane: --init takes a WIDTH and a HEIGHT, or nothing\nTry 'orvane --help' for more information.\n";
    struct Case {
        std::vector<std::string> size;
        std::string err;
    } cases[] = {
        {{"12", "40"}, "orvane: impossible map size 12 x 40" + limits},
        {{"60", "5"}, "orvane: impossible map size 60 x 5" + limits},
        {{"-60", "40"}, "orvane: impossible map size -60 x 40" + limits},
        {{"32768", "40"}, "orvane: impossible map size 32768 x 40" + limits},
        {{"wide", "40"}, "orvane: impossible map size wide x 40" + limits},
        {{"60"}, count},
        {{"60", "40", "lpt1"}, count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        RunResult r = InitHere(c.size);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(EntriesIn(work).empty());
    }
    // mkgrid's limits are inclusive, and its reading of numbers is kept.
    RunResult r = InitHere({"13", "6x"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(work + "/vxmap.dat"), EmptyMap(13, 6));
}

// A folder on a file system of its own: read-only, or too small for all it
// needs. Mounting needs root's right to; a non-root user's read-only
// folder is one without write permission.
class InitOnItsOwnDisk : public Init {
protected:
    bool mounted = false;
    bool Mount(const std::string& options, unsigned long flags = 0) {
        mounted = mount("tmpfs", work.c_str(), "tmpfs", flags, options.c_str()) == 0;
        return mounted;
    }
    void TearDown() override {
        if (mounted) umount2(work.c_str(), MNT_DETACH);
        Init::TearDown();
    }
};

TEST_F(InitOnItsOwnDisk, AnUnwritableFolderGetsOneLine) {
    if (!Mount("size=1m", MS_RDONLY)) {
        if (geteuid() == 0) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        ASSERT_EQ(chmod(work.c_str(), 0555), 0);
    }
    RunResult r = InitHere({"60", "40"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string name = SharedFiles().begin()->first;
    EXPECT_TRUE(r.err == "orvane: Can't create '" + name + "': Read-only file system\n" ||
                r.err == "orvane: Can't create '" + name + "': Permission denied\n")
        << r.err;
    EXPECT_TRUE(EntriesIn(work).empty());
}

TEST_F(InitOnItsOwnDisk, AFullDiskTakesBackWhatWasMade) {
    // Room for the copies and a few pages more, but not for a 200 x 200 map.
    size_t pages = 16;
    for (const auto& [name, data] : SharedFiles()) pages += (data.size() + 4095) / 4096;
    if (!Mount("size=" + std::to_string(pages * 4096))) GTEST_SKIP() << "cannot mount a tmpfs here";
    RunResult r = InitHere({"200", "200"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "orvane: Can't write 'vxmap.dat': No space left on device\n");
    EXPECT_TRUE(EntriesIn(work).empty());
    // With room for it, the same folder is made whole.
    r = InitHere({"60", "40"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(work + "/vxmap.dat"), EmptyMap(60, 40));
}

}  // namespace

}  // namespace vexmoor
