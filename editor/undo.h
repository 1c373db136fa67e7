// The record of square changes that Alt-U takes back and Alt-Y does again.
// Squares are kept by their map position, so a step outlives window moves
// and write-backs; it lives as long as the editor runs.
#pragma once

#include <cstddef>
#include <deque>

#include "square.h"

namespace vexmoor {

// Steps beyond this drop the oldest ones, so a long day stays bounded
// (16 bytes a step).
constexpr size_t UNDO_STEPS = 100000;

struct SquareEdit {
    int x, y;  // database coordinates
    square before, after;
};

struct UndoLog {
    std::deque<SquareEdit> steps;
    size_t done = 0;  // steps[0, done) can be undone, steps[done, end) redone
};

// A new change: what was undone and not redone is forgotten.
void RecordStep(UndoLog& log, const SquareEdit& e);

}  // namespace vexmoor
