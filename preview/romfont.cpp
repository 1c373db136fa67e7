#include "romfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

RomFont::RomFont() {
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        return;
    }
    if (FT_New_Face(library, kRomFontPath, 0, &face) != 0) face = nullptr;
}

RomFont::~RomFont() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
}

bool DrawRomChar(Page& page, RomFont& font, int code, double x, double baseline, double em_w,
                 double em_h, bool italic) {
    if (!font.face) return false;
    if (code < 32 || code == 127 || (code >= 128 && code < 160) || code > 255) return true;
    if (em_w < 1 || em_h < 1 || em_w > 4000 || em_h > 4000) return true;
    FT_Face face = font.face;
    // Sizes in 26.6 points at 72 dpi are pixels.
    if (FT_Set_Char_Size(face, FT_F26Dot6(em_w * 64), FT_F26Dot6(em_h * 64), 72, 72) != 0) return true;
    FT_Matrix shear = {0x10000, italic ? FT_Fixed(0x10000 * 0.2) : 0, 0, 0x10000};
    FT_Set_Transform(face, &shear, nullptr);
    if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) != 0)
        return true;
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.pitch < 0) return true;
    int left = int(std::lround(x)) + face->glyph->bitmap_left;
    int top = int(std::lround(baseline)) - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
        const unsigned char* line = bm.buffer + std::ptrdiff_t(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col)
            if (line[col >> 3] & (0x80 >> (col & 7))) InkDot(page, left + int(col), top + int(row));
    }
    return true;
}
