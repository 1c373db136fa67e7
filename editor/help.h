// Alt-H: the keys of the map screen and of the menus in a framed box.
#pragma once

#include "state.h"

namespace vexmoor {

// Shows the box until any key, which is used up; the screen under it comes
// back as it was.
void ShowHelp(EditorState& st);

}  // namespace vexmoor
