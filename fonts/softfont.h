// LaserJet bitmap soft fonts, as the download file the editor sends unchanged:
// the font header command with its 64-byte descriptor, then for each
// character the character code command and the character descriptor with its
// bitmap. The editor itself adds the font ID commands around the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace vexmoor {

struct SoftGlyph {
    int code = 0;
    int left = 0;   // dots from the reference point to the pattern's left edge
    int top = 0;    // dots from the reference point up to the pattern's top row
    int width = 0;  // pattern size in dots, at least 1 x 1
    int height = 0;
    int deltax = 0;             // escapement in quarter-dots
    std::vector<uint8_t> rows;  // height rows of (width + 7) / 8 bytes, MSB leftmost
};

struct SoftFont {
    int type = 0;       // 0: codes 32-127; 2: every code but the control codes
    int spacing = 0;    // 0 fixed, 1 proportional
    int symbolset = 0;  // number * 32 + letter - 64
    int pitch = 0;      // quarter-dots; the width of a space
    double points = 0;  // design height
    int xheight = 0;    // quarter-dots
    int style = 0;      // 0 upright, 1 italic
    int weight = 0;     // -7..7
    int typeface = 0;
    int serifstyle = 0;
    int underline = 0;              // dots from the baseline to the underline's top (negative: below)
    std::string name;               // up to 16 characters
    std::vector<SoftGlyph> glyphs;  // in ascending code order
};

// The glyph of the inked part of `c`, whose reference point is canvas pixel
// (refx, refy); an empty canvas gives a single blank dot at the reference point.
SoftGlyph GlyphFromCanvas(int code, const Canvas& c, int refx, int refy, int deltax);

// The whole download file.
std::string EncodeSoftFont(const SoftFont& font);

}  // namespace vexmoor
