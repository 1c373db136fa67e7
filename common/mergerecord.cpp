#include "mergerecord.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli.h"
#include "fileio.h"

namespace vexmoor {

namespace {

constexpr char RECORD_SUFFIX[] = ".merging";
constexpr size_t RECORD_MAX = 64 << 10;  // far more than any command line

// A word a shell reads as it is.
bool PlainWord(const char* w) {
    if (!*w) return false;
    for (const char* p = w; *p; p++)
        if (!std::strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,/:@%", *p))
            return false;
    return true;
}

}  // namespace

std::string MergeRecordName(const std::string& db) { return db + RECORD_SUFFIX; }

std::string CommandLineText(int argc, char** argv) {
    std::string text;
    for (int k = 0; k < argc; k++) {
        if (k > 0) text += ' ';
        if (PlainWord(argv[k])) {
            text += argv[k];
            continue;
        }
        text += '\'';
        for (const char* p = argv[k]; *p; p++) {
            if (*p == '\'') text += "'\\''";
            else text += *p;
        }
        text += '\'';
    }
    return text;
}

std::string MergeRecordText(const std::string& command) {
    char cwd[PATH_MAX];
    std::string dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    return dir + "\n" + command + "\n";
}

bool WriteMergeRecord(const std::string& db, const std::string& command, std::string* error) {
    const std::string name = MergeRecordName(db);
    const std::string text = MergeRecordText(command);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    bool ok = fd >= 0 && WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size()) &&
              FlushFile(fd);
    int err = errno;
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && !FlushFolderOf(name)) {
        ok = false;
        err = errno;
    }
    if (!ok) *error = "Can't write '" + name + "': " + std::strerror(err);
    return ok;
}

bool ReadMergeRecord(const std::string& db, std::string* text) {
    int fd = open(MergeRecordName(db).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        std::string buf(RECORD_MAX, '\0');
        buf.resize(ReadAll(fd, reinterpret_cast<uint8_t*>(buf.data()), buf.size()));
        *text = buf;
    }
    close(fd);
    return ok;
}

bool RemoveMergeRecord(const std::string& db) {
    const std::string name = MergeRecordName(db);
    if (unlink(name.c_str()) != 0) return errno == ENOENT;
    return FlushFolderOf(name);
}

std::string UnfinishedMergeLine(const std::string& db) {
    std::string text;
    if (!ReadMergeRecord(db, &text)) return "";
    // The command is the second line; the first is the folder it ran in.
    size_t start = text.find('\n');
    start = start == std::string::npos ? text.size() : start + 1;
    size_t end = text.find('\n', start);
    std::string command = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The record may come from anyone who can write the folder: no control
    // codes of it reach the terminal.
    return "'" + db + "' holds an unfinished merge (" + SafeLine(command) + "): run it again to finish it";
}

void ReportUnfinishedMerge(const std::string& db, FILE* out) {
    const std::string line = UnfinishedMergeLine(db);
    if (!line.empty()) std::fprintf(out, "%s\n", line.c_str());
}

}  // namespace vexmoor
