// The reference sheet that explains the printed map's symbols, on either
// printer. A missing vxname.dat, vxplant.dat or vxreadit.txt stops it as
// prn.h says.
#pragma once

#include <string>
#include <string_view>

#include "prn.h"
#include "tables.h"

namespace vexmoor {

bool RefSheetHP(Printout& out, const NameTables& names, std::string* error);
bool RefSheetEps(Printout& out, const NameTables& names, std::string* error);

// An EPSON text field: a blank, the text and blanks up to `width`
// characters, in condensed elite; a longer text is sent whole.
void EpsField(Printout& out, std::string_view text, int width);

}  // namespace vexmoor
