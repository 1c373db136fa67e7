// A block of squares in the file: its columns as runs of records, read and
// written in as few calls as they allow, and the squares a merge changed as
// the runs to write back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexmoor {

// Columns of a block within one file: `count` runs of `run` records, the
// first from byte `first`, each `stride` records after the one before.
struct ColumnRuns {
    int64_t first, stride;
    int run, count;
};

// The runs into or out of buf, one after another; one transfer when they
// touch. False when one cannot be read or written whole, with the line that
// says so naming the file.
bool ReadColumnRuns(int fd, const std::string& name, const ColumnRuns& c, uint8_t* buf, std::string* error);
bool WriteColumnRuns(int fd, const std::string& name, const ColumnRuns& c, const uint8_t* buf, std::string* error);

// A run of changed squares to write back: squares [at, at + count) of a
// buffer, at byte `offset` of the destination.
struct Run {
    size_t at, count;
    int64_t offset;
};

// The squares among flags[0, n) that have QUICK_CHANGED, lying one after
// another in the file from byte `offset` on, as runs starting at square
// `base` of the buffer. A run covers the pages of the file that hold a
// changed square, from the first changed square to the last, with the
// unchanged ones between them (a page costs less than a call).
void AddChangedRuns(const uint8_t* flags, size_t n, size_t base, int64_t offset, std::vector<Run>& runs);

// Writes the runs' squares from buf; false as the writes above.
bool WriteRuns(int fd, const std::string& name, const std::vector<Run>& runs, const uint8_t* buf, std::string* error);

}  // namespace vexmoor
