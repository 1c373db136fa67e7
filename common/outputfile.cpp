#include "outputfile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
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
        temp_ = FolderOf(path_) + "/." + BaseOf(path_).substr(0, TEMP_BASE_MAX) + "-XXXXXX";
        fd_ = mkostemp(temp_.data(), O_CLOEXEC);
        err = errno;
        if (fd_ < 0) {
            temp_.clear();
        } else if (exists) {
            KeepOwner(fd_, st);  // first: a new owner would clear the set-ID bits of the mode
            fchmod(fd_, st.st_mode & 07777);
        } else {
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
    if (stream_) {
        if ((std::fflush(stream_) != 0 || std::ferror(stream_)) && ok) ok = false, err = errno ? errno : EIO;
        if (std::fclose(stream_) != 0 && ok) ok = false, err = errno;
        stream_ = nullptr;
    }
    if (ok && !FlushFile(fd_)) ok = false, err = errno;
    if (fd_ >= 0 && close(fd_) != 0 && ok) ok = false, err = errno;
    fd_ = -1;
    if (ok && !temp_.empty()) {
        const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
        if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), flags) != 0) ok = false, err = errno;
        else temp_.clear();
        if (ok && !FlushFolderOf(path_)) ok = false, err = errno;
    }
    if (ok) return true;
    *error =
        err == EEXIST ? "Can't create '" + shown_ + "': the file already exists" : Reason("Can't write", shown_, err);
    Abandon();
    errno = err;
    return false;
}

void OutputFile::Abandon() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace vexmoor
