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

#include "fileio.h"
#include "mergerecord.h"
#include "outputfile.h"

extern char** environ;

namespace vexmoor {

namespace {

constexpr char DRIVER[] = "vexmoor";
constexpr size_t OUTPUT_MAX = 64 << 10;  // far more than git says to what is asked here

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
    std::string out, why;
    if (!Git({"rev-parse", "--is-inside-work-tree", "--show-prefix"}, &out, &why) || out.rfind("true\n", 0) != 0) {
        *error = "this folder is not in a git work tree" + (why.empty() ? "" : " (" + why + ")");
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

bool SetConfig(const std::string& key, const std::string& value, std::vector<std::string>* said, std::string* error) {
    std::string out;
    if (!Git({"config", "--local", key, value}, &out, error)) return false;
    said->push_back("Set " + key + " = " + value);
    return true;
}

// A program of the folder as the shell that git starts it with reads it.
std::string ShellWord(const std::string& path) {
    char* word = const_cast<char*>(path.c_str());
    return CommandLineText(1, &word);
}

// Adds `line` to .gitattributes unless it holds it; a new text is written
// whole.
bool AddAttributes(const std::string& line, std::vector<std::string>* said, std::string* error) {
    const std::string name = ".gitattributes";
    std::string text;
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat st;
        bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        text.resize(regular ? size_t(st.st_size) : 0);
        bool ok = regular && ReadAll(fd, reinterpret_cast<uint8_t*>(text.data()), text.size()) == text.size();
        int err = regular ? errno : EINVAL;
        close(fd);
        if (!ok) {
            *error = Reason("Can't read", name, err);
            return false;
        }
    } else if (errno != ENOENT) {
        *error = Reason("Can't read", name, errno);
        return false;
    }
    if (("\n" + text).find("\n" + line + "\n") != std::string::npos) {
        said->push_back(name + " has " + line);
        return true;
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += line + "\n";
    OutputFile out;
    if (!out.Begin(name, error)) return false;
    if (!WriteAll(out.fd(), reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        *error = Reason("Can't write", name, errno);
        return false;
    }
    if (!out.Finish(error)) return false;
    said->push_back("Added to " + name + ": " + line);
    return true;
}

}  // namespace

bool AttributesLine(const std::string& dbname, std::string* line, std::string* error) {
    std::string pattern = "/";
    bool inside = !dbname.empty() && dbname[0] != '/';
    for (size_t at = 0; inside && at <= dbname.size();) {
        size_t slash = std::min(dbname.find('/', at), dbname.size());
        inside = dbname.compare(at, slash - at, "..") != 0;
        at = slash + 1;
    }
    if (!inside) {
        *error = "the database '" + dbname + "' that setup.txt names does not lie in this folder";
        return false;
    }
    for (char c : dbname) {
        // Blanks, quotes and backslashes would need git's quoting of patterns.
        if (uint8_t(c) <= ' ' || c == '"' || c == '\\' || c == 0x7f) {
            *error = "the database name '" + dbname + "' cannot be named in .gitattributes";
            return false;
        }
        if (c == '*' || c == '?' || c == '[') pattern += '\\';
        pattern += c;
    }
    *line = pattern + " -text diff=" + DRIVER + " merge=" + DRIVER;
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
    const std::string dumpgrid = programs + "dumpgrid", mergegrid = programs + "mergegrid";
    if (access(dumpgrid.c_str(), X_OK) != 0) {
        *error = Reason("Can't find dumpgrid beside mergegrid", dumpgrid, errno);
        return false;
    }
    const std::string diff = std::string("diff.") + DRIVER, merge = std::string("merge.") + DRIVER;
    // %P, the map's path in the work tree, names the result in the messages
    // and places the conflicts beside the map, not beside git's temporary files.
    return SetConfig(diff + ".textconv", ShellWord(dumpgrid), said, error) &&
           SetConfig(merge + ".name", "Vexmoor map, square by square", said, error) &&
           SetConfig(merge + ".driver", ShellWord(mergegrid) + " --name %P %O %A %B", said, error) &&
           AddAttributes(line, said, error);
}

}  // namespace vexmoor
