/*
 * Builds stamps from stat results and compares them field by field, the times to the nanosecond.
 */
#include "filestamp.h"

namespace vexmoor {

namespace {
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
}  // namespace

bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && a.dev == b.dev && a.ino == b.ino && a.size == b.size && SameTime(a.mtime, b.mtime) &&
           SameTime(a.ctime, b.ctime);
}

FileStamp StampOf(const struct stat& s) {
    FileStamp t;
    t.exists = true;
    t.dev = s.st_dev;
    t.ino = s.st_ino;
    t.size = s.st_size;
    t.mtime = s.st_mtim;
    t.ctime = s.st_ctim;
    return t;
}

FileStamp StampOf(const std::string& name) {
    struct stat s;
    // A failed stat gives the default stamp, so a file still missing compares equal and one that
    // appears or vanishes compares unequal.
    return stat(name.c_str(), &s) == 0 ? StampOf(s) : FileStamp{};
}

}  // namespace vexmoor
