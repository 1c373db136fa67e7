// What the editor calls to print: the font question at start-up, Alt-P and
// Alt-R. Each opens the printer port for its own length.
#pragma once

#include <string>

#include "keys.h"
#include "mapfile.h"
#include "tables.h"

namespace vexmoor {

// Start-up, before the map screen: asks on the console whether to download
// the printer fonts, reads "y" or "n" and downloads on "y".
void FontQuestion(KeyInput& keys, const Settings& settings);

// Alt-P: writes the screen window back when changed, reads the 24 x 30 print
// window and prints the map page on the configured printer. False, with one
// line for the status line in *message and nothing printed, when the window
// cannot be written back (its edits stay) or the port cannot be opened.
bool PrintMap(MapWindow& win, const Settings& settings, const NameTables& names, const CoordSystems& xy,
              std::string* message);

// Alt-R: prints the reference sheet. The window is written back only when a
// text file of the sheet is missing, which ends the editor halfway through
// the sheet. False, with *message, when the port cannot be opened.
bool PrintRefSheet(MapWindow& win, const Settings& settings, const NameTables& names, std::string* message);

}  // namespace vexmoor
