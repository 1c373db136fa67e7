// Runs a built program the way a user would: in a fresh temporary directory
// holding the given files, and returns what it printed and what it left.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace vexmoor {

struct RunResult {
    std::string out;                           // standard output
    std::string err;                           // standard error (console messages land here: no terminal)
    std::string shown;                         // what the terminal showed (RunProgramAtTerminal)
    int status = -1;                           // exit status, or 128 + signal
    std::map<std::string, std::string> files;  // regular files left, by name
};

// `program` is a name in build/bin. `files` are written before the run;
// `input` is fed to standard input. The directory is removed afterwards
// unless `keep_dir` receives its path.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& files = {}, const std::string& input = "",
                     std::string* keep_dir = nullptr);

// The same in a directory the caller has prepared (links, large or special
// files) and removes; the result's `files` stay empty. A program still
// running after `timeout_seconds` (0: no limit) is ended by SIGALRM, so a
// program that blocks shows as status 128 + SIGALRM instead of a hung test.
RunResult RunProgramIn(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                       const std::string& input = "", unsigned timeout_seconds = 0);

// Any executable (a path, or a name looked up nowhere: give the path) run in
// `dir`, which it finds as it was: its input is empty and its output is kept
// elsewhere. For installed programs and the system's tools.
RunResult RunCommandIn(const std::string& dir, const std::string& exe, const std::vector<std::string>& args,
                       unsigned timeout_seconds = 0);

// As RunProgram, with a pseudo-terminal as the program's controlling terminal
// (TERM set to `term`, unset when empty) while its standard input, output
// and error stay files: `keys` are typed at the terminal, and what the
// terminal showed (the console messages) is returned in `shown`. Ended
// after 60 s. The second form runs in a directory the caller has prepared
// (and removes); its `files` stay empty.
RunResult RunProgramAtTerminal(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& files, const std::string& keys,
                               const std::string& term = "xterm");
RunResult RunProgramAtTerminalIn(const std::string& dir, const std::string& program,
                                 const std::vector<std::string>& args, const std::string& keys,
                                 const std::string& term = "xterm");

// A fresh temporary directory, removed with RemoveTree.
std::string MakeTempDir();
void RemoveTree(const std::string& dir);

// A fresh temporary directory for the life of the object.
struct TempDir {
    std::string path = MakeTempDir();
    TempDir() = default;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() { RemoveTree(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Files larger than `bytes` cannot be written while it lives: writes past it
// fail as on a full disk (the signal such a write raises is ignored).
struct FileSizeLimit {
    rlimit old{};
    void (*old_handler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim{bytes, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lim);
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

// A program started in `dir` that the test can watch and stop; its standard
// output goes to the file `out` (best outside `dir`), its standard error to
// the file `err` when given, else it is the test's. A program still running
// after 120 s is ended by an alarm.
struct Started {
    pid_t pid = -1;
    std::string out;
};
Started Start(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
              const std::string& out, const std::string& err = "");

// Waits for it: its exit status, or 128 + the signal that ended it.
int Wait(const Started& s);

// Polls until `ready` holds; false after 20 s.
bool Eventually(const std::function<bool()>& ready);

// Whether process `pid` (0: this one) holds a descriptor other than those of
// `except` open on the file of `st`: a program that has opened a file before
// it waits for the file's lock.
bool HoldsOpen(pid_t pid, const struct stat& st, std::initializer_list<int> except = {});

// Whole-file helpers for tests.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

// The records of unfinished runs in `folder` (names ending in ".merging"),
// as paths in name order.
std::vector<std::string> RecordsIn(const std::string& folder);

// Every entry of a folder, '.' files included, by name: for "nothing was
// left".
std::vector<std::string> EntriesIn(const std::string& folder);

// The temporary files of outputs being written in `folder` (".NAME-XXXXXX",
// the last six letters or digits), by name: none is left by a run that ended.
std::vector<std::string> TemporaryFilesIn(const std::string& folder);

// Path of a built program, and of the source tree (for data/ files).
std::string BinPath(const std::string& program);
std::string SourcePath(const std::string& relative);

// The system's program `name` as PATH finds it when the test runs, not when
// the build was configured (`make test` installs the test packages after a
// `make run` configured); empty when no folder of PATH has it.
std::string ProgramOnPath(const std::string& name);

}  // namespace vexmoor
