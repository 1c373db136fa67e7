#include "outputfile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio.h"

namespace vexmoor {

namespace {

constexpr size_t TEMP_BASE_MAX = 200;  // of the name within the temporary one, below NAME_MAX

// The name written to: a symbolic link's target (still to be made when the
// link dangles), else the path itself.
std::string WrittenPath(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return path;
    std::string link(buf, size_t(n));
    return link[0] == '/' ? link : FolderOf(path) + "/" + link;
}

// Gives the new file the older one's owner and group as far as the writer
// may: root gives both, another user a group it belongs to. Whether both
// are the older file's.
bool KeepOwner(int fd, const struct stat& older) {
    if (fchown(fd, older.st_uid, older.st_gid) == 0) return true;
    return fchown(fd, uid_t(-1), older.st_gid) == 0 && older.st_uid == geteuid();
}

// The temporary name beside `path`, with its last six letters drawn at
// random when `random` (else left as mkstemp's XXXXXX).
std::string TemporaryName(const std::string& path, bool random) {
    std::string name = FolderOf(path) + "/." + BaseOf(path).substr(0, TEMP_BASE_MAX) + "-XXXXXX";
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (!random) return name;
    uint8_t bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) < 0) {}  // never short for six bytes; a name taken is drawn again
    for (size_t k = 0; k < 6; k++) name[name.size() - 6 + k] = LETTERS[bytes[k] % (sizeof LETTERS - 1)];
    return name;
}

// A file of no name in `folder`, or -1 with errno: EOPNOTSUPP (or EISDIR
// from a kernel that knows no O_TMPFILE) where the file system cannot make
// one, and where /proc, through which it is named, is missing.
int OpenUnnamed(const std::string& folder) {
    if (access("/proc/self/fd", X_OK) != 0) return errno = EOPNOTSUPP, -1;
    return open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

}  // namespace

bool OutputFile::Begin(const std::string& path, std::string* error) {
    Abandon();
    shown_ = path;
    path_ = WrittenPath(path);
    struct stat st;
    const bool exists = stat(path_.c_str(), &st) == 0;
    int err = 0;
    if (exists && S_ISDIR(st.st_mode)) {
        err = EISDIR;
    } else if (exists && S_ISREG(st.st_mode) && access(path_.c_str(), W_OK) != 0) {
        err = errno;  // a file its owner keeps from writes stays so
    } else if (exists && !S_ISREG(st.st_mode)) {
        fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        err = errno;
    } else {
        fd_ = OpenUnnamed(FolderOf(path_));
        unnamed_ = fd_ >= 0;
        if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            temp_ = TemporaryName(path_, false);
            fd_ = mkostemp(temp_.data(), O_CLOEXEC);
            if (fd_ < 0) temp_.clear();
        }
        err = errno;
        if (fd_ >= 0 && exists) {
            KeepOwner(fd_, st);  // first: a new owner would clear the set-ID bits of the mode
            fchmod(fd_, st.st_mode & 07777);
        } else if (fd_ >= 0) {
            // The permissions of a file made by open(..., 0666), not mkstemp's 0600.
            mode_t mask = umask(0);
            umask(mask);
            fchmod(fd_, 0666 & ~mask);
        }
    }
    if (fd_ >= 0) return true;
    *error = Reason("Can't write", shown_, err);
    errno = err;
    return false;
}

FILE* OutputFile::Stream() {
    if (!stream_ && fd_ >= 0) {
        int copy = dup(fd_);
        stream_ = copy >= 0 ? fdopen(copy, "wb") : nullptr;
        if (!stream_ && copy >= 0) close(copy);
    }
    return stream_;
}

bool OutputFile::Finish(std::string* error) { return Complete(true, error); }

bool OutputFile::FinishNew(std::string* error) { return Complete(false, error); }

bool OutputFile::Complete(bool replace, std::string* error) {
    bool ok = fd_ >= 0;
    int err = ok ? 0 : EBADF;
    const bool through = Through();
    if (stream_) {
        if ((std::fflush(stream_) != 0 || std::ferror(stream_)) && ok) ok = false, err = errno ? errno : EIO;
        if (std::fclose(stream_) != 0 && ok) ok = false, err = errno;
        stream_ = nullptr;
    }
    if (ok && !FlushFile(fd_)) ok = false, err = errno;
    if (ok && unnamed_ && !NameUnnamed(replace)) ok = false, err = errno;
    if (fd_ >= 0 && close(fd_) != 0 && ok) ok = false, err = errno;
    fd_ = -1;
    unnamed_ = false;
    if (ok && !temp_.empty()) {
        const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
        if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), flags) != 0) ok = false, err = errno;
        else temp_.clear();
    }
    if (ok && !through && !FlushFolderOf(path_)) ok = false, err = errno;
    if (ok) return true;
    *error =
        err == EEXIST ? "Can't create '" + shown_ + "': the file already exists" : Reason("Can't write", shown_, err);
    Abandon();
    errno = err;
    return false;
}

// The file of no name gets its name: the output's own when nothing may be
// replaced (the link fails where a file has it), else a temporary name
// beside it (temp_), to be renamed over the older file. False with errno.
bool OutputFile::NameUnnamed(bool replace) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (!replace) return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    for (int tries = 0; tries < 100; tries++) {
        std::string name = TemporaryName(path_, true);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void OutputFile::Abandon() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    unnamed_ = false;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace vexmoor
