// Whether a clone lacks the map's merge driver, read from git's files alone:
// the sections and keys as git reads them, the user's configuration, a
// linked work tree, the folder below the top, git's ceiling.
#include "gitclone.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "run_program.h"

namespace vexmoor {

namespace {

const std::string LINE = "this clone lacks the map's merge driver: run mergegrid --git-setup";
const std::string MARKED = "/vxmap.dat -text diff=vexmoor merge=vexmoor\n";
const std::string SET = "[merge \"vexmoor\"]\n\tdriver = mergegrid --name %P %O %A %B\n";

// The environment git's files are found by, the current folder, restored
// after the test.
class CloneCheck : public ::testing::Test {
protected:
    TempDir home, top;
    std::string cwd;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;

    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        cwd = buf;
        for (const char* name :
             {"HOME", "GIT_CONFIG_NOSYSTEM", "GIT_CEILING_DIRECTORIES", "XDG_CONFIG_HOME", "GIT_CONFIG_GLOBAL"}) {
            const char* v = std::getenv(name);
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
        setenv("HOME", home.path.c_str(), 1);
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ASSERT_EQ(mkdir((top / ".git").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((top / "maps").c_str(), 0755), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(cwd.c_str()), 0);
        for (const auto& [name, value] : saved)
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
    }
    std::string LineIn(const std::string& folder) {
        EXPECT_EQ(chdir(folder.c_str()), 0);
        return MissingMergeDriverLine();
    }
};

TEST_F(CloneCheck, ReadsTheAttributesAndEveryConfigurationAsGitDoes) {
    struct Case {
        const char* what;
        std::string attributes, config, global;
        bool says;
    } cases[] = {
        {"no driver set", MARKED, "[core]\n\tbare = false\n", "", true},
        {"the driver set", MARKED, SET, "", false},
        {"in the user's configuration", MARKED, "", SET, false},
        {"section and key in capitals, a key on the section's line", "*.png binary\n" + MARKED,
         "[Merge \"vexmoor\"] Driver=x\n", "", false},
        {"the old section form", MARKED, "[merge.vexmoor]\n\tdriver = x\n", "", false},
        {"a subsection is named exactly", MARKED, "[merge \"Vexmoor\"]\n\tdriver = x\n", "", true},
        {"another driver, another key", MARKED, "[merge \"vexmoor\"]\n\tname = x\n[merge \"other\"]\n\tdriver = x\n",
         "", true},
        {"a comment, a key without a value", MARKED, "[merge \"vexmoor\"]\n\t# driver = x\n\tdriver\n", "", true},
        {"attributes that name no driver", "*.png binary\n# /vxmap.dat merge=vexmoor\n/a merge=other\n", "", "", false},
        {"no attributes", "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.attributes.empty()) WriteFile(top / ".gitattributes", c.attributes);
        else unlink((top / ".gitattributes").c_str());
        WriteFile(top / ".git/config", c.config);
        WriteFile(home / ".gitconfig", c.global);
        EXPECT_EQ(LineIn(top.path), c.says ? LINE : "");
        EXPECT_EQ(LineIn(top / "maps"), c.says ? LINE : "");
    }
    // Above git's ceiling no work tree is looked for.
    WriteFile(top / ".gitattributes", MARKED);
    WriteFile(top / ".git/config", "");
    WriteFile(home / ".gitconfig", "");
    setenv("GIT_CEILING_DIRECTORIES", (top.path + "/").c_str(), 1);
    EXPECT_EQ(LineIn(top.path), LINE);
    EXPECT_EQ(LineIn(top / "maps"), "");
    EXPECT_EQ(GitWorkTreeTop(top / "maps"), "");
    EXPECT_EQ(GitWorkTreeTop(top.path), top.path);
}

// A work tree of `git worktree add`: its .git is a file naming its folder in
// the repository, whose configuration is the shared one.
TEST_F(CloneCheck, ALinkedWorkTreeReadsTheSharedConfiguration) {
    TempDir linked;
    ASSERT_EQ(mkdir((top / ".git/worktrees").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top / ".git/worktrees/w").c_str(), 0755), 0);
    WriteFile(top / ".git/worktrees/w/commondir", "../..\n");
    WriteFile(linked / ".git", "gitdir: " + top.path + "/.git/worktrees/w\n");
    WriteFile(linked / ".gitattributes", MARKED);
    WriteFile(top / ".git/config", "");
    EXPECT_EQ(LineIn(linked.path), LINE);
    WriteFile(top / ".git/config", SET);
    EXPECT_EQ(LineIn(linked.path), "");
}

}  // namespace

}  // namespace vexmoor
