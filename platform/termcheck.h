// Whether a descriptor is a terminal whose terminfo entry (by TERM) can
// position the cursor: the least the map screen needs. Kept apart from the
// curses code because <term.h> defines names such as `lines` as macros.
#pragma once

namespace vexmoor {

bool TerminalCanPosition(int fd);

}  // namespace vexmoor
