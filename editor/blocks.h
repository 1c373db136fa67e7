// The map screen's blocks: a block marked from a corner to the cursor
// (Alt-B, or a drag of the mouse) and the keys that act on it, the paste
// shown over the window until Enter places it (Alt-V), and the flood fill
// from the cursor (Alt-L). Each change is one step of the undo history; the
// squares beyond the window are written as mapedit/blockwrite.h writes
// them, the window's are its edits (SetSquare).
#pragma once

#include "blockwrite.h"
#include "state.h"

namespace vexmoor {

// The block writer's view of the map: the screen window's squares are the
// editor's own, as it holds them.
MapTarget WindowTarget(const EditorState& st);

// The marked block, in database coordinates; empty when none is.
Area MarkedBlock(const EditorState& st);

// A key of the map screen (`key`, or 0 and `scan`) for the block and the
// paste: true when it was theirs (Alt-B, Alt-V, Alt-L, the mouse, and the
// keys line 25 shows while one is up). False for a key the map screen acts
// on as ever: the cursor's keys, which stretch the block or carry the paste
// along, and the others, before which the block or paste is let go.
bool MarksKey(EditorState& st, int key, int scan);

// After every key and look: the block's squares in reverse video, or the
// paste over the window as it would leave it, and on line 25 (unless a
// message is there) what it is and the keys that act on it.
void ShowMarks(EditorState& st);

}  // namespace vexmoor
