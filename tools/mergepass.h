// mergeblk's work on the squares: the block's columns in pieces, each read,
// merged and written by one of a few threads on its own, the conflict lines
// going out in the squares' order whichever thread found them; in the order
// that works when the block overlaps itself within one file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "blockargs.h"
#include "conflictlist.h"
#include "mapaccess.h"

namespace vexmoor {

// What the pass asks before its first write: false, with the reason, stops
// it before anything is written.
using BeforeWriting = std::function<bool(std::string* error)>;

// Merges the block of `a` from src into dst, or with "over" copies it,
// reporting the conflicts square by square in order; only the squares that
// change are written, and `before_writing` is asked once before the first
// of them. False at the first piece that fails, with the line that says
// why; the lines of the pieces before it are out.
bool MergeBlock(const BlockArgs& a, const OpenedMap& src, const OpenedMap& dst, const ConflictList& conflicts,
                const BeforeWriting& before_writing, std::string* error);

// The same in pieces of whole columns of about `piece_records` squares, on
// up to `threads` threads (one when the block lies within one file).
// MergeBlock's are sizes of its own; what comes out depends on neither.
bool MergeBlockInPieces(const BlockArgs& a, const OpenedMap& src, const OpenedMap& dst, const ConflictList& conflicts,
                        const BeforeWriting& before_writing, size_t piece_records, int threads, std::string* error);

}  // namespace vexmoor
