// What the editor calls to print: the font question at start-up, Alt-P and
// Alt-R. Each opens the printer port for its own length.
#pragma once

#include "keys.h"
#include "mapfile.h"
#include "screen.h"
#include "tables.h"

// Start-up, before the map screen: asks on the console whether to download
// the printer fonts, reads "y" or "n" and downloads on "y".
void FontQuestion(KeyInput& keys, const Settings& settings);

// Alt-P: writes the screen window back when changed, reads the 24 x 30 print
// window and prints the map page on the configured printer.
void PrintMap(Screen& screen, MapWindow& win, const Settings& settings, const NameTables& names,
              const CoordSystems& xy);

// Alt-R: prints the reference sheet; the window is not touched.
void PrintRefSheet(Screen& screen, const Settings& settings, const NameTables& names);

// Where a print command reports on the map screen (line 25, after the
// cursor coordinates of the status line).
constexpr int PRINT_MSG_COL = 41;
constexpr int PRINT_MSG_LINE = 25;
