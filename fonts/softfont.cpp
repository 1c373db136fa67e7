/*
 * Turns drawn canvases into glyphs, and a list of glyphs into the bytes of a LaserJet soft font
 * download. GlyphFromCanvas trims a canvas to its ink and measures from the reference point;
 * EncodeSoftFont writes the font header, with a cell that FontCell sizes over the whole list, then
 * the glyphs with their descriptors. Positions are whole dots while pitch and escapement are
 * quarter-dots, hence the divisions by 4.
 */
#include "softfont.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vexmoor {

SoftGlyph GlyphFromCanvas(int code, const Canvas& c, int refx, int refy, int deltax) {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            if (!Inked(c, x, y)) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    // That dot gets left 0, top 1 and size 1 x 1, and stays blank since no ink is found there.
    if (x1 < 0) x0 = x1 = refx, y0 = y1 = refy - 1;  // a pattern needs one dot at least
    SoftGlyph g;
    g.code = code;
    g.left = x0 - refx;
    g.top = refy - y0;
    g.width = x1 - x0 + 1;
    g.height = y1 - y0 + 1;
    g.deltax = deltax;
    // Rows are padded to whole bytes: 10 dots take 2 bytes, and x = 9 sets 0x40 in the second.
    int stride = (g.width + 7) / 8;
    g.rows.assign(size_t(stride) * size_t(g.height), 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (Inked(c, x0 + x, y0 + y)) g.rows[size_t(y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return g;
}

namespace {

// High byte first; a negative value goes out in two's complement, so -3 becomes FF FD.
void AppendBigEndian16(std::string& out, int v) {
    out.push_back(char((v >> 8) & 0xFF));
    out.push_back(char(v & 0xFF));
}

void Put8(std::string& out, int v) { out.push_back(char(v & 0xFF)); }

// The character cell that holds every glyph, relative to the reference point.
struct Cell {
    int width, height, baseline;
};

Cell FontCell(const SoftFont& font) {
    // With pitch 80 and one glyph of left -2, top 30, 20 x 40 dots and deltax 80, the cell is 22
    // wide and 40 high with its baseline at 30.
    int left = 0, right = font.pitch / 4, above = 1, below = 0;
    for (const SoftGlyph& g : font.glyphs) {
        left = std::min(left, g.left);
        right = std::max({right, g.left + g.width, g.deltax / 4});
        above = std::max(above, g.top);
        below = std::max(below, g.height - g.top);
    }
    return {right - left, above + below, above};
}

std::string Header(const SoftFont& font) {
    Cell cell = FontCell(font);
    double height = font.points * 1200 / 72;  // quarter-dots
    // Taken from the ends of the list, which holds only while the glyphs are in ascending code
    // order.
    int first = font.glyphs.empty() ? 0 : font.glyphs.front().code;
    int last = font.glyphs.empty() ? 0 : font.glyphs.back().code;
    int lower = 0, lowersum = 0;  // average width of the lower-case letters
    for (const SoftGlyph& g : font.glyphs)
        if (g.code >= 'a' && g.code <= 'z') ++lower, lowersum += g.deltax;
    std::string h;
    AppendBigEndian16(h, 64);  // descriptor size
    Put8(h, 0);                // header format: bitmap
    Put8(h, font.type);
    Put8(h, 0);  // style, high byte
    Put8(h, 0);  // reserved
    AppendBigEndian16(h, cell.baseline);
    AppendBigEndian16(h, cell.width);
    AppendBigEndian16(h, cell.height);
    Put8(h, 0);  // portrait
    Put8(h, font.spacing);
    AppendBigEndian16(h, font.symbolset);
    AppendBigEndian16(h, font.pitch);
    AppendBigEndian16(h, int(height));
    AppendBigEndian16(h, font.xheight);
    Put8(h, 0);  // width type: normal
    Put8(h, font.style);
    Put8(h, font.weight);
    Put8(h, font.typeface);
    Put8(h, 0);  // typeface, high byte
    Put8(h, font.serifstyle);
    Put8(h, 2);  // letter quality
    Put8(h, 0);  // normal placement
    Put8(h, font.underline);
    Put8(h, 3);                                            // underline thickness
    AppendBigEndian16(h, int(std::lround(height * 1.2)));  // text height: line spacing
    // Without lower-case letters the pitch is used, which also avoids dividing by zero.
    AppendBigEndian16(h, lower ? lowersum / lower : font.pitch);
    AppendBigEndian16(h, first);
    AppendBigEndian16(h, last);
    Put8(h, 0);  // pitch extended: pitches are whole dots
    // The fraction in 256ths: 10 points make 166.67 quarter-dots, sent above as 166 and here as
    // 170.
    Put8(h, int((height - int(height)) * 256));
    AppendBigEndian16(h, 0);  // cap height: the default
    AppendBigEndian16(h, 0);  // font number
    AppendBigEndian16(h, 0);
    // The 48 bytes so far and exactly 16 of name make the 64 the command announces, so the name is
    // cut or padded.
    std::string name = font.name.substr(0, 16);
    name.resize(16, ' ');
    h += name;
    return h;
}

}  // namespace

std::string EncodeSoftFont(const SoftFont& font) {
    std::string out = "\x1b)s64W" + Header(font);
    for (const SoftGlyph& g : font.glyphs) {
        std::string d;
        Put8(d, 4);   // format: LaserJet bitmap
        Put8(d, 0);   // not a continuation
        Put8(d, 14);  // descriptor size
        Put8(d, 1);   // class: bitmap
        Put8(d, 0);   // portrait
        Put8(d, 0);   // reserved
        AppendBigEndian16(d, g.left);
        AppendBigEndian16(d, g.top);
        AppendBigEndian16(d, g.width);
        AppendBigEndian16(d, g.height);
        AppendBigEndian16(d, g.deltax);
        d.append(g.rows.begin(), g.rows.end());
        out += "\x1b*c" + std::to_string(g.code) + "E";
        // The count covers 16 descriptor bytes and the rows, so d has to be complete first: a 10 x
        // 12 glyph gives 16 + 24 = 40.
        out += "\x1b(s" + std::to_string(d.size()) + "W" + d;
    }
    return out;
}

}  // namespace vexmoor
