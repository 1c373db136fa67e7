// Whole-buffer reads and writes on file descriptors, going on after short
// transfers and interruptions, and flushing them to the disk. Positioned forms for databases changed in
// place; sequential forms for streams that may not be seekable.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace vexmoor {

// Writes all of buf at offset. False on an error (errno set; a write that
// makes no progress counts as ENOSPC).
bool WriteAt(int fd, const uint8_t* buf, size_t len, off_t offset);

// Reads up to len bytes at offset; returns how many were read (fewer at the
// end of the file or on an error, which leaves errno set).
size_t ReadAt(int fd, uint8_t* buf, size_t len, off_t offset);

// The same at the current position of the descriptor.
bool WriteAll(int fd, const uint8_t* buf, size_t len);
size_t ReadAll(int fd, uint8_t* buf, size_t len);

// fsync of an open file, and of the folder that holds `path` (after a
// create, a rename or a removal there). A descriptor of a pipe or device,
// or a folder, that has nothing to flush counts as flushed. False with
// errno set otherwise. A program says a write succeeded only after these.
bool FlushFile(int fd);
bool FlushFolderOf(const std::string& path);

// Whether two names lead to one existing file (device and inode), so that
// emptying an output never empties an input of another name.
bool SameFileByName(const char* a, const char* b);

// The folder that holds `path` ("." for a bare name) and the name within it.
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);

// `path` absolute, with every symbolic link followed (realpath); `path` as
// it is when that fails (a name that does not exist, say).
std::string Canonical(const std::string& path);

// The whole of the regular file `path`, opened without waiting on a FIFO,
// when it holds at most `most` bytes (a longer one is refused with EFBIG).
// False with a one-line reason ("Can't read 'PATH': ...") and errno set,
// ENOENT when there is no such file.
bool ReadSmallFile(const std::string& path, size_t most, std::string* text, std::string* error);

// zlib's CRC-32 (the one of zip and PNG) of n bytes, going on from the
// CRC-32 `sum` of the bytes before them.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t sum = 0);

// One line for a failed file operation: "<what> '<name>': <strerror(err)>".
std::string Reason(const char* what, const std::string& name, int err);

// A buffer for large transfers, left uninitialised. Copies between the page
// cache and a buffer run several times slower when the buffer's place within
// a page differs from the file offset's, so a transfer at a file offset
// starts at At(offset): `size` bytes from there are the caller's.
class IoBuffer {
public:
    explicit IoBuffer(size_t size)
        : data_(static_cast<uint8_t*>(std::aligned_alloc(PAGE, (size + 2 * PAGE - 1) / PAGE * PAGE))) {
        if (!data_) throw std::bad_alloc();
    }
    ~IoBuffer() { std::free(data_); }
    IoBuffer(const IoBuffer&) = delete;
    IoBuffer& operator=(const IoBuffer&) = delete;
    uint8_t* At(int64_t file_offset) const { return data_ + size_t(file_offset) % PAGE; }

private:
    static constexpr size_t PAGE = 4096;
    uint8_t* data_;
};

}  // namespace vexmoor
