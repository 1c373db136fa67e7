/*
 * Starts programs with fork and execv, gives each its directory and streams, and reduces the way
 * it ended to one number. The functions that run a program to its end share RunIn, which writes
 * the input file, forks, waits or drains the terminal, and reads the captured streams back. Start
 * and Wait split that work so that a test can act while the program runs. The other functions make
 * and remove directories, poll conditions and inspect folders. Children inherit the state folder
 * that a static object puts in the environment before the tests run.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vexmoor {

namespace fs = std::filesystem;

std::string BinPath(const std::string& program) { return std::string(VEXMOOR_BIN_DIR) + "/" + program; }
std::string SourcePath(const std::string& relative) { return std::string(VEXMOOR_SOURCE_DIR) + "/" + relative; }

std::string ProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry of PATH stands for the current directory, so the name is then tried as
        // "./name".
        const std::string file = (dir.empty() ? "." : dir) + "/" + name;
        std::error_code ec;
        // A directory can pass the X_OK test too, so the file type is checked as well. The first
        // match wins, as in a shell.
        if (fs::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0) return file;
    }
    return "";
}

std::string MakeTempDir() {
    // mkdtemp replaces the six X's in this string itself, so the template must be writable and
    // afterwards holds the path.
    std::string tmpl = (fs::temp_directory_path() / "vexmoor-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

void RemoveTree(const std::string& dir) {
    // With an error code, a folder that is already gone or cannot be removed raises no exception.
    // Destructors call this, and one thrown there would end the test program.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

namespace {

// The programs the tests run, and the editor they drive in place, keep
// their state (the undo histories, the paste buffer) in a folder of the
// test program's own, never in the user's; a test that needs one of its
// own sets XDG_STATE_HOME itself.
struct TestStateFolder {
    // Initialized before the constructor's body runs, so the folder exists when its path goes into
    // the environment.
    std::string path = MakeTempDir();
    TestStateFolder() { setenv("XDG_STATE_HOME", path.c_str(), 1); }
    ~TestStateFolder() { RemoveTree(path); }
    TestStateFolder(const TestStateFolder&) = delete;
    TestStateFolder& operator=(const TestStateFolder&) = delete;
} test_state_folder;

}  // namespace

Started Start(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
              const std::string& out, const std::string& err) {
    Started s{-1, out};
    std::string exe = BinPath(program);
    // execv wants pointers to writable characters, which the const arguments cannot give.
    std::vector<std::string> copies(args);
    s.pid = fork();
    if (s.pid == 0) {
        // The directory changes before the files are opened, so a relative `out` or `err` is taken
        // from `dir`, not from the test's own directory.
        if (chdir(dir.c_str()) != 0) _exit(127);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        if (!err.empty()) dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        std::vector<char*> argv{exe.data()};
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        alarm(120);  // a hung program ends the test instead of stalling it
        execv(exe.c_str(), argv.data());
        // _exit skips the static destructors. A plain exit in the child would run that of
        // test_state_folder and remove the folder the test program still uses.
        _exit(127);
    }
    return s;
}

int Wait(const Started& s) {
    int status = 0;
    waitpid(s.pid, &status, 0);
    // A program ended by its alarm (SIGALRM, 14) gives 142, which a test can tell from a small
    // exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Eventually(const std::function<bool()>& ready) {
    // 2000 waits of 10 ms make up the 20 s, and the time `ready` itself takes comes on top. A
    // condition that already holds returns without a wait.
    for (int k = 0; k < 2000; k++) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool HoldsOpen(pid_t pid, const struct stat& st, std::initializer_list<int> except) {
    const std::string folder = "/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/fd";
    std::error_code failed;
    // If the process has ended, its folder cannot be opened; the error code turns that into an
    // empty listing and the answer false.
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
        struct stat now;
        const std::string fd = entry.path().filename().string();
        // The entries are links that stat follows to the open file. Device and inode together
        // identify it, so a file renamed since it was opened still matches.
        if (std::find(except.begin(), except.end(), std::atoi(fd.c_str())) == except.end() &&
            stat(entry.path().c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            return true;
    }
    return false;
}

std::vector<std::string> RecordsIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The suffix has 8 characters. Asking for more demands a name before it and keeps the
        // subtraction from wrapping.
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".merging") == 0)
            found.push_back(entry.path().string());
    }
    // A directory is listed in no particular order, so the result is sorted to let tests compare
    // it whole.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> EntriesIn(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that does not exist counts as empty here, while RecordsIn and TemporaryFilesIn
    // throw for it.
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const size_t n = name.size();
        // The shortest match has 9 characters: in ".a-Ab12Cd" the '-' is at 9 - 7 = 2 and the last
        // six follow it.
        bool temporary = n > 8 && name[0] == '.' && name[n - 7] == '-';
        // For a name shorter than 6, n - 6 wraps around, but `temporary` is already false and the
        // loop body never runs.
        for (size_t k = n - 6; temporary && k < n; k++) temporary = std::isalnum(static_cast<unsigned char>(name[k]));
        if (temporary) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A file that is missing or cannot be opened reads as an empty string. TmuxWaitExit relies on this
// while it polls for a file not yet written.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
}

namespace {

// The terminal of RunProgramAtTerminal: the master side of a pseudo-terminal
// and what to type at it.
struct TerminalRun {
    int master = -1;
    std::string keys;
    std::string term;
};

// What the program writes at its terminal, until it has ended.
std::string DrainTerminal(int master, pid_t pid, int* wstatus) {
    std::string shown;
    char buf[4096];
    // A hang-up is no proof of the end: the program may not have opened the terminal yet, or may
    // have closed it early. Only waitpid decides. Once it has, the loop polls again without
    // waiting, so output written between the last read and the exit is still collected.
    for (bool ended = false;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ended ? 0 : 50) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                shown.append(buf, size_t(n));
                continue;
            }
        }
        if (ended) return shown;
        ended = waitpid(pid, wstatus, WNOHANG) == pid;
    }
}

// Runs `exe` in `dir` with its standard input, output and error in files of
// `io_dir`, at `terminal` when there is one.
RunResult RunIn(const std::string& dir, const std::string& io_dir, std::string exe,
                const std::vector<std::string>& args, const std::string& input, unsigned timeout_seconds,
                const TerminalRun* terminal) {
    // Input comes from a file, not a pipe, so the parent cannot block feeding a program that does
    // not read, and the program meets end of file after the last byte.
    WriteFile(io_dir + "/.stdin", input);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The three files are opened before the chdir, so a relative `io_dir` keeps the meaning it
        // has for the parent.
        int in = open((io_dir + "/.stdin").c_str(), O_RDONLY);
        int out = open((io_dir + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((io_dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 marks a failed chdir, 125 a terminal that did not open and 127 a failed execv, to
        // tell a run that never started from most results of the program.
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setsid();  // no controlling terminal: console messages go to stderr
        if (terminal) {
            // Opened by the session leader, the terminal becomes its controlling one.
            if (open(ptsname(terminal->master), O_RDWR | O_CLOEXEC) < 0) _exit(125);
            if (terminal->term.empty()) unsetenv("TERM");
            else setenv("TERM", terminal->term.c_str(), 1);
        }
        std::vector<char*> argv{exe.data()};
        std::vector<std::string> copies(args);
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (timeout_seconds > 0) alarm(timeout_seconds);  // kept across execv
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    RunResult r;
    if (terminal) {
        // The keys are typed at once and wait in the terminal's input queue until the program
        // reads them.
        ssize_t n = write(terminal->master, terminal->keys.data(), terminal->keys.size());
        (void)n;  // a terminal holds far more than a test types
        r.shown = DrainTerminal(terminal->master, pid, &wstatus);
    } else {
        waitpid(pid, &wstatus, 0);
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    // Read only after the program has ended, when its output is complete.
    r.out = ReadFile(io_dir + "/.stdout");
    r.err = ReadFile(io_dir + "/.stderr");
    return r;
}

// The regular files a run left, by name.
void CollectFiles(const std::string& dir, RunResult& r) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // Skipping names that begin with '.' keeps RunIn's own .stdin, .stdout and .stderr out of
        // the result, along with any hidden file the program left.
        if (entry.is_regular_file() && name[0] != '.') r.files[name] = ReadFile(entry.path().string());
    }
}

}  // namespace

RunResult RunProgramIn(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                       const std::string& input, unsigned timeout_seconds) {
    return RunIn(dir, dir, BinPath(program), args, input, timeout_seconds, nullptr);
}

RunResult RunCommandIn(const std::string& dir, const std::string& exe, const std::vector<std::string>& args,
                       unsigned timeout_seconds) {
    // RunIn puts its stream files in `io_dir`; with `dir` there, a command that lists its
    // directory would see them.
    std::string io_dir = MakeTempDir();
    RunResult r = RunIn(dir, io_dir, exe, args, "", timeout_seconds, nullptr);
    RemoveTree(io_dir);
    return r;
}

RunResult RunProgramAtTerminalIn(const std::string& dir, const std::string& program,
                                 const std::vector<std::string>& args, const std::string& keys,
                                 const std::string& term) {
    // O_NOCTTY keeps the terminal from becoming the test program's own, and O_CLOEXEC keeps the
    // master side out of the program being run.
    TerminalRun t{posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), keys, term};
    if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // Raw before anything is typed: no echo, and bytes shown as written.
    int tty = open(ptsname(t.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw;
    if (tty < 0 || tcgetattr(tty, &raw) != 0) throw std::runtime_error("no pseudo-terminal");
    cfmakeraw(&raw);
    tcsetattr(tty, TCSANOW, &raw);
    // The settings belong to the terminal, not to this descriptor, so they stay in force while the
    // master is open.
    close(tty);
    RunResult r = RunIn(dir, dir, BinPath(program), args, "", 60, &t);
    close(t.master);
    return r;
}

RunResult RunProgramAtTerminal(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& files, const std::string& keys,
                               const std::string& term) {
    std::string dir = MakeTempDir();
    for (const auto& [name, data] : files) WriteFile(dir + "/" + name, data);
    RunResult r = RunProgramAtTerminalIn(dir, program, args, keys, term);
    // The files are read into the result before the directory goes.
    CollectFiles(dir, r);
    RemoveTree(dir);
    return r;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& files, const std::string& input, std::string* keep_dir) {
    std::string dir = MakeTempDir();
    for (const auto& [name, data] : files) WriteFile(dir + "/" + name, data);
    RunResult r = RunProgramIn(dir, program, args, input);
    CollectFiles(dir, r);
    // With `keep_dir` the directory passes to the caller, who must remove it.
    if (keep_dir) *keep_dir = dir;
    else RemoveTree(dir);
    return r;
}

}  // namespace vexmoor
