#include "mergerecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "cli.h"
#include "fileio.h"

namespace vexmoor {

namespace {

constexpr char SUFFIX[] = ".merging";
constexpr size_t SUFFIX_LEN = sizeof SUFFIX - 1;
constexpr size_t RECORD_MAX = 64 << 10;  // far more than any command line
constexpr size_t BASE_MAX = 150;         // of the map's name within a record's, below NAME_MAX
constexpr char WRITTEN_NO[] = "written: no\n";
constexpr char WRITTEN_YES[] = "written: yes\n";

// A word a shell reads as it is.
bool PlainWord(const char* w) {
    if (!*w) return false;
    for (const char* p = w; *p; p++)
        if (!std::strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,/:@%", *p)) return false;
    return true;
}

std::string Canonical(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string WorkingFolder() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? cwd : ".";
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

std::string Line(const std::string& text, int number) {
    size_t start = 0;
    for (int k = 0; k < number && start != std::string::npos; k++) {
        start = text.find('\n', start);
        if (start != std::string::npos) start++;
    }
    if (start == std::string::npos || start >= text.size()) return "";
    size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string AfterFirstWord(const std::string& command) {
    size_t space = command.find(' ');
    return space == std::string::npos ? "" : command.substr(space);
}

// The map's real path and its device and inode; false when it has none.
bool Locate(const std::string& db, std::string* real, struct stat* st) {
    char buf[PATH_MAX];
    if (!realpath(db.c_str(), buf) || stat(buf, st) != 0) return false;
    *real = buf;
    return true;
}

std::string IdOf(const struct stat& st) {
    return std::to_string(uintmax_t(st.st_dev)) + "-" + std::to_string(uintmax_t(st.st_ino)) + "-";
}

// The record names of every run on the file of `st` in `folder`.
void RecordsIn(const std::string& folder, const struct stat& st, std::vector<std::string>& found) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const std::string id = IdOf(st);
    const auto first = found.size();
    while (const dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() <= SUFFIX_LEN || name.compare(name.size() - SUFFIX_LEN, SUFFIX_LEN, SUFFIX) != 0) continue;
        name.resize(name.size() - SUFFIX_LEN);
        size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        std::string tag = name.substr(dot + 1);
        if (tag.size() == id.size() + 16 && tag.compare(0, id.size(), id) == 0)
            found.push_back(folder + "/" + e->d_name);
    }
    closedir(dir);
    std::sort(found.begin() + first, found.end());  // the same order every time
}

// "DB.merging" beside the name, as older versions wrote it.
std::string OlderName(const std::string& db) { return Canonical(FolderOf(db)) + "/" + BaseOf(db) + SUFFIX; }

// Every record that may belong to the map: this version's beside its real
// path, and an older one beside the name or the real path.
std::vector<std::string> RecordsOf(const std::string& db) {
    std::vector<std::string> found;
    std::string real;
    struct stat st;
    bool located = Locate(db, &real, &st);
    if (located) RecordsIn(FolderOf(real), st, found);
    std::vector<std::string> older{OlderName(db)};
    if (located && OlderName(real) != older[0]) older.push_back(OlderName(real));
    for (const std::string& name : older) {
        struct stat ls;
        if (lstat(name.c_str(), &ls) == 0) found.push_back(name);
    }
    return found;
}

enum class Read { text, gone, not_regular, unreadable };

// A record's text, never waiting on a FIFO nor following a link.
Read ReadRecord(const std::string& path, std::string* text, int* err) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *err = errno;
        if (*err == ENOENT) return Read::gone;
        struct stat ls;
        if (*err == ELOOP || (lstat(path.c_str(), &ls) == 0 && !S_ISREG(ls.st_mode))) return Read::not_regular;
        return Read::unreadable;
    }
    struct stat st;
    Read result = Read::text;
    if (fstat(fd, &st) != 0) result = Read::unreadable, *err = errno;
    else if (!S_ISREG(st.st_mode)) result = Read::not_regular;
    else {
        std::string buf(RECORD_MAX, '\0');
        errno = 0;
        size_t got = ReadAll(fd, reinterpret_cast<uint8_t*>(buf.data()), buf.size());
        if (errno != 0 && got == 0) result = Read::unreadable, *err = errno;
        buf.resize(got);
        *text = buf;
    }
    close(fd);
    return result;
}

std::string LineFor(const std::string& db, const std::string& path) {
    std::string text;
    int err = 0;
    const std::string head = "'" + SafeLine(db) + "' holds an unfinished ";
    const std::string of = ": its record '" + SafeLine(path) + "' ";
    switch (ReadRecord(path, &text, &err)) {
    case Read::gone: return "";
    case Read::not_regular: return head + "merge" + of + "is not a regular file";
    case Read::unreadable: return head + "merge" + of + "cannot be read (" + std::strerror(err) + ")";
    case Read::text: break;
    }
    // The command is the second line; the first is the folder it ran in.
    const std::string command = Line(text, 1);
    if (text.empty()) return head + "merge" + of + "is empty";
    if (command.empty()) return head + "merge" + of + "names no command";
    if (command.rfind("orvane ", 0) == 0)
        return head + "block operation (" + SafeLine(command) + "): undo it in orvane or do it again to finish it";
    const char* what = command.rfind("loadgrid ", 0) == 0 ? "load" : "merge";
    return head + what + " (" + SafeLine(command) + "): run it again to finish it";
}

// A new file of `text`: whatever stood under the name (a stopped run's
// leftover, or a FIFO someone put there) is removed first, never opened.
bool WriteText(const std::string& path, const std::string& text, int* err) {
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    bool ok = fd >= 0 && WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size()) && FlushFile(fd);
    *err = errno;
    if (fd >= 0 && close(fd) != 0 && ok) ok = false, *err = errno;
    return ok;
}

}  // namespace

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

std::string RunIdentity(const char* program, int argc, char** argv, const std::vector<std::string>& files) {
    std::string text = WorkingFolder() + "\n" + program;
    if (argc > 1) text += " " + CommandLineText(argc - 1, argv + 1);
    text += "\n";
    for (const std::string& f : files) text += Canonical(f) + "\n";
    return text;
}

std::vector<std::string> UnfinishedMergeLines(const std::string& db) {
    std::vector<std::string> lines;
    for (const std::string& path : RecordsOf(db)) {
        std::string line = LineFor(db, path);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::string UnfinishedMergeLine(const std::string& db) {
    std::vector<std::string> lines = UnfinishedMergeLines(db);
    return lines.empty() ? "" : lines[0];
}

void ReportUnfinishedMerge(const std::string& db, FILE* out) {
    for (const std::string& line : UnfinishedMergeLines(db)) std::fprintf(out, "%s\n", line.c_str());
}

bool FindOwnRecord(const std::string& db, const std::string& identity, OwnRecord& r, std::string* error) {
    r = OwnRecord{};
    r.identity = identity;
    std::string real;
    struct stat st;
    if (!Locate(db, &real, &st)) {
        *error = Reason("Can't find the folder of", db, errno);
        return false;
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, Fnv1a(identity));
    r.path = FolderOf(real) + "/" + BaseOf(real).substr(0, BASE_MAX) + "." + IdOf(st) + hash + SUFFIX;
    std::string text;
    int err = 0;
    if (ReadRecord(r.path, &text, &err) == Read::text && text.rfind(identity, 0) == 0) {
        r.found = true;
        r.written = text.substr(identity.size()) != WRITTEN_NO;
    }
    // An older record of this command: the same folder and the same words
    // after the program's name. It says nothing of what was written.
    for (const std::string& older : {OlderName(db), OlderName(real)}) {
        if (ReadRecord(older, &text, &err) != Read::text || Line(text, 0) != Line(identity, 0) ||
            AfterFirstWord(Line(text, 1)) != AfterFirstWord(Line(identity, 1)) || Line(text, 1).empty())
            continue;
        r.older = older;
        r.found = r.written = true;
    }
    return true;
}

bool WriteOwnRecord(OwnRecord& r, bool written, std::string* error) {
    const std::string temp = r.path + ".new";  // not a record's name: a stopped write is never taken for one
    int err = 0;
    bool ok = WriteText(temp, r.identity + (written ? WRITTEN_YES : WRITTEN_NO), &err);
    if (ok && rename(temp.c_str(), r.path.c_str()) != 0) ok = false, err = errno;
    if (ok && !FlushFolderOf(r.path)) ok = false, err = errno;
    if (!ok) {
        unlink(temp.c_str());
        *error = Reason("Can't write", r.path, err);
        return false;
    }
    r.found = true;
    r.written = written;
    return true;
}

bool RemoveOwnRecord(const OwnRecord& r) {
    bool gone = true;
    for (const std::string* path : {&r.path, &r.older}) {
        if (path->empty()) continue;
        if (unlink(path->c_str()) != 0 && errno != ENOENT) gone = false;
        else if (!FlushFolderOf(*path)) gone = false;
    }
    return gone;
}

}  // namespace vexmoor
