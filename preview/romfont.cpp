/*
 * Draws single characters from a FreeType face onto a page as one-bit dots. The constructor opens
 * the library and then the face; DrawRomChar drops what cannot show, takes the glyph from the
 * store kept in the font or renders it, clips it to the page and inks its set bits.
 */
#include "romfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace vexmoor {

RomFont::RomFont() {
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        return;
    }
    if (FT_New_Face(library, kRomFontPath, 0, &face) != 0) face = nullptr;
}

RomFont::~RomFont() {
    // The face goes first, since closing the library would free it too.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
}

namespace {

constexpr size_t kMaxKeptGlyphs = 4096;  // every code at a good many sizes

// Renders once; a character drawn again is taken from the font's store.
const RomGlyph& Glyph(RomFont& font, int code, long em_w, long em_h, bool italic) {
    auto key = std::make_tuple(code, em_w, em_h, italic);
    auto it = font.glyphs.find(key);
    if (it != font.glyphs.end()) return it->second;
    // Emptying the store ends every glyph reference handed out before, so use one before asking
    // for the next.
    if (font.glyphs.size() >= kMaxKeptGlyphs) font.glyphs.clear();
    RomGlyph& g = font.glyphs[key];
    FT_Face face = font.face;
    // Sizes in 26.6 points at 72 dpi are pixels.
    if (FT_Set_Char_Size(face, em_w, em_h, 72, 72) != 0) return g;
    // 16.16 fixed point: a slant of 0.2 moves a dot 10 above the baseline 2 to the right. The
    // transform stays on the face, so upright characters set theirs too.
    FT_Matrix shear = {0x10000, italic ? FT_Fixed(0x10000 * 0.2) : 0, 0, 0x10000};
    FT_Set_Transform(face, &shear, nullptr);
    if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) != 0) return g;
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.pitch < 0) return g;
    g.drawable = true;
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.width = int(bm.width);
    g.rows = int(bm.rows);
    g.pitch = bm.pitch;
    // Copied, as the next load overwrites the face's glyph slot.
    g.bits.assign(bm.buffer, bm.buffer + size_t(bm.pitch) * bm.rows);
    return g;
}

}  // namespace

bool DrawRomChar(Page& page, RomFont& font, int code, double x, double baseline, double em_w, double em_h,
                 bool italic) {
    if (!font.face) return false;
    if (code < 32 || code == 127 || (code >= 128 && code < 160) || code > 255) return true;
    if (em_w < 1 || em_h < 1 || em_w > 4000 || em_h > 4000) return true;
    if (page.overinked || (!Drawn(page) && page.marked)) return true;  // nothing of it would be kept
    const RomGlyph& g = Glyph(font, code, FT_F26Dot6(em_w * 64), FT_F26Dot6(em_h * 64), italic);
    if (!g.drawable) return true;
    int left = int(std::lround(x)) + g.left;
    // g.top counts upwards from the baseline, page rows downwards: baseline 100 and top 30 start
    // at row 70.
    int top = int(std::lround(baseline)) - g.top;
    // Only the part that lands on the page is looked at.
    int r0 = std::max(0, page.clip_y0 - top), r1 = std::min(g.rows, page.clip_y1 - top);
    int c0 = std::max(0, page.clip_x0 - left), c1 = std::min(g.width, page.clip_x1 - left);
    if (r0 >= r1 || c0 >= c1 || !TakeInk(page, int64_t{r1 - r0} * (c1 - c0))) return true;
    // A page that is not drawn only needs to become marked, so its loop ends early.
    for (int row = r0; row < r1 && (Drawn(page) || !page.marked); ++row) {
        const unsigned char* line = g.bits.data() + size_t(row) * size_t(g.pitch);
        for (int col = c0; col < c1; ++col)
            if (line[col >> 3] & (0x80 >> (col & 7))) InkDot(page, left + col, top + row);
    }
    return true;
}

}  // namespace vexmoor
