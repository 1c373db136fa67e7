// Taking changes of squares back, and doing them again.
#pragma once

#include "state.h"

namespace vexmoor {

// Alt-U and Alt-Y: the last step taken back, or done again, under the undo
// rule (mapedit/blockwrite.h) and from the map's undo history, so that the
// steps of an editor that ended can be undone: a square edit on its square,
// with the cursor put there, a block's step where it lies. A note on the
// status line says which square or step, or names the first square another
// program changed since, which keeps that program's value.
void Undo(EditorState& st);
void Redo(EditorState& st);

}  // namespace vexmoor
