#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "cp437.h"

#ifndef VEXMOOR_SANS_TTF
#error "the font files come from the build"
#endif

namespace vexmoor {

namespace {

struct Glyph {
    int left = 0, top = 0, width = 0, height = 0, advance = 0;
    std::vector<uint8_t> coverage;
};

// FreeType faces are not safe to share between threads, and the server
// draws tiles on several: every use goes through this one lock. Glyphs are
// rendered once per face, size and character and kept.
struct Fonts {
    std::mutex lock;
    FT_Library lib = nullptr;
    FT_Face faces[3] = {};
    bool loaded = false;
    std::map<std::tuple<int, int, char32_t>, Glyph> glyphs;
};

Fonts& TheFonts() {
    static Fonts fonts;
    return fonts;
}

// A path "slant:FILE" stands for an upright face to be slanted, when no
// italic file is installed.
bool OpenFace(FT_Library lib, std::string path, FT_Face* face, std::string* error) {
    bool slant = path.rfind("slant:", 0) == 0;
    if (slant) path = path.substr(6);
    if (FT_New_Face(lib, path.c_str(), 0, face) != 0) {
        *error = "Can't read font file '" + path + "'";
        return false;
    }
    if (slant) {
        FT_Matrix shear = {0x10000, 0x3000, 0, 0x10000};
        FT_Set_Transform(*face, &shear, nullptr);
    }
    return true;
}

const Glyph& GlyphOf(Fonts& f, Face face, int px, char32_t ch) {
    auto key = std::make_tuple(int(face), px, ch);
    auto it = f.glyphs.find(key);
    if (it != f.glyphs.end()) return it->second;
    Glyph& g = f.glyphs[key];
    FT_Face ft = f.faces[int(face)];
    FT_Set_Pixel_Sizes(ft, 0, FT_UInt(px));
    if (FT_Load_Char(ft, ch, FT_LOAD_RENDER) != 0) return g;
    const FT_Bitmap& bm = ft->glyph->bitmap;
    g.left = ft->glyph->bitmap_left;
    g.top = ft->glyph->bitmap_top;
    g.advance = int((ft->glyph->advance.x + 32) >> 6);
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
    g.width = int(bm.width);
    g.height = int(bm.rows);
    for (int y = 0; y < g.height; y++) {
        const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
        g.coverage.insert(g.coverage.end(), row, row + g.width);
    }
    // Coverage in 128 steps, a difference no eye sees, so that the greys of
    // black text on white fit a palette beside the map's colours.
    for (uint8_t& c : g.coverage) c = uint8_t((c & 0xfe) | c >> 7);
    return g;
}

}  // namespace

bool LoadFaces(std::string* error) {
    Fonts& f = TheFonts();
    std::lock_guard<std::mutex> hold(f.lock);
    if (f.loaded) return true;
    if (!f.lib && FT_Init_FreeType(&f.lib) != 0) {
        *error = "Can't start FreeType";
        return false;
    }
    const char* paths[3] = {VEXMOOR_SANS_TTF, VEXMOOR_MONO_TTF, VEXMOOR_ITALIC_TTF};
    for (int k = 0; k < 3; k++)
        if (!f.faces[k] && !OpenFace(f.lib, paths[k], &f.faces[k], error)) return false;
    f.loaded = true;
    return true;
}

int TextWidth(std::u32string_view text, Face face, int px) {
    Fonts& f = TheFonts();
    std::lock_guard<std::mutex> hold(f.lock);
    int w = 0;
    for (char32_t ch : text) w += GlyphOf(f, face, px, ch).advance;
    return w;
}

void DrawText(Image& img, Clip clip, int x, int baseline, std::u32string_view text, Face face, int px, Rgb colour) {
    clip.x0 = std::max(clip.x0, 0);
    clip.y0 = std::max(clip.y0, 0);
    clip.x1 = std::min(clip.x1, img.width);
    clip.y1 = std::min(clip.y1, img.height);
    Fonts& f = TheFonts();
    std::lock_guard<std::mutex> hold(f.lock);
    for (char32_t ch : text) {
        const Glyph& g = GlyphOf(f, face, px, ch);
        for (int gy = 0; gy < g.height; gy++) {
            int y = baseline - g.top + gy;
            if (y < clip.y0 || y >= clip.y1) continue;
            for (int gx = 0; gx < g.width; gx++) {
                int xx = x + g.left + gx;
                int c = g.coverage[size_t(gy) * size_t(g.width) + size_t(gx)];
                if (c && xx >= clip.x0 && xx < clip.x1) BlendPixel(img, xx, y, colour, c);
            }
        }
        x += g.advance;
    }
}

std::u32string Ascii(std::string_view s) { return std::u32string(s.begin(), s.end()); }

std::u32string FromCp437(std::string_view s) {
    std::u32string out;
    for (char c : s) out.push_back(Cp437ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace vexmoor
