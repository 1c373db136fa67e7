// Whole-buffer reads and writes on file descriptors, going on after short
// transfers and interruptions. Positioned forms for databases changed in
// place; sequential forms for streams that may not be seekable.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Writes all of buf at offset. False on an error (errno set; a write that
// makes no progress counts as ENOSPC).
bool WriteAt(int fd, const uint8_t* buf, size_t len, off_t offset);

// Reads up to len bytes at offset; returns how many were read (fewer at the
// end of the file or on an error, which leaves errno set).
size_t ReadAt(int fd, uint8_t* buf, size_t len, off_t offset);

// The same at the current position of the descriptor.
bool WriteAll(int fd, const uint8_t* buf, size_t len);
size_t ReadAll(int fd, uint8_t* buf, size_t len);
