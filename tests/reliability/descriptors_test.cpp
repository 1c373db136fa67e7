// Programs started with standard input, output and error closed: the files
// they open must not take those descriptors, or their messages would be
// written into a database, a list or a page image.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files.h"

namespace vexmoor {

namespace {

// Runs `program` in `dir` with descriptors `first` to 2 closed (0 left is
// /dev/null); the exit status.
int RunClosed(const std::string& dir, const std::string& program, const std::vector<std::string>& args, int first) {
    std::string exe = BinPath(program);
    std::vector<std::string> copies(args);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        for (int fd = first; fd <= 2; fd++) close(fd);
        if (null > 2) close(null);
        std::vector<char*> argv{exe.data()};
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        alarm(60);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ClosedDescriptors, ProgramsWriteTheirFilesAsWithThemOpen) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::vector<std::string> written;
    } cases[] = {
        {"mkgrid", {"new.dat", "13", "6"}, {"new.dat"}},
        {"huntgrid", {"3", "a.dat"}, {"search.lst"}},
        {"mergeblk", {"a.dat", "b.dat", "0", "0", "0", "0", "13", "6"}, {"b.dat", "error.lst"}},
        {"retagsq", {"a.dat", "out.dat", "conv"}, {"out.dat"}},
        {"prnview", {"lpt2"}, {"page-1.png", "printout.pdf"}},
    };
    for (const Case& c : cases)
        for (int first : {0, 1}) {
            SCOPED_TRACE(c.program + (first ? ", output and error closed" : ", all three closed"));
            // b.dat: a.dat with other terrain on every second square, so that merging finds conflicts.
            std::string b = Map(13, 6);
            for (size_t at = HEADER_BYTES; at < b.size(); at += 2 * SQUARE_BYTES) b[at] = 9;
            std::string open_dir = MakeTempDir(), closed_dir = MakeTempDir();
            for (const std::string& dir : {open_dir, closed_dir}) {
                PutNameFiles(dir);
                WriteFile(dir + "/a.dat", Map(13, 6));
                WriteFile(dir + "/b.dat", b);
                WriteFile(dir + "/conv.vxl", "3 4\n*\n");
                WriteFile(dir + "/lpt2",
                          "\x1b"
                          "E"
                          "some text\r\n\f");
            }
            RunResult normal = RunProgramIn(open_dir, c.program, c.args, "", 60);
            EXPECT_EQ(normal.status, 0) << normal.out << normal.err;
            EXPECT_EQ(RunClosed(closed_dir, c.program, c.args, first), 0);
            for (const std::string& name : c.written) {
                std::string want = ReadFile(open_dir + "/" + name), got = ReadFile(closed_dir + "/" + name);
                EXPECT_FALSE(want.empty()) << name;
                // The PDF holds the time it was made: its length must agree.
                if (name == "printout.pdf") EXPECT_EQ(got.size(), want.size()) << name;
                else EXPECT_TRUE(got == want) << name;
            }
            RemoveTree(open_dir);
            RemoveTree(closed_dir);
        }
}

}  // namespace

}  // namespace vexmoor
