// Every file a program writes by name, whole or untouched. A regular file
// (or a new name) is written as a file of no name in its folder (beside a
// symbolic link's target, so that the link stays a link), named beside it
// and renamed over it only once it is whole and on the disk: a full disk or
// a stop leaves the older file as it was, and no file of its own behind.
// Where the folder's file system cannot make a file of no name, it is
// written under the temporary name ".NAME-XXXXXX" from the start. A character device, a FIFO or a socket is written
// through, never replaced; a directory, and a file that may not be written
// to, are refused. Replacing a file gives
// the new one the older one's permissions; other hard links of it keep the
// older contents.
#pragma once

#include <cstdio>
#include <string>

namespace vexmoor {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Abandon(); }

    // Opens the output for `path`; false with a one-line reason naming it
    // ("Can't write 'PATH': ...") and errno set.
    bool Begin(const std::string& path, std::string* error);

    // The open output, to write into.
    int fd() const { return fd_; }

    // The same as a stream (made once; Finish flushes and closes it).
    FILE* Stream();

    // Whether the output is written through (a device, a FIFO).
    bool Through() const { return temp_.empty() && !unnamed_; }

    // Flushes and closes the output and, for a file, renames it into place
    // (over an older file there only when `replace`; else "Can't create
    // 'PATH': the file already exists") and flushes the folder. False with a
    // one-line reason and errno set; the temporary file is removed then.
    bool Finish(std::string* error, bool replace = true);

    // Drops the output: the temporary file is removed, the older file kept.
    void Abandon();

private:
    bool NameUnnamed(bool replace);
    std::string shown_, path_, temp_;
    bool unnamed_ = false;  // the file has no name yet (O_TMPFILE)
    int fd_ = -1;
    FILE* stream_ = nullptr;
};

}  // namespace vexmoor
