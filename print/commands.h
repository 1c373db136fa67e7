// The printouts of the editor's print commands, as bytes for the port: the
// map page of Alt-P and the reference sheet of Alt-R (the font download is
// prn.h's LoadFonts). Each stops at a missing input file as prn.h says.
#pragma once

#include <string>

#include "mapprint.h"
#include "prn.h"
#include "tables.h"

namespace vexmoor {

// Alt-P's page of `w` for the configured printer; nothing when there is none.
bool MapPrintout(Printout& out, const PrintWindow& w, const Settings& settings, const NameTables& names,
                 const CoordSystems& xy, std::string* error);

// Alt-R's reference sheet for the configured printer; nothing when there is
// none.
bool SheetPrintout(Printout& out, const Settings& settings, const NameTables& names, std::string* error);

}  // namespace vexmoor
