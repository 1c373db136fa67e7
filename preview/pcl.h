// A LaserJet (PCL 5) interpreter for what the suite's printouts send: bitmap
// soft fonts, cursor positioning in dots, text, underline and margins, drawn
// at 300 dpi on an A4 or Letter page.
#pragma once

#include <string_view>

#include "page.h"

namespace vexmoor {

struct PaperSize {
    int code;   // ESC &l#A value
    int width;  // dots
    int height;
    int offset;  // left edge of the logical page from the paper's left edge
};

inline constexpr PaperSize kA4 = {26, 2480, 3507, 71};
inline constexpr PaperSize kLetter = {2, 2550, 3300, 75};
// The suite prints on A4 unless told otherwise, so a stream that never
// selects a size gets A4.
inline constexpr PaperSize kDefaultPaper = kA4;

inline constexpr int kPclTopMargin = 150;       // dots below the paper's top edge
inline constexpr int kPclPrintableBorder = 50;  // dots the engine cannot reach
inline constexpr int kPclMaxCell = 4200;        // largest cell or glyph side accepted, dots

// Page pixel of a cursor position: x from the logical page's left edge, y from
// the top margin, as the positioning commands count them.
inline int PclPixelX(const PaperSize& paper, int x) { return paper.offset + x; }
inline int PclPixelY(int y) { return kPclTopMargin + y; }

// Draws the chosen pages and hands each to `out`; every page is counted in
// log.pages.
void RenderPcl(std::string_view data, const PageOut& out, RenderLog& log, const PageChoice& choice = {});

}  // namespace vexmoor
