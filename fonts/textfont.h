// Text soft fonts rasterised at 300 dpi from an outline font file.
#pragma once

#include <string>

#include "softfont.h"

namespace vexmoor {

struct TextFontStyle {
    std::string path;    // TrueType file
    bool slant = false;  // slant an upright face when no italic file is at hand
    double points = 0;
    bool fixed = false;  // fixed pitch: every glyph advances one pitch
    int style = 0;
    int typeface = 0;
    int serifstyle = 0;
    std::string name;
};

// The font in the PC-8 symbol set (code page 437), holding every printable
// code whose character the face has; false with a message in *error when
// the file cannot be used.
bool RasteriseTextFont(const TextFontStyle& want, SoftFont& font, std::string* error);

}  // namespace vexmoor
