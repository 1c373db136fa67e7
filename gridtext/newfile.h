// An output that appears whole or not at all: written under a temporary name
// beside it (beside a link's target) and renamed into place once it is on
// the disk.
#pragma once

#include <string>

namespace vexmoor {

class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() { Abandon(); }

    // Creates the temporary file beside `path`; false with a one-line reason.
    bool Begin(const std::string& path, std::string* error);

    // The open temporary file, to write into.
    int fd() const { return fd_; }

    // Flushes and closes the file, renames it to the path (over an older
    // file there only when `replace`) and flushes the folder. False with a
    // one-line reason; the temporary file is removed then.
    bool Finish(bool replace, std::string* error);

    // Removes the temporary file, if there is one.
    void Abandon();

private:
    std::string path_, temp_;
    int fd_ = -1;
};

}  // namespace vexmoor
