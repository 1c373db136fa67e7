/*
 * Keeps a small file beside a map that names one run by its folder, arguments and files, so that
 * the same command can recognise later what it left there. RunIdentity builds that text.
 * FindOwnRecord hashes it to get the record's name and fills an OwnRecord. WriteOwnRecord and
 * RemoveOwnRecord work from the paths in it, so the find has to come first.
 */
#include "mergerecord.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio.h"
#include "sidefiles.h"

namespace vexmoor {

namespace {

constexpr char WRITTEN_NO[] = "written: no\n";
constexpr char WRITTEN_YES[] = "written: yes\n";

// A word a shell reads as it is.
bool PlainWord(const char* w) {
    if (!*w) return false;
    for (const char* p = w; *p; p++)
        if (!std::strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,/:@%", *p)) return false;
    return true;
}

std::string WorkingFolder() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? cwd : ".";
}

// FNV-1a in 64 bits. FindOwnRecord names the record by this value, so a change here would keep a
// run from finding records already on the disk.
uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

// "./mergeblk a b" and "mergeblk a b" both give " a b"; a command of one word gives an empty
// string.
std::string AfterFirstWord(const std::string& command) {
    size_t space = command.find(' ');
    return space == std::string::npos ? "" : command.substr(space);
}

// A new file of `text`: whatever stood under the name (a stopped run's
// leftover, or a FIFO someone put there) is removed first, never opened.
bool WriteText(const std::string& path, const std::string& text, int* err) {
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    bool ok = fd >= 0 && WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size()) && FlushFile(fd);
    *err = errno;
    // A failed close counts too, but only when nothing failed before it, so that the first error
    // is the one reported.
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
            // A single quote can't stand inside single quotes, so they are closed, an escaped
            // quote added, and reopened: it's becomes 'it'\''s'.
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

bool FindOwnRecord(const std::string& db, const std::string& identity, OwnRecord& r, std::string* error) {
    r = OwnRecord{};
    r.identity = identity;
    MapPlace place;
    if (!LocateMap(db, &place, error)) return false;
    r.path = MergeRecordName(place, Fnv1a(identity));
    std::string text, unread;
    // The name rests on a hash alone, so the text must also begin with the whole identity; this
    // tells apart two commands that share a hash.
    if (ReadSideFile(r.path, MERGE_RECORD_MAX, &text, &unread) && text.rfind(identity, 0) == 0) {
        r.found = true;
        // Any ending but the exact "written: no" line, a cut-off one included, counts as written.
        r.written = text.substr(identity.size()) != WRITTEN_NO;
    }
    // An older record of this command: the same folder and the same words
    // after the program's name. It says nothing of what was written.
    for (const std::string& older : {OlderMergeRecordName(db), OlderMergeRecordName(place.real)}) {
        if (!ReadSideFile(older, MERGE_RECORD_MAX, &text, &unread) || RecordLine(text, 0) != RecordLine(identity, 0) ||
            AfterFirstWord(RecordLine(text, 1)) != AfterFirstWord(RecordLine(identity, 1)) ||
            RecordLine(text, 1).empty())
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
    // WriteText has flushed the text by now, so the record's name is given only to a whole one.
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
        // A file already gone counts as removed. A failure doesn't end the loop, so the other
        // record is still tried.
        if (unlink(path->c_str()) != 0 && errno != ENOENT) gone = false;
        else if (!FlushFolderOf(*path)) gone = false;
    }
    return gone;
}

}  // namespace vexmoor
