// How mergeblk merges squares: MergeSquare (common/mergesquare.h) folds a
// source square into the destination's; the vector pass merges at once the
// many squares that need no conflict check; MergeSquares applies both to a
// run of squares and keeps what it found for each in a flag.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mergesquare.h"
#include "square.h"

namespace vexmoor {

// What the vector pass found for each square.
constexpr uint8_t QUICK_SAME = 0;     // merged: the destination square stays as it is
constexpr uint8_t QUICK_CHANGED = 1;  // merged: the destination square has changed
constexpr uint8_t NEEDS_MERGE = 2;    // left as it was, for MergeSquare

// Merges the source squares at s into the n destination squares at d where
// no conflict can arise and the items need no sorting out. Squares the same
// on both sides and already in their merged form (bit 6 clear, the items
// packed to the front without repeats, none that crck lifts) are settled by
// comparison alone, eight at a time. Of the others, those whose terrain and
// structure code are each empty on one side or equal, and whose item lists,
// with their empty slots left out, are free of repeats and one a prefix of
// the other (the source's after the crck lifting), take the terrain and
// structure code of the destination where nonzero, else the source's, the
// scouted mark of either with bit 6 cleared, and the longer list packed to
// the front: what MergeSquare makes of them. Sets flags[k] for every square
// and returns them ORed together.
uint8_t QuickMerge(const uint8_t* s, uint8_t* d, size_t n, bool crck, uint8_t* flags);

// After MergeSquares a square's flag holds QUICK_CHANGED and, from this bit
// on, the conflicts MergeSquare found.
constexpr int CONFLICT_SHIFT = 2;
constexpr uint8_t CONFLICTS = (TERRAIN_DIFFERS | STRUCTURE_DIFFERS | TOO_MANY_ITEMS) << CONFLICT_SHIFT;
static_assert(NEEDS_MERGE < 1 << CONFLICT_SHIFT, "the flags of the vector pass lie below the conflicts");

// Merges the n source squares at `in` into the n destination squares at
// `out` (records as in the file): the vector pass, then the rest square by
// square, each square's flag set as above. Returns the flags ORed together:
// whether any square changed, and which conflicts arose.
uint8_t MergeSquares(const uint8_t* in, uint8_t* out, size_t n, bool crck, uint8_t* flags);

// The first of flags[k, n) that has `bit` set, n when there is none; eight
// flags at a time.
inline size_t NextFlag(const uint8_t* flags, size_t k, size_t n, uint8_t bit) {
    const uint64_t mask = bit * 0x0101010101010101ULL;
    for (; k + 8 <= n; k += 8) {
        uint64_t w;
        std::memcpy(&w, flags + k, sizeof w);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        if (w & mask) return k + size_t(std::countr_zero(w & mask)) / 8;
    }
    while (k < n && !(flags[k] & bit)) k++;
    return k;
}

}  // namespace vexmoor
