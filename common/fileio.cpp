/*
 * Moves whole buffers through file descriptors, repeating each system call until the length is
 * done, an error comes or the input ends. The write loops answer yes or no; the read loops return
 * a byte count that the caller compares with what it asked for, as ReadSmallFile does. Causes of
 * failure travel in errno, so it is saved before a close that might change it and put back
 * afterwards.
 */
#include "fileio.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexmoor {

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // The only slash of "/map" is at 0, and cutting there would leave an empty name instead of the
    // root.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Canonical(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

bool WriteAt(int fd, const uint8_t* buf, size_t len, off_t offset) {
    while (len > 0) {
        ssize_t n = pwrite(fd, buf, len, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied here; trying again could
            // loop for ever.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        buf += n;
        len -= size_t(n);
        offset += n;
    }
    return true;
}

size_t ReadAt(int fd, uint8_t* buf, size_t len, off_t offset) {
    size_t got = 0;
    while (got < len) {
        ssize_t n = pread(fd, buf + got, len - got, offset + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        // End of file and an error both stop here, and an end of file leaves errno untouched, so a
        // caller that must tell them apart clears errno first.
        if (n <= 0) break;
        got += size_t(n);
    }
    return got;
}

bool WriteAll(int fd, const uint8_t* buf, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, buf, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        buf += n;
        len -= size_t(n);
    }
    return true;
}

size_t ReadAll(int fd, uint8_t* buf, size_t len) {
    size_t got = 0;
    while (got < len) {
        ssize_t n = read(fd, buf + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    return got;
}

bool SameFileByName(const char* a, const char* b) {
    struct stat sa, sb;
    // Inode numbers are unique only within one device, so both numbers must agree.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t sum) { return libdeflate_crc32(sum, p, n); }

std::string Reason(const char* what, const std::string& name, int err) {
    return std::string(what) + " '" + name + "': " + std::strerror(err);
}

bool ReadSmallFile(const std::string& path, size_t most, std::string* text, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    // The type is checked on the open descriptor, not on the name, so the file tested is the file
    // read.
    int err = fd < 0 ? errno : fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (!err && uint64_t(st.st_size) > most) err = EFBIG;
    if (!err) {
        text->resize(size_t(st.st_size));
        // A file that shrank after fstat ends early without an error; with errno cleared that
        // shows as EIO and not as some older failure.
        errno = 0;
        if (ReadAll(fd, reinterpret_cast<uint8_t*>(text->data()), text->size()) != text->size())
            err = errno ? errno : EIO;
    }
    if (fd >= 0) close(fd);
    if (!err) return true;
    text->clear();
    *error = Reason("Can't read", path, err);
    // close and the building of the message may have changed errno.
    errno = err;
    return false;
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

bool FlushFolderOf(const std::string& path) {
    int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = FlushFile(fd);
    int err = errno;
    close(fd);
    errno = err;
    return ok;
}

}  // namespace vexmoor
