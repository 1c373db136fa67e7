// The editor's key loop: one key at a time, one action per key, until F1.
#pragma once

#include "state.h"

namespace vexmoor {

// Runs from the map screen as ShowMap left it until the user leaves with F1.
// False when the user left with edits that could not be written back: the
// first F1 then only shows why, a second F1 in a row leaves.
bool EditMap(EditorState& st);

}  // namespace vexmoor
