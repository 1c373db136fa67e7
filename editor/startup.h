// The editor's start-up, before the map screen: banner, setting and name
// files, command line, and a look at the database.
#pragma once

#include <string>
#include <vector>

#include "state.h"

namespace vexmoor {

// Every step in its order. False after the message of a failure that ends
// the editor with status 1. A printer font file missing at the download
// ends it with status 1 (ProgramEnd, see printing.h); a database that
// cannot be opened ends it at once as an abnormal end, like the first window
// read would.
bool StartUp(EditorState& st, const std::vector<std::string>& args);

// `orvane` [database file [lpt1]], or `orvane` lpt1. False after the message.
bool TakeCommandLine(EditorState& st, const std::vector<std::string>& args);

// The window bounds assume a whole map of at least 13 x 6 squares: a smaller
// map, one whose header does not match the file's size, or what is no
// regular file is refused with one line on standard output. False then; a
// file that cannot be opened is the abnormal end (ProgramEnd).
bool CheckDatabase(const std::string& name);

}  // namespace vexmoor
