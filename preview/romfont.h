// The printers' built-in characters, drawn from an installed fixed-pitch
// TrueType font with FreeType.
#pragma once

#include <map>
#include <tuple>
#include <vector>

#include "page.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace vexmoor {

// One character as the font renders it, kept for its next use.
struct RomGlyph {
    bool drawable = false;  // false: the font has nothing to draw for it
    int left = 0, top = 0;  // from the pen on the baseline
    int width = 0, rows = 0, pitch = 0;
    std::vector<unsigned char> bits;  // rows of `pitch` bytes, most significant bit first
};

inline constexpr const char* kRomFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct RomFont {
    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* face = nullptr;
    // By code, em width and height in 1/64 pixel, and italic.
    std::map<std::tuple<int, long, long, bool>, RomGlyph> glyphs;
    RomFont();  // opens kRomFontPath; face stays null when it cannot
    ~RomFont();
    RomFont(const RomFont&) = delete;
    RomFont& operator=(const RomFont&) = delete;
};

// Draws the character with byte code `code` (ASCII, and Latin-1 from 160) with
// its pen at x on the baseline row; the em square is em_w by em_h pixels.
// Returns false when there is no font to draw with.
bool DrawRomChar(Page& page, RomFont& font, int code, double x, double baseline, double em_w, double em_h, bool italic);

}  // namespace vexmoor
