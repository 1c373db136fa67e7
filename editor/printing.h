// The editor's print commands: the font question at start-up, Alt-P and
// Alt-R. The editor writes back and reads its window; print/ makes each
// printout's bytes, which go to the port whole. A printout that a missing
// input file stopped still goes to the printer as far as it got; then the
// editor ends with that file's message and status 1 (ProgramEnd).
#pragma once

#include <string>

#include "keys.h"
#include "mapwindow.h"
#include "tables.h"

namespace vexmoor {

// Start-up, before the map screen: asks on the console whether to download
// the printer fonts, reads "y" or "n" and downloads on "y".
void FontQuestion(KeyInput& keys, const Settings& settings);

// Alt-P: writes the screen window back when changed, reads the 24 x 30 print
// window and prints the map page on the configured printer. False, with one
// line for the status line in *message and nothing printed, when the window
// cannot be written back (its edits stay) or the port cannot be opened. A
// database that can no longer be read is the abnormal end.
bool PrintMap(MapWindow& win, const Settings& settings, const NameTables& names, const CoordSystems& xy,
              std::string* message);

// Alt-R: prints the reference sheet. The window is written back only when
// a missing text file stops the sheet, before the editor ends. False, with
// *message, when the port cannot be opened.
bool PrintRefSheet(MapWindow& win, const Settings& settings, const NameTables& names, std::string* message);

}  // namespace vexmoor
