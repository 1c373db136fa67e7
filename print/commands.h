// The printouts of the editor's print commands: the font question at
// start-up, the map page of Alt-P and the reference sheet of Alt-R.
#pragma once

#include "keys.h"
#include "mapprint.h"
#include "tables.h"

namespace vexmoor {

// Start-up, before the map screen: asks on the console whether to download
// the printer fonts, reads "y" or "n" and downloads on "y".
void FontQuestion(KeyInput& keys, const Settings& settings);

// Alt-P's page of `w` for the configured printer, on the open port; nothing
// when there is no printer.
void PrintMapPage(const PrintWindow& w, const Settings& settings, const NameTables& names, const CoordSystems& xy);

// Alt-R's reference sheet for the configured printer, on the open port.
void PrintSheet(const Settings& settings, const NameTables& names);

}  // namespace vexmoor
