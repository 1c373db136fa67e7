// Block operations, undo and redo written on the map as the tools write:
// under the exclusive lock, only the squares that change, flushed, with the
// record of a writer under way (common/mergerecord.h) on the disk before the
// first square is written and removed after the last one is flushed, so
// that a stop half-way is named by every program and can be undone or done
// again. Each operation is one step of the map's undo history, recorded
// there before its squares are written. The squares of the caller's own
// window (the editor's screen window) are not written: the caller gets
// their changes and makes them itself, as its window edits.
//
// The undo rule: an undo (or redo) puts a square back only where the map
// still holds, in the fields the step changed, what the step left there; a
// square that another program changed since is left as it is and counted,
// and the rest of the step is taken back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "area.h"
#include "blockops.h"
#include "undohistory.h"

namespace vexmoor {

// The map an operation writes, and the caller's own squares.
struct MapTarget {
    std::string db;
    int XX = 0, YY = 0;              // the map's sizes as the caller knows them: a map of others is refused
    Area window;                     // the caller's squares (empty: none)
    std::vector<square> held;        // their values as the caller holds them, column by column
    std::string program = "orvane";  // named in the record of a writer under way
};

struct BlockResult {
    std::vector<SquareChange> window;  // the changes of the caller's squares, for it to make
    int64_t changed = 0;               // squares changed, the caller's among them
    int64_t conflicts = 0;             // a merged paste: squares that kept something of their own
};

// t.held read from the file's squares of t.window (which lies within the
// map), for a caller whose window holds what the file holds; false with a
// one-line reason.
bool HoldFileSquares(MapTarget& t, std::string* error);

// The squares of `block` within the map, as a paste buffer: the caller's as
// it holds them, the others read from the file (under the shared lock, or
// after some two seconds without it). False with a one-line reason.
bool CopyFromMap(const MapTarget& t, const Area& block, PasteBuffer* b, std::string* error);

// Squares done of those the operation goes over, now and then on a long one.
using Progress = std::function<void(int64_t done, int64_t total)>;

// Runs `op` on the map, as one step of `h`. False with a one-line reason;
// then the squares written so far stay (with their record and their step,
// for an undo or for doing it again), and the caller's squares are not to
// be changed.
bool RunBlockOp(const MapTarget& t, const BlockOp& op, History& h, BlockResult* r, std::string* error,
                const Progress& progress = {});

// What the undo rule finds for a square that holds `now`, which the step
// left at `left` and which goes back to `back`.
enum class Verdict { restore, already, other };
Verdict JudgeSquare(const square& now, const square& left, const square& back, uint8_t fields);

struct UndoResult {
    StepInfo step;  // the step taken back or done again; id 0 when there was none
    // The caller's squares of the step: `before` what the step left there,
    // `after` what goes back, for JudgeSquare on the values it holds.
    std::vector<SquareChange> window;
    int64_t restored = 0;            // squares of the file put back
    int64_t others = 0;              // squares of the file another program changed since, left as they are
    int other_x = -1, other_y = -1;  // the first of them
};

// Alt-U and Alt-Y: the step StepToUndo (StepToRedo) gives, taken back (done
// again) under the undo rule, then marked in the history. False with a
// one-line reason; the squares put back so far stay, with their record,
// and the step stays as it was for another try.
bool UndoStep(const MapTarget& t, History& h, UndoResult* r, std::string* error);
bool RedoStep(const MapTarget& t, History& h, UndoResult* r, std::string* error);

}  // namespace vexmoor
