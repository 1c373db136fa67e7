// mergeblk's vector pass: the squares of a merge that need no conflict check,
// merged many at a time; the rest are left to MergeSquare.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexmoor {

// crck lifts the source codes below this by 1000.
constexpr int LIFT_BELOW = 100;

// What the pass found for each square.
constexpr uint8_t QUICK_SAME = 0;     // merged: the destination square stays as it is
constexpr uint8_t QUICK_CHANGED = 1;  // merged: the destination square has changed
constexpr uint8_t NEEDS_MERGE = 2;    // left as it was, for MergeSquare

// Merges the source squares at s into the n destination squares at d where
// no conflict can arise and the items need no sorting out: terrain and
// structure code each empty on one side or equal, both item lists packed to
// the front without repeats and one a prefix of the other (the source's
// after the crck lifting). Such a square takes each field of the
// destination where it is nonzero, else the source's, with the scouted mark
// of either and bit 6 cleared: what MergeSquare makes of it. Sets flags[k]
// for every square.
void QuickMerge(const uint8_t* s, uint8_t* d, size_t n, bool crck, uint8_t* flags);

}  // namespace vexmoor
