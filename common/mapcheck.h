// Whether a database file can be trusted before anything is read from it or
// written into it: a regular file whose length is exactly that of a map of
// its header's sizes, both at least 1. Programs that stream or change a
// database open it here, so that a damaged file, a directory, a device or a
// FIFO (which would block the open) gets one line instead of a wrong result.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fileio.h"
#include "mapshare.h"
#include "square.h"

namespace vexmoor {

// What is wrong with a file of `st` whose first bytes are `header` (`got` of
// them were read): empty when nothing is. The text names the file and has no
// line break.
inline std::string MapFileProblem(const std::string& name, const struct stat& st, const uint8_t* header,
                                  size_t got) {
    const std::string db = "Database '" + name + "' ";
    if (S_ISDIR(st.st_mode)) return db + "is a directory, not a map file";
    if (!S_ISREG(st.st_mode)) return db + "is not a regular file";
    if (got < size_t(HEADER_BYTES)) return db + "is damaged: no map header";
    MapHeader h = DecodeHeader(header);
    std::string sizes = std::to_string(h.XX) + " x " + std::to_string(h.YY) + " squares";
    if (h.XX < 1 || h.YY < 1) return db + "is damaged: its header gives " + sizes;
    int64_t want = MapFileSize(h.YY, h.XX);
    if (want != int64_t(st.st_size))
        return db + "is damaged: its header gives " + sizes + " (" + std::to_string(want) +
               " bytes), the file has " + std::to_string(st.st_size) + " bytes";
    return "";
}

struct OpenedMap {
    int fd = -1;
    MapHeader h{};
    std::string problem;  // set when the file opened but cannot be trusted
};

// Opens `name` with the open(2) access `flags` (O_RDONLY or O_RDWR) without
// waiting on a FIFO, and reads the header. True with m.fd open when the file
// can be trusted. False with m.fd -1 otherwise: m.problem empty when the file
// cannot be opened at all (errno set), else the reason.
// With `lock`, a regular file is locked before its checks (so they see it as
// the program that held it left it) and stays locked while m.fd is open; a
// lock that cannot be had is a problem naming the file.
inline bool OpenMap(const std::string& name, int flags, OpenedMap& m, const MapLocking* lock = nullptr) {
    m = OpenedMap{};
    int fd = open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EISDIR) m.problem = "Database '" + name + "' is a directory, not a map file";
        return false;
    }
    struct stat st;
    uint8_t header[HEADER_BYTES];
    size_t got = 0;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return false;
    }
    if (S_ISREG(st.st_mode) && lock) {
        bool locked = lock->timeout_ms < 0 ? LockMapWaiting(fd, lock->kind, name)
                                           : LockMapWithin(fd, lock->kind, lock->timeout_ms, name, &m.problem);
        if (locked && fstat(fd, &st) != 0) locked = false;
        if (!locked) {
            if (m.problem.empty()) m.problem = "Can't lock '" + name + "': " + std::strerror(errno);
            close(fd);
            return false;
        }
    }
    if (S_ISREG(st.st_mode)) got = ReadAt(fd, header, sizeof header, 0);
    m.problem = MapFileProblem(name, st, header, got);
    if (!m.problem.empty()) {
        close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m.fd = fd;
    m.h = DecodeHeader(header);
    return true;
}

// OpenMap's checks again on a file already open, after it has been locked
// (a program that locks several files in a fixed order opens them first):
// empty with `h` set when the file can be trusted, else the reason.
inline std::string RecheckMap(int fd, const std::string& name, MapHeader& h) {
    struct stat st;
    uint8_t header[HEADER_BYTES];
    if (fstat(fd, &st) != 0) return "Can't read '" + name + "': " + std::strerror(errno);
    size_t got = S_ISREG(st.st_mode) ? ReadAt(fd, header, sizeof header, 0) : 0;
    std::string problem = MapFileProblem(name, st, header, got);
    if (problem.empty()) h = DecodeHeader(header);
    return problem;
}

}  // namespace vexmoor
