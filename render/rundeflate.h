// Deflate blocks (RFC 1951) of literals and of runs that repeat the bytes
// just before, coded by Huffman codes made for the data: what a picture's
// filtered rows of flat colour mostly are. zlib's ways of coding them (runs,
// or Huffman alone) spend most of a flat picture's time; this one does the
// same job in a fifth of it. The bytes follow from the data alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexmoor {

constexpr int RUN_PIXEL_MAX = 4;  // bytes a pixel, at most

// Writes into `out` from `at` on the deflate blocks of the n bytes: each
// byte a literal, or a run of at least three bytes that repeats the one 1
// or `pixel` (1 to RUN_PIXEL_MAX) bytes before it, within the data. With
// `last` the blocks end the stream, else they are followed by an empty
// stored block, so that they end on a byte and the next data's blocks can
// follow (as zlib's Z_SYNC_FLUSH does). `out` grows when it is too short
// for DeflateRunsBound(n) bytes from `at`, and never shrinks (a buffer kept
// from call to call is not filled again). Returns where the blocks end.
size_t DeflateRuns(const uint8_t* data, size_t n, int pixel, bool last, std::vector<uint8_t>& out, size_t at);

// The most bytes DeflateRuns appends for n bytes.
size_t DeflateRunsBound(size_t n);

}  // namespace vexmoor
