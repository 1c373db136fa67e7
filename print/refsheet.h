// The reference sheet that explains the printed map's symbols, on either
// printer. Both sheets write to the open port.
#pragma once

#include <string_view>

#include "tables.h"

namespace vexmoor {

void RefSheetHP(const NameTables& names);
void RefSheetEps(const NameTables& names);

// An EPSON text field: a blank, the text and blanks up to `width`
// characters, in condensed elite; a longer text is sent whole.
void EpsField(std::string_view text, int width);

}  // namespace vexmoor
