// Changes of squares as the user makes them, and taking them back.
#pragma once

#include "square.h"
#include "state.h"

namespace vexmoor {

// After a key changed window square (i, j), which held `before`: the step is
// recorded for undo and the overview follows. Nothing when it stayed equal.
void SquareChanged(EditorState& st, int i, int j, const square& before);

// Alt-U and Alt-Y: the last step taken back, or done again, on its square,
// with the cursor put there; a note on the status line says which square.
void Undo(EditorState& st);
void Redo(EditorState& st);

}  // namespace vexmoor
