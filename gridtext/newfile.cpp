/*
 * Builds a file under a temporary name and renames it into place once flushed, so that a reader of
 * the path never sees it half written. Begin makes the temporary, the caller writes through its
 * descriptor, and Finish or Abandon ends it. A non-empty temp_ marks a temporary still to be
 * unlinked.
 */
#include "newfile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio.h"

namespace vexmoor {

namespace {

// The name written to: a link's target, so that the link stays a link.
std::string Target(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool NewFile::Begin(const std::string& path, std::string* error) {
    Abandon();
    path_ = Target(path);
    // The same folder as the target, since a rename can't cross file systems.
    temp_ = FolderOf(path_) + "/.mergegrid-XXXXXX";
    fd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        *error = Reason("Can't write", path, errno);
        temp_.clear();
        return false;
    }
    // The permissions of a file made by open(..., 0666), not mkstemp's 0600.
    mode_t mask = umask(0);
    // umask is read only by setting it, so the old value goes back at once; 022 gives mode 0644.
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return true;
}

bool NewFile::Finish(bool replace, std::string* error) {
    bool ok = FlushFile(fd_);
    // Kept before close can overwrite errno; the first failure is the one reported.
    int err = errno;
    if (close(fd_) != 0 && ok) ok = false, err = errno;
    fd_ = -1;
    if (ok) {
        const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
        ok = renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), flags) == 0;
        err = errno;
    }
    if (!ok) {
        *error = err == EEXIST ? "Can't create '" + path_ + "': the file already exists"
                               : Reason("Can't write", path_, err);
        Abandon();
        return false;
    }
    // The temporary name is gone now; a failure below leaves the new file in place.
    temp_.clear();
    if (!FlushFolderOf(path_)) {
        *error = Reason("Can't flush the folder of", path_, errno);
        return false;
    }
    return true;
}

void NewFile::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace vexmoor
