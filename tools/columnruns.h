// A block of squares in the file: its columns as runs of records, read and
// written in as few calls as they allow, and the squares a merge changed as
// the runs to write back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexmoor {

// The `count` column runs of `run` records that start `stride` records apart
// from byte `first`, into or out of buf, one run after another; one transfer
// when the runs touch. False when one cannot be read or written whole.
bool ReadColumnRuns(int fd, uint8_t* buf, int64_t first, int64_t stride, int run, int count);
bool WriteColumnRuns(int fd, const uint8_t* buf, int64_t first, int64_t stride, int run, int count);

// Part `part` of `parts` of the reading above, so that several threads read
// the runs at once: whole runs when there are several apart, else a share of
// the one stretch they make, cut at pages of the file.
bool ReadColumnRunsPart(int fd, uint8_t* buf, int64_t first, int64_t stride, int run, int count, int part, int parts);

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

}  // namespace vexmoor
