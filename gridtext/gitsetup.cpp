#include "gitsetup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "conflictsfile.h"
#include "fileio.h"
#include "gitclone.h"
#include "mergerecord.h"
#include "outputfile.h"

extern char** environ;

namespace vexmoor {

namespace {

constexpr size_t OUTPUT_MAX = 64 << 10;  // far more than git says to what is asked here
constexpr size_t TEXT_MAX = 1 << 20;     // of .gitattributes, .gitignore or a hook read here
// The line that tells the pre-commit hook this setup installs from the
// repository's own.
constexpr char HOOK_MARK[] = "# The Vexmoor map suite's check (mergegrid --git-setup):";

// The first OUTPUT_MAX bytes of what a descriptor gives up to its end; the
// rest is read and dropped, so that a writer to a pipe never waits on it.
std::string Contents(int fd) {
    std::string text(OUTPUT_MAX, '\0');
    text.resize(ReadAll(fd, reinterpret_cast<uint8_t*>(text.data()), text.size()));
    uint8_t rest[4096];
    while (text.size() == OUTPUT_MAX && ReadAll(fd, rest, sizeof rest) > 0) {}
    return text;
}

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    for (char& c : line)
        if (uint8_t(c) < 0x20) c = ' ';
    return line;
}

// Runs git with `args` (no shell between), its standard output into *out.
// False with a one-line reason (git's own first line when it fails).
bool Git(const std::vector<std::string>& args, std::string* out, std::string* error) {
    std::vector<char*> argv{const_cast<char*>("git")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipe_fds[2];
    FILE* err = std::tmpfile();
    if (!err || pipe2(pipe_fds, O_CLOEXEC) != 0) {
        *error = std::string("Can't run git: ") + std::strerror(errno);
        if (err) std::fclose(err);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), STDERR_FILENO);
    pid_t pid;
    int spawned = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        std::fclose(err);
        *error = std::string("Can't run git: ") + std::strerror(spawned);
        return false;
    }
    *out = Contents(pipe_fds[0]);
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        std::rewind(err);
        std::string said = FirstLine(Contents(fileno(err)));
        *error = "git " + args[0] + (said.empty() ? " failed" : ": " + said);
    }
    std::fclose(err);
    return ok;
}

// The current folder is the top of a git work tree.
bool AtTopOfWorkTree(std::string* error) {
    std::string out, git_said;
    if (!Git({"rev-parse", "--is-inside-work-tree", "--show-prefix"}, &out, &git_said) || out.rfind("true\n", 0) != 0) {
        *error = "this folder is not in a git work tree" + (git_said.empty() ? "" : " (" + git_said + ")");
        return false;
    }
    if (out != "true\n\n") {
        *error =
            "run --git-setup in the top folder of the git work tree: git runs the drivers there, "
            "and they read setup.txt and the name tables from it";
        return false;
    }
    return true;
}

// Sets `key` to `value`; a driver's command (`runs`) is said by what it runs.
bool SetConfig(const std::string& key, const std::string& value, const std::string& runs,
               std::vector<std::string>* said, std::string* error) {
    std::string out;
    if (!Git({"config", "--local", key, value}, &out, error)) return false;
    said->push_back(runs.empty() ? "Set " + key + " = " + value : "Set " + key + " to run " + runs);
    return true;
}

// A program of the folder as the shell that git starts it with reads it.
std::string ShellWord(const std::string& path) {
    char* word = const_cast<char*>(path.c_str());
    return CommandLineText(1, &word);
}

// The text of `name`, empty when there is no such file.
bool ReadIfThere(const std::string& name, std::string* text, std::string* error) {
    return ReadSmallFile(name, TEXT_MAX, text, error) || errno == ENOENT;
}

// `text` as the whole of `name`, written whole with the permissions `mode`
// (else those of a new file or of the file it replaces).
bool WriteWholeText(const std::string& name, const std::string& text, mode_t mode, std::string* error) {
    OutputFile out;
    if (!out.Begin(name, error)) return false;
    if ((mode && fchmod(out.fd(), mode) != 0) ||
        !WriteAll(out.fd(), reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        *error = Reason("Can't write", name, errno);
        return false;
    }
    return out.Finish(error);
}

// `text` with `lines` after it, on lines of their own.
std::string Appended(std::string text, const std::string& lines) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text + lines;
}

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}

// Adds `line` to .gitattributes unless it holds it; a new text is written
// whole.
bool AddAttributes(const std::string& line, std::vector<std::string>* said, std::string* error) {
    const std::string name = ".gitattributes";
    std::string text;
    if (!ReadIfThere(name, &text, error)) return false;
    if (HasLine(text, line)) {
        said->push_back(name + " has " + line);
        return true;
    }
    if (!WriteWholeText(name, Appended(text, line + "\n"), 0, error)) return false;
    said->push_back("Added to " + name + ": " + line);
    return true;
}

// Adds to .gitignore the lines for what the programs write as they run
// that it lacks.
bool AddIgnoreLines(const std::string& dbname, std::vector<std::string>* said, std::string* error) {
    const std::string name = ".gitignore";
    std::string text, missing;
    if (!ReadIfThere(name, &text, error)) return false;
    int count = 0;
    for (const std::string& line : SideFileIgnoreLines(dbname))
        if (!HasLine(text, line)) missing += line + "\n", count++;
    if (count == 0) {
        said->push_back(name + " has the names of the files the programs write as they run");
        return true;
    }
    const std::string head = "# What the Vexmoor programs write beside the map as they run, never shared.\n";
    if (!WriteWholeText(name, Appended(text, (HasLine(text, head.substr(0, head.size() - 1)) ? "" : head) + missing), 0,
                        error))
        return false;
    said->push_back("Added to " + name + ": " + std::to_string(count) + " names of the files the programs write as " +
                    "they run");
    return true;
}

// The pre-commit hook that refuses a commit while the conflicts file of
// the map `dbname` remains.
std::string HookText(const std::string& dbname) {
    const std::string conflicts = ConflictsFileName(dbname);
    return std::string("#!/bin/sh\n") + HOOK_MARK +
           " a commit waits until the map's merge conflicts are resolved.\n"
           "f=" +
           ShellWord(conflicts) +
           "\n"
           "if [ -e \"$f\" ]; then\n"
           "    echo \"'$f' holds a merge's conflicts: keep one line of each pair, load the file with loadgrid "
           "and remove it (see mergegrid(1)), or after git merge --abort just remove it; then commit\" >&2\n"
           "    exit 1\n"
           "fi\n";
}

// Installs the hook unless the repository has a pre-commit hook of its own.
bool InstallHook(const std::string& dbname, std::vector<std::string>* said, std::string* error) {
    std::string path;
    if (!Git({"rev-parse", "--git-path", "hooks/pre-commit"}, &path, error)) return false;
    path = path.substr(0, path.find('\n'));
    const std::string conflicts = ConflictsFileName(dbname), want = HookText(dbname);
    std::string text;
    if (!ReadIfThere(path, &text, error)) return false;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && text.find(HOOK_MARK) == std::string::npos) {
        said->push_back(path + " is the repository's own pre-commit hook, left as it is: no check for '" + conflicts +
                        "' added");
        return true;
    }
    if (text == want) {
        said->push_back(path + " refuses a commit while '" + conflicts + "' remains");
        return true;
    }
    if (mkdir(FolderOf(path).c_str(), 0777) != 0 && errno != EEXIST) {
        *error = Reason("Can't make the folder", FolderOf(path), errno);
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    if (!WriteWholeText(path, want, 0777 & ~mask, error)) return false;
    said->push_back("Installed " + path + ": it refuses a commit while '" + conflicts + "' remains");
    return true;
}

// The first `name` on PATH, empty when there is none.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    for (std::string_view rest = path ? path : ""; !rest.empty();) {
        const size_t colon = std::min(rest.find(':'), rest.size());
        std::string folder(rest.substr(0, colon));
        rest.remove_prefix(std::min(colon + 1, rest.size()));
        const std::string file = (folder.empty() ? "." : folder) + "/" + name;
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
    }
    return "";
}

// The program `name` of the folder `programs` as the drivers run it: by its
// name when the one on PATH is this one, so that moving both keeps it found
// (an empty *path then); else by its path.
std::string ProgramWord(const std::string& programs, const std::string& name, std::string* path) {
    const std::string here = programs + name, found = OnPath(name);
    *path = !found.empty() && SameFileByName(found.c_str(), here.c_str()) ? "" : here;
    return path->empty() ? name : ShellWord(here);
}

// The command line of a driver that runs `word` (the program `name` at
// `path`, or on PATH) with `args`, and says what to do when that program is
// not there (a build moved, a package removed) rather than leave the user
// with the shell's "not found".
std::string DriverCommand(const std::string& word, const std::string& name, const std::string& path,
                          const std::string& args, const char* what) {
    const std::string missing = "No " + name + (path.empty() ? " on PATH" : " at " + path) + " for the " + what +
                                " of the map: run mergegrid --git-setup where the suite is now";
    return "command -v " + word + " >/dev/null || { printf '%s\\n' " + ShellWord(missing) + " >&2; exit 2; }; " + word +
           " " + args;
}

}  // namespace

bool AttributesLine(const std::string& dbname, std::string* line, std::string* error) {
    const std::string pattern = GitPathPattern(dbname);
    if (pattern.empty()) {
        *error = LiesInFolder(dbname)
                     ? "the database name '" + dbname + "' cannot be named in .gitattributes"
                     : "the database '" + dbname + "' that setup.txt names does not lie in this folder";
        return false;
    }
    *line = pattern + " -text diff=" + GIT_DRIVER + " merge=" + GIT_DRIVER;
    return true;
}

bool SetUpGit(const std::string& dbname, const std::string& programs, std::vector<std::string>* said,
              std::string* error) {
    std::string line;
    if (!AttributesLine(dbname, &line, error) || !AtTopOfWorkTree(error)) return false;
    if (programs.empty()) {
        *error = "Can't tell where the programs are (no /proc/self/exe)";
        return false;
    }
    const std::string dumpgrid = programs + "dumpgrid";
    if (access(dumpgrid.c_str(), X_OK) != 0) {
        *error = Reason("Can't find dumpgrid beside mergegrid", dumpgrid, errno);
        return false;
    }
    if (programs.find('%') != std::string::npos) {  // git reads %P and its kind in a driver's line
        *error = "the programs' folder '" + programs + "' holds a %, which a git merge driver cannot name";
        return false;
    }
    const std::string diff = std::string("diff.") + GIT_DRIVER, merge = std::string("merge.") + GIT_DRIVER;
    std::string dump_path, merge_path;
    const std::string dump = ProgramWord(programs, "dumpgrid", &dump_path);
    const std::string merger = ProgramWord(programs, "mergegrid", &merge_path);
    // %P, the map's path in the work tree, names the result in the messages
    // and places the conflicts beside the map, not beside git's temporary files.
    const std::string dump_args = "--textconv", merge_args = "--name %P %O %A %B";
    return SetConfig(diff + ".textconv", DriverCommand(dump, "dumpgrid", dump_path, dump_args, "diff"),
                     dump + " " + dump_args, said, error) &&
           SetConfig(merge + ".name", "Vexmoor map, square by square", "", said, error) &&
           SetConfig(merge + ".driver", DriverCommand(merger, "mergegrid", merge_path, merge_args, "merge"),
                     merger + " " + merge_args, said, error) &&
           AddAttributes(line, said, error) && AddIgnoreLines(dbname, said, error) && InstallHook(dbname, said, error);
}

}  // namespace vexmoor
