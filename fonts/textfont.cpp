#include "textfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

#include "cp437.h"

namespace vexmoor {

namespace {

const int kPc8 = 10 * 32 + 'U' - 64;  // symbol set 10U

// Codes a type 2 font prints; the rest are control codes. The space is left
// to the printer, which then moves by the font's pitch.
bool DrawnCode(int code) { return code != 0 && !(code >= 7 && code <= 15) && code != 27 && code != ' '; }

struct Library {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~Library() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

int Dots(FT_Pos pos) { return int(std::lround(pos / 64.0)); }

// The glyph of code page 437 character `code`; false when the face lacks it
// or it has no ink (the non-breaking space).
bool LoadGlyph(FT_Face face, int code, int advance_qd, SoftGlyph& g) {
    FT_UInt index = FT_Get_Char_Index(face, Cp437ToUnicode(static_cast<unsigned char>(code)));
    if (index == 0) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    g.code = code;
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.width = int(bm.width);
    g.height = int(bm.rows);
    g.deltax = advance_qd ? advance_qd : int(std::lround(face->glyph->advance.x / 16.0));
    size_t stride = (bm.width + 7) / 8;
    g.rows.clear();
    for (unsigned y = 0; y < bm.rows; ++y) {
        const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
        g.rows.insert(g.rows.end(), row, row + stride);
    }
    return true;
}

}  // namespace

bool RasteriseTextFont(const TextFontStyle& want, SoftFont& font, std::string* error) {
    Library ft;
    if (FT_Init_FreeType(&ft.lib) != 0) {
        *error = "cannot start FreeType";
        return false;
    }
    if (FT_New_Face(ft.lib, want.path.c_str(), 0, &ft.face) != 0) {
        *error = "cannot read font file " + want.path;
        return false;
    }
    FT_Face face = ft.face;
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(want.points * 64)), 300, 300);
    if (want.slant) {
        FT_Matrix shear = {0x10000, 0x3000, 0, 0x10000};  // about 10.6 degrees
        FT_Set_Transform(face, &shear, nullptr);
    }

    // Fixed pitch in whole dots, since the printer rounds its HMI to dots.
    int space_qd = 0;
    if (FT_Load_Char(face, ' ', FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0)
        space_qd = 4 * Dots(face->glyph->advance.x);
    if (space_qd <= 0) {
        *error = "no space character in " + want.path;
        return false;
    }

    font = SoftFont{};
    font.type = 2;
    font.spacing = want.fixed ? 0 : 1;
    font.symbolset = kPc8;
    font.pitch = space_qd;
    font.points = want.points;
    font.style = want.style;
    font.typeface = want.typeface;
    font.serifstyle = want.serifstyle;
    font.name = want.name;
    font.underline = Dots(FT_MulFix(face->underline_position, face->size->metrics.y_scale));
    for (int code = 0; code < 256; ++code) {
        SoftGlyph g;
        if (!DrawnCode(code) || !LoadGlyph(face, code, want.fixed ? space_qd : 0, g)) continue;
        if (code == 'x') font.xheight = 4 * g.top;
        font.glyphs.push_back(std::move(g));
    }
    return true;
}

}  // namespace vexmoor
