/*
 * Takes whole-file advisory locks on databases, flushes files and folders to disk, and keeps a
 * small side file beside a database that holds the command of a merge. The side file is written
 * and flushed, then its folder is flushed so that its name lasts too; removing it flushes the
 * folder again. While it exists, the reporting functions read it back and describe the merge as
 * unfinished. System-call failures travel through errno, so it is saved before any cleanup call
 * that could change it.
 */
#include "mapshare.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fileio.h"

namespace vexmoor {

namespace {

constexpr char RECORD_SUFFIX[] = ".merging";
constexpr size_t RECORD_MAX = 64 << 10;  // far more than any command line

struct flock WholeFile(MapLock kind) {
    struct flock fl {};
    fl.l_type = kind == MapLock::shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // to the end, however the file grows
    fl.l_pid = 0;  // required for open file description locks
    return fl;
}

bool Busy(int err) { return err == EAGAIN || err == EACCES; }

std::string InUse(const std::string& name) { return "'" + name + "' is in use by another program"; }

// Monotonic, so setting the system clock neither cuts a lock wait short nor stretches it. 3 s and
// 250000000 ns give 3250.
int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A word a shell reads as it is.
bool PlainWord(const char* w) {
    // An empty argument has to be quoted, or it would vanish from the command line.
    if (!*w) return false;
    for (const char* p = w; *p; p++)
        if (!std::strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,/:@%", *p))
            return false;
    return true;
}

// The folder whose entry names the file: "maps/a" gives "maps", "/a" gives "/", and a bare "a"
// gives ".".
std::string Folder(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

// Fills closed descriptors among 0 to 2, so that a file opened later cannot land on one of them
// and receive what is printed to stdout or stderr. Going upwards matters: when fd is reached, the
// lower ones are normally open, so open returns fd itself.
void OpenStandardFiles() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the closed one.
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd) close(got);
    }
}

bool TryLockMap(int fd, MapLock kind) {
    struct flock fl = WholeFile(kind);
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool LockMapWaiting(int fd, MapLock kind, const std::string& name) {
    if (TryLockMap(fd, kind)) return true;
    if (!Busy(errno)) return false;
    std::string line = InUse(name) + ": waiting\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    struct flock fl = WholeFile(kind);
    // A signal handler's return interrupts the wait without granting the lock, so the request is
    // made again.
    while (fcntl(fd, F_OFD_SETLKW, &fl) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool LockMapWithin(int fd, MapLock kind, int timeout_ms, const std::string& name, std::string* error) {
    const int64_t until = NowMs() + timeout_ms;
    for (;;) {
        if (TryLockMap(fd, kind)) return true;
        if (!Busy(errno)) {
            *error = "Can't lock '" + name + "': " + std::strerror(errno);
            return false;
        }
        // Tested after a try, so a timeout of 0 still makes one attempt and then returns without
        // sleeping.
        if (NowMs() >= until) {
            *error = InUse(name);
            return false;
        }
        timespec pause{0, 20 * 1000000};
        nanosleep(&pause, nullptr);
    }
}

bool FlushFile(int fd) {
    while (fsync(fd) != 0) {
        if (errno == EINTR) continue;
        int err = errno;
        struct stat st;
        // Pipes, terminals and devices have nothing of ours to flush.
        if (err == EINVAL && fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) return true;
        errno = err;
        return false;
    }
    return true;
}

// Syncing a file does not by itself make its directory entry durable; a created or removed name
// needs its folder synced as well.
bool FlushFolderOf(const std::string& path) {
    int fd = open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = FlushFile(fd);
    int err = errno;
    close(fd);
    errno = err;
    return ok;
}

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
            // A single quote cannot be escaped inside single quotes, so the quoting is closed, an
            // escaped quote added and the quoting reopened: it's becomes 'it'\''s'.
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
    // O_NOFOLLOW makes the open fail when the name is a symbolic link, so the truncation cannot
    // hit a file elsewhere.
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
    // O_NONBLOCK keeps a FIFO under this name from hanging the open; the regular-file test then
    // rejects it.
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
    // A record that is already gone counts as removed, so calling this twice is harmless.
    if (unlink(name.c_str()) != 0) return errno == ENOENT;
    return FlushFolderOf(name);
}

std::string UnfinishedMergeLine(const std::string& db) {
    std::string text;
    if (!ReadMergeRecord(db, &text)) return "";
    // The command is the second line; the first is the folder it ran in.
    size_t start = text.find('\n');
    // Without a line break the command comes out empty. For "/data\nmerge a b\n", start is 6 and
    // end is 15, which gives the 9 characters "merge a b".
    start = start == std::string::npos ? text.size() : start + 1;
    size_t end = text.find('\n', start);
    std::string command = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The record may come from anyone who can write the folder: no control
    // codes of it reach the terminal.
    for (char& c : command)
        if (uint8_t(c) < 0x20 || c == 0x7f) c = '?';
    return "'" + db + "' holds an unfinished merge (" + command + "): run it again to finish it";
}

void ReportUnfinishedMerge(const std::string& db) {
    std::string line = UnfinishedMergeLine(db);
    if (line.empty()) return;
    line += '\n';
    std::fputs(line.c_str(), stdout);
}

}  // namespace vexmoor
