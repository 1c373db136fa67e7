// mergeblk: copies a block of squares from one database into another,
// merging square by square or, with "over", overwriting.
#pragma once

#include <cstdint>

#include "square.h"

namespace vexmoor {

// What MergeSquare found to report, in the order of the messages.
constexpr int TERRAIN_DIFFERS = 1;
constexpr int STRUCTURE_DIFFERS = 2;
constexpr int TOO_MANY_ITEMS = 4;

// Folds the source square s into the destination square d; returns the
// conflicts found. `crck` lifts source codes below 100 by 1000.
int MergeSquare(const square& s, square& d, bool crck);

int RunMergeblk(int argc, char** argv);

}  // namespace vexmoor
