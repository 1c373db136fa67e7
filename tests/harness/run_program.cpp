#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::string BinPath(const std::string& program) { return std::string(VEXMOOR_BIN_DIR) + "/" + program; }
std::string SourcePath(const std::string& relative) {
    return std::string(VEXMOOR_SOURCE_DIR) + "/" + relative;
}

std::string MakeTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vexmoor-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

void RemoveTree(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
}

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

// Runs `exe` in `dir` with its standard input, output and error in files of
// `io_dir`.
RunResult Run(const std::string& dir, const std::string& io_dir, std::string exe,
              const std::vector<std::string>& args, const std::string& input, unsigned timeout_seconds) {
    WriteFile(io_dir + "/.stdin", input);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = open((io_dir + "/.stdin").c_str(), O_RDONLY);
        int out = open((io_dir + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((io_dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setsid();  // no controlling terminal: console messages go to stderr
        std::vector<char*> argv{exe.data()};
        std::vector<std::string> copies(args);
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (timeout_seconds > 0) alarm(timeout_seconds);  // kept across execv
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);

    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = ReadFile(io_dir + "/.stdout");
    r.err = ReadFile(io_dir + "/.stderr");
    return r;
}

}  // namespace

RunResult RunProgramIn(const std::string& dir, const std::string& program,
                       const std::vector<std::string>& args, const std::string& input,
                       unsigned timeout_seconds) {
    return Run(dir, dir, BinPath(program), args, input, timeout_seconds);
}

RunResult RunCommandIn(const std::string& dir, const std::string& exe, const std::vector<std::string>& args,
                       unsigned timeout_seconds) {
    std::string io_dir = MakeTempDir();
    RunResult r = Run(dir, io_dir, exe, args, "", timeout_seconds);
    RemoveTree(io_dir);
    return r;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& files, const std::string& input,
                     std::string* keep_dir) {
    std::string dir = MakeTempDir();
    for (const auto& [name, data] : files) WriteFile(dir + "/" + name, data);
    RunResult r = RunProgramIn(dir, program, args, input);
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.') r.files[name] = ReadFile(entry.path().string());
    }
    if (keep_dir) *keep_dir = dir;
    else RemoveTree(dir);
    return r;
}
