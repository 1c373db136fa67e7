// Alt-H: the keys of the map screen and of the menus, the square menu's
// fields and the quick terrain keys, in a framed box of one or more pages.
#pragma once

#include <string>

#include "state.h"

namespace vexmoor {

// Shows the box a page at a time: any key, used up, shows the next page,
// and the last page's key closes it; the screen under it comes back as it
// was. The quick keys are those of terrain.dat as loaded.
void ShowHelpBox(EditorState& st);

// Every key of the map screen, the menus and the find box, one a line, as
// `orvane --help` lists them.
std::string KeyHelp();

}  // namespace vexmoor
