// The user's state folder, where the suite keeps what outlives a run (the
// undo histories, the paste buffer) as other editors keep theirs:
// $XDG_STATE_HOME/vexmoor when that is an absolute path, else
// ~/.local/state/vexmoor.
#pragma once

#include <string>

namespace vexmoor {

// The folder `sub` (a relative path; empty for the state folder itself)
// within it, made when missing, each new folder for the user alone. False
// with a one-line reason.
bool StateFolder(const std::string& sub, std::string* folder, std::string* error);

}  // namespace vexmoor
