// What stat says of a file's identity and its last change: programs that
// follow a map another program may write (the editor while it waits, the
// server) compare stamps to notice a change without reading the file.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>

namespace vexmoor {

struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    // Every write moves the modification time; the change time is compared
    // too, for a writer that puts the old modification time back.
    timespec mtime{}, ctime{};
};

bool operator==(const FileStamp& a, const FileStamp& b);
inline bool operator!=(const FileStamp& a, const FileStamp& b) { return !(a == b); }

FileStamp StampOf(const struct stat& s);

// The stamp of the file `name` is now; `exists` false when stat fails.
FileStamp StampOf(const std::string& name);

}  // namespace vexmoor
