// A fresh machine's first commands: scripts/deps.sh, which `make run` and
// `make test` call first, and the Makefile's configure after a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "suite.h"

namespace vexmoor {

namespace {

// A folder of stand-ins for system commands, put first on PATH: each writes
// its command line into NAME.calls and fails.
class FakeCommands : public ::testing::Test {
protected:
    std::string dir = MakeTempDir();
    void TearDown() override { RemoveTree(dir); }
    void Fake(const std::string& name) {
        std::string path = dir + "/" + name;
        WriteFile(path, "#!/bin/sh\necho \"" + name + " $*\" >> '" + path + ".calls'\nexit 100\n");
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    RunResult Deps(const std::string& set) {
        return RunCommandIn(dir, "/usr/bin/env",
                            {"PATH=" + dir + ":" + std::getenv("PATH"), SourcePath("scripts/deps.sh"), set}, 60);
    }
    std::string Calls(const std::string& name) { return ReadFile(dir + "/" + name + ".calls"); }
};

// `make test` has run deps.sh, so nothing of either set is missing.
TEST_F(FakeCommands, DepsWithNothingMissingCallsNoApt) {
    Fake("apt-get");
    Fake("sudo");
    for (const char* set : {"run", "test"}) {
        SCOPED_TRACE(set);
        RunResult r = Deps(set);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Calls("apt-get") + Calls("sudo"), "");
    }
}

// dpkg knows none of the packages and apt-get fails: one line names what
// would be installed, one the command to run, and the status is 1.
TEST_F(FakeCommands, DepsThatCannotInstallSaysWhatToRun) {
    Fake("dpkg-query");
    Fake("apt-get");
    Fake("sudo");
    const std::string as_root = geteuid() == 0 ? "" : "sudo ";
    struct Case {
        const char* set;
        std::vector<std::string> in, not_in;
    } cases[] = {
        {"run",
         {"g++", "libncurses-dev", "libmicrohttpd-dev", "nlohmann-json3-dev", "fonts-dejavu-core"},
         {"libgtest-dev", "clang", "libcpp-httplib-dev"}},
        {"test", {"g++", "libgtest-dev", "tmux", "chromium", "lintian", "libcpp-httplib-dev"}, {"clang"}},
        {"all", {"g++", "libgtest-dev", "clang"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        for (const char* name : {"dpkg-query", "apt-get", "sudo"}) RemoveTree(dir + "/" + name + ".calls");
        RunResult r = Deps(c.set);
        EXPECT_EQ(r.status, 1);
        const std::string said = "deps.sh: installing the missing Debian packages: ";
        ASSERT_EQ(r.out.rfind(said, 0), 0u) << r.out;
        std::string packages = r.out.substr(said.size());
        ASSERT_EQ(std::count(packages.begin(), packages.end(), '\n'), 1) << r.out;
        packages.pop_back();
        EXPECT_EQ(r.err, "deps.sh: the packages are not installed; to install them, run: " + as_root +
                             "apt-get install " + packages + "\n");
        auto named = [&](const std::string& p) {
            return (" " + packages + " ").find(" " + p + " ") != std::string::npos;
        };
        for (const std::string& p : c.in) EXPECT_TRUE(named(p)) << p;
        for (const std::string& p : c.not_in) EXPECT_FALSE(named(p)) << p;
        // dpkg is asked once. The package lists are read first; nothing is
        // installed when that fails.
        std::string asked = Calls("dpkg-query");
        EXPECT_EQ(asked.find("dpkg-query -W"), 0u) << asked;
        EXPECT_EQ(asked.find("dpkg-query", 1), std::string::npos) << asked;
        EXPECT_EQ(Calls(as_root.empty() ? "apt-get" : "sudo"), as_root + "apt-get update -q\n");
    }
}

// The tests look their system programs up as they run: one installed after
// the build was configured (lintian, by `make test` after `make run`) is
// found; a file that is not an executable program is not.
TEST(ProgramOnPath, FindsAProgramInstalledAfterTheBuild) {
    TempDir d;
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", (d.path + ":" + old_path).c_str(), 1);
    const std::string path = d / "vexmoor-checker";
    const std::string before = ProgramOnPath("vexmoor-checker");
    WriteFile(path, "#!/bin/sh\n");
    const std::string not_executable = ProgramOnPath("vexmoor-checker");
    chmod(path.c_str(), 0755);
    const std::string installed = ProgramOnPath("vexmoor-checker");
    mkdir((d / "vexmoor-folder").c_str(), 0755);
    const std::string folder = ProgramOnPath("vexmoor-folder");
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(before, "");
    EXPECT_EQ(not_executable, "");
    EXPECT_EQ(installed, path);
    EXPECT_EQ(folder, "");
}

// A configure that stops on a missing package (here one the option hides)
// names the Debian package; once it is there, the same make configures.
TEST(Configure, AFailureHealsAtTheNextMake) {
    std::string dir = MakeTempDir(), build = dir + "/build";
    RunResult failed =
        RunCommandIn(SourcePath(""), ProgramOnPath("make"),
                     {"configure", "BUILD=" + build, "CMAKE_ARGS=-DCMAKE_DISABLE_FIND_PACKAGE_Curses=ON"}, 240);
    EXPECT_NE(failed.status, 0);
    EXPECT_NE(failed.err.find("Curses not found: install libncurses-dev (scripts/deps.sh does it)"), std::string::npos)
        << failed.err;
    EXPECT_NE(access((build + "/CMakeFiles").c_str(), F_OK), -1);
    EXPECT_EQ(access((build + "/Makefile").c_str(), F_OK), -1);

    RunResult healed = RunCommandIn(SourcePath(""), ProgramOnPath("make"), {"configure", "BUILD=" + build}, 240);
    EXPECT_EQ(healed.status, 0) << healed.out << healed.err;
    EXPECT_EQ(access((build + "/Makefile").c_str(), F_OK), 0);
    EXPECT_EQ(ReadFile(build + "/CMakeCache.txt").find("CMAKE_DISABLE_FIND_PACKAGE_Curses"), std::string::npos);
    RemoveTree(dir);
}

}  // namespace

}  // namespace vexmoor
