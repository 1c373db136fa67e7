// Real git for the team's tests: a configuration of its own (no user's or
// system's settings), map folders made repositories, clones, commits.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "map_folder.h"
#include "mergerecord.h"

namespace vexmoor {

class Git : public ::testing::Test {
protected:
    std::string home = MakeTempDir();
    static constexpr int SAVED = 8;
    // clang-format off
    const char* const names[SAVED] = {"HOME", "GIT_CONFIG_NOSYSTEM", "GIT_CEILING_DIRECTORIES", "GIT_AUTHOR_NAME",
                                      "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "PATH"};
    // clang-format on
    std::vector<std::optional<std::string>> saved;
    void SetUp() override {
        ASSERT_NE(ProgramOnPath("git"), "") << "git is needed (scripts/deps.sh)";
        for (const char* name : names) {
            const char* v = getenv(name);
            saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        const char* path = getenv("PATH");
        const std::string values[SAVED] = {home,
                                           "1",
                                           home.substr(0, home.rfind('/')),
                                           "Mapper",
                                           "mapper@example.org",
                                           "Mapper",
                                           "mapper@example.org",
                                           path ? path : "/usr/bin:/bin"};
        for (int k = 0; k < SAVED; k++) setenv(names[k], values[k].c_str(), 1);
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
    // A clone of `from` (a folder or a bare repository) in `dir`, set up.
    static void Clone(const std::string& from, const TempDir& dir) {
        ASSERT_EQ(Run(dir.path, {"clone", "-q", from, "."}).status, 0);
        RunResult r = Tool(dir.path, "mergegrid", {"--git-setup"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void Commit(const std::string& dir, const std::string& db, const char* message) {
        WriteFile(dir + "/vxmap.dat", db);
        ASSERT_EQ(Run(dir, {"commit", "-q", "-a", "-m", message}).status, 0);
    }
};

// A word as the shell that git starts a driver with reads it.
inline std::string TypedWord(const std::string& text) {
    char* word = const_cast<char*>(text.c_str());
    return CommandLineText(1, &word);
}

}  // namespace vexmoor
