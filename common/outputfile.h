// Every file a program writes by name, whole or untouched. A regular file
// (or a new name) is written as a file of no name in its folder (beside a
// symbolic link's target, so that the link stays a link), named beside it
// and renamed over it only once it is whole and on the disk: a full disk or
// a stop leaves the older file as it was, and no file of its own behind.
// Where the folder's file system cannot make a file of no name, it is
// written under the temporary name ".NAME-XXXXXX" from the start. A
// character device, a FIFO or a socket is written through, never replaced;
// a directory, and a file that may not be written to, are refused.
// Replacing a file gives the new one the older one's permissions, and its
// owner and group as far as the writer may set them (root sets both,
// another user a group it belongs to); a file with other hard links is
// split from them, which keep the older contents.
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
    // (over an older file there) and flushes the folder. False with a
    // one-line reason and errno set; the temporary file is removed then.
    bool Finish(std::string* error);

    // The same for a file that must be new: one that appeared under the name
    // meanwhile is never replaced ("Can't create 'PATH': the file already
    // exists").
    bool FinishNew(std::string* error);

    // Drops the output: the temporary file is removed, the older file kept.
    void Abandon();

private:
    bool Complete(bool replace, std::string* error);
    bool NameUnnamed(bool replace);

    std::string shown_, path_, temp_;
    bool unnamed_ = false;  // the file has no name yet (O_TMPFILE)
    int fd_ = -1;
    FILE* stream_ = nullptr;
};

}  // namespace vexmoor
