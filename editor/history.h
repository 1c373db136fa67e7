// Taking changes of squares back, and doing them again.
#pragma once

#include "state.h"

namespace vexmoor {

// Alt-U and Alt-Y: the last step taken back, or done again, on its square,
// with the cursor put there; a note on the status line says which square.
void Undo(EditorState& st);
void Redo(EditorState& st);

}  // namespace vexmoor
