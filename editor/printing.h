// Alt-P and Alt-R: the editor's side of a printout. The editor writes back
// and reads its window; print/ makes the printout from a copy of it.
#pragma once

#include <string>

#include "mapwindow.h"
#include "tables.h"

namespace vexmoor {

// Alt-P: writes the screen window back when changed, reads the 24 x 30 print
// window and prints the map page on the configured printer. False, with one
// line for the status line in *message and nothing printed, when the window
// cannot be written back (its edits stay) or the port cannot be opened. A
// database that cannot be read then ends the editor abnormally, a missing
// structs.dat with status 1 (ProgramEnd) after the page so far.
bool PrintMap(MapWindow& win, const Settings& settings, const NameTables& names, const CoordSystems& xy,
              std::string* message);

// Alt-R: prints the reference sheet. The window is written back only when a
// text file of the sheet is missing, which ends the editor halfway through
// the sheet. False, with *message, when the port cannot be opened.
bool PrintRefSheet(MapWindow& win, const Settings& settings, const NameTables& names, std::string* message);

}  // namespace vexmoor
