// An EPSON 9-pin (ESC/P) interpreter for what the suite's printouts send:
// master select, the ROM and user-defined character sets with their
// definitions, line spacing, LF, CR and FF, on 8.5-inch continuous paper,
// or on the wide carriage's 14 7/8-inch paper when a line needs it.
#pragma once

#include <string_view>

#include "page.h"

namespace vexmoor {

// 360 dpi holds the pin pitch (1/72 inch = 5 pixels) and the pica and
// condensed columns exactly.
inline constexpr int kEscpDpi = 360;
inline constexpr int kEscpPaperWidth = 3060;      // 8.5 inches
inline constexpr int kEscpPageLength = 3960;      // 11 inches, the usual form
inline constexpr int kEscpLeftOffset = 90;        // column 0, a quarter inch in
inline constexpr int kEscpTopOffset = 90;         // top-of-form line below the sheet's edge
inline constexpr int kEscpPinPitch = 5;           // pixels between pins
inline constexpr int kEscpLineWidth = 2880;       // 8 inches: 80 pica characters
inline constexpr int kEscpWidePaperWidth = 5355;  // 14 7/8 inches, the wide carriage's forms
inline constexpr int kEscpWideLineWidth = 4896;   // 13.6 inches: 136 pica characters

// Draws the chosen pages and hands each to `out`; every page is counted in
// log.pages. The paper is the usual 8.5-inch one when every line fits its
// 8 inches, else the wide carriage's, so that a wide printout shows whole.
void RenderEscp(std::string_view data, const PageOut& out, RenderLog& log, const PageChoice& choice = {});

}  // namespace vexmoor
