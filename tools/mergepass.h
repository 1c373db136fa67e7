// mergeblk's work on the squares: the block's columns in chunks through a
// pipeline (the next chunk read while one is merged, its parts on several
// cores, and the one before written), in the order that works when the
// block overlaps itself within one file.
#pragma once

#include <functional>

#include "blockargs.h"
#include "conflictlist.h"
#include "mapaccess.h"

namespace vexmoor {

enum class MergeFailure { none, read_source, read_dest, write_dest, write_record };

// Merges the block of `a` from src into dst, or with "over" copies it,
// reporting the conflicts square by square in order; only the squares that
// change are written, and `before_writing` is asked once before the first
// of them (no: nothing is written, write_record). Returns the first failure.
MergeFailure MergeBlock(const BlockArgs& a, const OpenedMap& src, const OpenedMap& dst, const ConflictList& conflicts,
                        const std::function<bool()>& before_writing);

}  // namespace vexmoor
