// The editor's print commands: the font question at start-up, Alt-P and
// Alt-R. The editor writes back and reads its window; print/ makes each
// printout's bytes, which go to the port whole. A printout that a missing
// input file stopped still goes to the printer as far as it got; then the
// editor ends with that file's message and status 1 (ProgramEnd), and the
// session's end (RunSession) saves the window's edits.
#pragma once

#include <string>
#include <vector>

#include "keys.h"
#include "session.h"
#include "tables.h"

namespace vexmoor {

// Start-up, before the map screen: asks on the console whether to download
// the printer fonts, reads "y" or "n" and downloads on "y".
void FontQuestion(KeyInput& keys, const Settings& settings);

// Alt-P: writes the screen window back when changed and reads the 24 x 30
// print window (MoveWindow to the same origin; *replaced names the squares
// whose other program's value the write-back replaced), then prints the map
// page on the configured printer. False, with one line for the status line
// and nothing printed, when the window cannot be written back (its edits
// stay) or the port cannot be opened. A database that can no longer be read
// is the abnormal end.
bool PrintMap(Session& s, const Settings& settings, const NameTables& names, const CoordSystems& xy,
              std::vector<SquarePos>* replaced, std::string* error);

// Alt-R: prints the reference sheet; the window is not written back. False,
// with *error, when the port cannot be opened.
bool PrintRefSheet(const Settings& settings, const NameTables& names, std::string* error);

}  // namespace vexmoor
