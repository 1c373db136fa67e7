// mergeblk's rule for one square, which every block merge follows: the
// tool's passes over the file and the editor's merged paste alike.
#pragma once

#include "square.h"

namespace vexmoor {

// What MergeSquare found to report, in the order of the messages.
constexpr int TERRAIN_DIFFERS = 1;
constexpr int STRUCTURE_DIFFERS = 2;
constexpr int TOO_MANY_ITEMS = 4;

// crck lifts the source codes below this by 1000.
constexpr int LIFT_BELOW = 100;

// Folds the source square s into the destination square d; returns the
// conflicts found. `crck` lifts source codes below 100 by 1000.
int MergeSquare(const square& s, square& d, bool crck);

}  // namespace vexmoor
