/*
 * Turns a PCL byte stream into 300 dpi page images by playing the printer. RenderPcl reads the
 * bytes, sends escape sequences through ReadPclEscape to Execute or TwoCharacter, and prints the
 * rest with PrintPclChar; one Pcl struct carries the cursor, margins, fonts and current page
 * between them. A font is downloaded in order: its ID, FontHeader, then a character code and
 * CharacterData for each glyph. EmitPclPage counts a page and hands it on, and StartPclPage must
 * follow before more is drawn. When the caller returns false, `stopped` ends the run.
 */
#include "pcl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "romfont.h"

namespace vexmoor {

namespace {

// Downloaded glyph bitmaps may take this much memory in all; compressed
// characters could otherwise turn a small file into a large allocation.
constexpr size_t kMaxGlyphBytes = size_t(64) << 20;

// The printer's own font when no soft font is selected: 12-point, 10 cpi.
constexpr double kInternalPitch = 30;
// 12 points at 300 dpi: 12 / 72 * 300 = 50 dots.
constexpr double kInternalEm = 50;
constexpr int kFixedUnderlineDepth = 5;  // dots below the baseline
constexpr int kUnderlineHeight = 3;

struct SoftGlyph {
    // `left` is added to the cursor and `top` is the height of row 0 above the baseline: a
    // baseline at 200 and a top of 30 put row 0 at 170.
    int left = 0, top = 0, width = 0, height = 0;
    int delta = 0;              // escapement, quarter-dots
    // May be shorter than the full bitmap, so readers have to check the index; what is absent
    // counts as white.
    std::vector<uint8_t> bits;  // rows of (width + 7) / 8 bytes, as far as sent
};

struct SoftFont {
    // Decides in FontTypePrints which codes print.
    int type = 0;
    int spacing = 0;             // 0 fixed, 1 proportional
    double pitch = 0;            // dots
    int underline_distance = 0;  // dots above the baseline (negative: below)
    // A permanent font survives a reset and leaves only when deleted or replaced.
    bool permanent = false;
    std::map<int, SoftGlyph> glyphs;
};

// The state of one run. `out` and `log` are references, so both must outlive it. Distances are in
// dots of 1/300 inch.
struct Pcl {
    const PageOut& out;
    RenderLog& log;
    PageChoice choice;
    RomFont rom;
    PaperSize paper = kDefaultPaper;
    Page page;
    // Pages ended so far; the current page's number is one more.
    int pages = 0;
    bool stopped = false;
    double x = 0;  // from the logical page's left edge
    double y = 0;  // from the paper's top edge
    double hmi = kInternalPitch, vmi = 50;
    // Margins are measured from the logical page's left edge, text_length from the top margin
    // down.
    double left_margin = 0, right_margin = 0, text_length = 0;
    bool perforation_skip = true;
    bool wrap = false;
    // Bit 0 adds a line feed to CR; bit 1 adds a carriage return to LF and FF. So 3 does both.
    int line_termination = 0;
    std::map<int, SoftFont> fonts;
    std::set<int> headers_sent;  // font IDs the stream has sent a header for
    // The sum of `bits` sizes over the glyphs of all fonts. Code that adds, replaces or removes a
    // glyph must keep it in step, or the limit in Budget drifts.
    size_t glyph_bytes = 0;
    int last_id = 0, last_code = 0;
    int primary = -1;  // soft font ID, -1 = the internal font
    int spacing = 0;   // spacing entry of the font-select table
    bool underline = false, floating = false;
    // Where the pending underline starts. Nothing is inked until FlushUnderline draws the stretch
    // from here to the cursor.
    double ul_x = 0, ul_y = 0;
    int ul_depth = kFixedUnderlineDepth;

    Pcl(const PageOut& o, RenderLog& l, const PageChoice& c) : out(o), log(l), choice(c) {}
};

double LogicalWidth(const Pcl& p) { return p.paper.width - 2 * p.paper.offset; }
// Three quarters of a line below the top margin: 37.5 dots at the usual spacing of 50.
double FirstBaseline(const Pcl& p) { return kPclTopMargin + 0.75 * p.vmi; }

// Call only once the previous page has been counted, as the page choice goes by pages + 1. The
// cursor and margins are left alone.
void StartPclPage(Pcl& p) {
    bool drawn = p.choice.Drawn(p.pages + 1);
    p.page = drawn ? BlankPage(p.paper.width, p.paper.height, 300) : UndrawnPage(p.paper.width, p.paper.height, 300);
    p.page.clip_x0 = p.page.clip_y0 = kPclPrintableBorder;
    p.page.clip_x1 = p.paper.width - kPclPrintableBorder;
    p.page.clip_y1 = p.paper.height - kPclPrintableBorder;
}

void ResetMargins(Pcl& p) {
    p.left_margin = 0;
    p.right_margin = LogicalWidth(p);
    p.text_length = p.paper.height - kPclTopMargin - 150;  // half-inch bottom margin
}

// Null stands for the internal font.
SoftFont* CurrentFont(Pcl& p) {
    if (p.primary < 0) return nullptr;
    auto it = p.fonts.find(p.primary);
    return it == p.fonts.end() ? nullptr : &it->second;
}

int FontDepth(Pcl& p) {
    SoftFont* f = CurrentFont(p);
    // The header counts upwards from the baseline and the depth downwards, hence the sign: -5
    // becomes 5.
    return f ? -f->underline_distance : kFixedUnderlineDepth;
}

// Draws the pending stretch, then starts a new one at the cursor, so a second call without a move
// draws nothing.
void FlushUnderline(Pcl& p) {
    if (!p.underline) return;
    if (p.x > p.ul_x) {
        int x0 = int(std::lround(p.paper.offset + p.ul_x));
        int x1 = int(std::lround(p.paper.offset + p.x));
        InkRect(p.page, x0, int(std::lround(p.ul_y)) + p.ul_depth, x1 - x0, kUnderlineHeight);
    }
    p.ul_x = p.x;
    p.ul_y = p.y;
    p.ul_depth = p.floating ? FontDepth(p) : kFixedUnderlineDepth;
}

// Every cursor move goes through here: the underline is drawn up to the old
// position when the move goes left or changes line.
void MoveTo(Pcl& p, double nx, double ny) {
    nx = std::clamp(nx, 0.0, LogicalWidth(p));
    ny = std::clamp(ny, 0.0, double(p.paper.height));
    // A move right on the same line flushes nothing, so the gap is underlined along with the text.
    bool flush = p.underline && (ny != p.y || nx < p.x);
    if (flush) FlushUnderline(p);
    p.x = nx;
    p.y = ny;
    // Callers change one axis at a time, so this second call inks nothing; it only moves the start
    // of the stretch to the new position.
    if (flush) FlushUnderline(p);
}

// Every page is counted; only the chosen ones are handed on.
void EmitPclPage(Pcl& p) {
    if (p.stopped) return;
    p.log.pages = ++p.pages;
    if (p.page.overinked) p.log.Note(InkLimitNote());
    // A page that is only counted has no ink and is not handed on.
    if (Drawn(p.page) && !p.out(p.page)) p.stopped = true;
}

// Ends the page even if it is blank, unlike Reset and SetPaper. The underline is flushed first
// because it belongs to the old page; the column is kept.
void Eject(Pcl& p) {
    FlushUnderline(p);
    EmitPclPage(p);
    StartPclPage(p);
    p.y = FirstBaseline(p);
    p.ul_x = p.x;
    p.ul_y = p.y;
}

// Gives the glyphs' bytes back and returns to the internal font if this one was selected. The
// iterator is invalid afterwards.
void DropFont(Pcl& p, std::map<int, SoftFont>::iterator it) {
    for (const auto& [code, g] : it->second.glyphs) p.glyph_bytes -= g.bits.size();
    if (it->first == p.primary) {
        p.primary = -1;
        p.hmi = kInternalPitch;
    }
    p.fonts.erase(it);
}

void DropFonts(Pcl& p, bool permanent_too) {
    for (auto it = p.fonts.begin(); it != p.fonts.end();) {
        // Taken before DropFont, which erases the element `it` points to.
        auto next = std::next(it);
        if (permanent_too || !it->second.permanent) DropFont(p, it);
        it = next;
    }
}

void Reset(Pcl& p) {
    // A page without marks is not emitted, so a reset at the start of a job or after a form feed
    // adds no blank page.
    if (p.page.marked) {
        FlushUnderline(p);
        EmitPclPage(p);
    }
    // Permanent fonts stay in memory, but none remains selected.
    DropFonts(p, false);
    p.primary = -1;
    p.spacing = 0;
    p.hmi = kInternalPitch;
    p.vmi = 50;
    p.paper = kDefaultPaper;
    p.perforation_skip = true;
    p.wrap = false;
    p.line_termination = 0;
    p.underline = false;
    // The paper must be set by now, since the page and margins are sized from it, and vmi before
    // the first baseline is worked out.
    StartPclPage(p);
    ResetMargins(p);
    p.x = 0;
    p.y = FirstBaseline(p);
}

// A marked page is ended even when the new size equals the old; an unmarked one is replaced
// without being counted.
void SetPaper(Pcl& p, const PaperSize& paper) {
    if (p.page.marked) {
        FlushUnderline(p);
        EmitPclPage(p);
    }
    p.paper = paper;
    StartPclPage(p);
    ResetMargins(p);
    p.x = 0;
    p.y = FirstBaseline(p);
    // Underlining stays on across the change, so its start has to follow the cursor.
    p.ul_x = p.x;
    p.ul_y = p.y;
}

void SelectFont(Pcl& p, int id) {
    auto it = p.fonts.find(id);
    if (it == p.fonts.end()) {  // an ID with no font changes nothing
        // A font whose header came but was refused, or that was deleted since, is not reported as
        // missing from the stream.
        if (!p.headers_sent.count(id)) {
            p.log.fonts_not_downloaded.insert(id);
            p.log.NotDownloaded(p.pages + 1);
        }
        return;
    }
    p.primary = id;
    p.spacing = it->second.spacing;
    // Text advances in whole dots: a pitch of 30.2 becomes 30.
    p.hmi = std::round(it->second.pitch);
    // A floating underline takes the deepest position of the fonts used in its stretch.
    if (p.underline && p.floating) p.ul_depth = std::max(p.ul_depth, FontDepth(p));
}

void PclLineFeed(Pcl& p) {
    double ny = p.y + p.vmi;
    // With perforation skip, a line beyond the text area starts a new page at its first baseline.
    // Without it, only the paper's end does.
    if ((p.perforation_skip && ny > kPclTopMargin + p.text_length) || ny > p.paper.height) Eject(p);
    else MoveTo(p, p.x, ny);
}

void CarriageReturn(Pcl& p) { MoveTo(p, p.left_margin, p.y); }

bool FontTypePrints(int type, int c) {
    if (type == 2) return !(c == 0 || (c >= 7 && c <= 15) || c == 27);
    // HP's own printers print 160-255 from a type 0 font as from type 1.
    return (c >= 32 && c <= 127) || c >= 160;
}

void DrawGlyph(Pcl& p, const SoftGlyph& g) {
    // The offset turns a logical position into a paper pixel before the glyph's own displacement
    // is applied.
    int px = int(std::lround(p.paper.offset + p.x)) + g.left;
    int py = int(std::lround(p.y)) - g.top;
    size_t row_bytes = size_t(g.width + 7) / 8;
    // Only the part that can reach the paper is looked at.
    int r0 = std::max(0, p.page.clip_y0 - py), r1 = std::min(g.height, p.page.clip_y1 - py);
    int c0 = std::max(0, p.page.clip_x0 - px), c1 = std::min(g.width, p.page.clip_x1 - px);
    if (r0 >= r1 || c0 >= c1 || !TakeInk(p.page, int64_t{r1 - r0} * (c1 - c0))) return;
    // On an undrawn page one landed dot is enough, so the rows end once the page is marked.
    for (int r = r0; r < r1 && (Drawn(p.page) || !p.page.marked); ++r) {
        size_t base = size_t(r) * row_bytes;
        // A bitmap cut short simply ends here.
        if (base >= g.bits.size()) break;
        for (int c = c0; c < c1; ++c) {
            size_t i = base + size_t(c) / 8;
            if (i < g.bits.size() && (g.bits[i] & (0x80 >> (c & 7)))) InkDot(p.page, px + c, py + r);
        }
    }
}

void PrintPclChar(Pcl& p, int c) {
    SoftFont* f = CurrentFont(p);
    const SoftGlyph* glyph = nullptr;
    if (f) {
        // A code the font type excludes neither prints nor moves the cursor.
        if (!FontTypePrints(f->type, c)) return;
        auto it = f->glyphs.find(c);
        if (it != f->glyphs.end()) glyph = &it->second;
    } else if (c < 32 || (c >= 127 && c < 160)) {
        return;
    }
    // Undefined printable codes move like a space.
    double advance = (glyph && p.spacing == 1) ? glyph->delta / 4.0 : p.hmi;
    // The test against the left margin keeps a character wider than the line from wrapping when it
    // already stands at the start.
    if (p.wrap && p.x + advance > p.right_margin && p.x > p.left_margin) {
        CarriageReturn(p);
        PclLineFeed(p);
    }
    // Text starting at or beyond the margin is dropped and the cursor stays. A character that
    // starts before it is drawn whole.
    if (p.x >= p.right_margin) return;
    if (glyph) {
        DrawGlyph(p, *glyph);
    } else if (!f && c != 32) {
        if (!DrawRomChar(p.page, p.rom, c, p.paper.offset + p.x, p.y, kInternalEm, kInternalEm, false))
            p.log.Note("text in the internal font (no font file " + std::string(kRomFontPath) + ")");
    }
    if (p.underline && p.floating) p.ul_depth = std::max(p.ul_depth, FontDepth(p));
    // The clamp matters on the left as well, because a glyph's delta can be negative.
    p.x = std::clamp(p.x + advance, 0.0, LogicalWidth(p));
}

// High byte first. The caller must have checked that i + 1 lies within the data.
int U16(std::string_view d, size_t i) { return uint8_t(d[i]) * 256 + uint8_t(d[i + 1]); }
// 0xFFFB reads as -5.
int S16(std::string_view d, size_t i) { return int16_t(uint16_t(U16(d, i))); }

void FontHeader(Pcl& p, std::string_view d) {
    // Recorded before any check, so even a refused header counts as sent. The old font is dropped
    // in that case too.
    p.headers_sent.insert(p.last_id);
    auto old = p.fonts.find(p.last_id);
    if (old != p.fonts.end()) DropFont(p, old);  // a new header replaces the font
    if (d.size() < 64) return p.log.Note("font header shorter than 64 bytes");
    if (d[2] != 0) return p.log.Note("font header format " + std::to_string(uint8_t(d[2])));
    SoftFont f;
    f.type = uint8_t(d[3]);
    int cell_w = U16(d, 8), cell_h = U16(d, 10);
    int orientation = uint8_t(d[12]);
    f.spacing = uint8_t(d[13]);
    // Bytes 16 and 17 hold quarter-dots and byte 40 adds 1/256ths of one, so the sum is in 1/1024
    // dot: 120 and 128 give 30848 / 1024 = 30.125.
    f.pitch = (U16(d, 16) * 256 + uint8_t(d[40])) / 1024.0;
    f.underline_distance = int8_t(d[30]);
    if (f.type > 2 || f.spacing > 1) return p.log.Note("font header with bad field values");
    if (orientation != 0) return p.log.Note("landscape font");
    if (cell_w < 1 || cell_h < 1 || cell_w > kPclMaxCell || cell_h > kPclMaxCell)
        return p.log.Note("font cell larger than the page");
    p.fonts[p.last_id] = std::move(f);
}

// Reserves memory before a glyph is stored. On refusal the count is unchanged and the caller must
// store nothing.
bool Budget(Pcl& p, size_t bytes) {
    if (p.glyph_bytes + bytes > kMaxGlyphBytes) {
        p.log.Note("glyphs beyond " + std::to_string(kMaxGlyphBytes >> 20) + " MiB");
        return false;
    }
    p.glyph_bytes += bytes;
    return true;
}

// Rows of alternating white and black runs, each row followed by how often
// it repeats.
std::vector<uint8_t> DecompressRows(std::string_view raster, int width, int height) {
    size_t row_bytes = size_t(width + 7) / 8;
    std::vector<uint8_t> bits(row_bytes * size_t(height), 0);
    size_t i = 0;
    int row = 0;
    while (row < height && i < raster.size()) {
        int repeat = uint8_t(raster[i++]);
        int col = 0;
        bool black = false;
        uint8_t* line = bits.data() + size_t(row) * row_bytes;
        while (col < width && i < raster.size()) {
            int run = uint8_t(raster[i++]);
            for (int c = col; black && c < std::min(col + run, width); ++c) line[c / 8] |= uint8_t(0x80 >> (c & 7));
            col += run;
            // The colour flips even after a run of 0, so a run over 255 can be split: 255, 0, 45
            // makes 300 dots of one colour.
            black = !black;
        }
        for (int r = 1; r <= repeat && row + r < height; ++r)
            std::copy(line, line + row_bytes, bits.data() + size_t(row + r) * row_bytes);
        row += 1 + repeat;
    }
    return bits;
}

void CharacterData(Pcl& p, std::string_view d) {
    auto fit = p.fonts.find(p.last_id);
    if (fit == p.fonts.end()) return p.log.Note("character for a font not downloaded");
    if (d.size() < 2 || d[0] != 4) return p.log.Note("character descriptor format");
    SoftFont& f = fit->second;
    if (d[1] != 0) {  // continuation: more raster for the last character
        auto git = f.glyphs.find(p.last_code);
        if (git == f.glyphs.end()) return;
        SoftGlyph& g = git->second;
        size_t want = size_t(g.width + 7) / 8 * size_t(g.height);
        // Takes no more than the bitmap still lacks: with 120 bytes wanted and 100 held, an offer
        // of 50 adds 20.
        size_t take = std::min(d.size() - 2, want - std::min(want, g.bits.size()));
        if (!Budget(p, take)) return;
        g.bits.insert(g.bits.end(), d.begin() + 2, d.begin() + 2 + std::ptrdiff_t(take));
        return;
    }
    if (d.size() < 16) return p.log.Note("character descriptor shorter than 16 bytes");
    int cls = uint8_t(d[3]);
    // The descriptor's stated length, counted from byte 2, decides where the raster begins; 14
    // puts it at byte 16.
    size_t start = 2 + uint8_t(d[2]);
    SoftGlyph g;
    g.left = S16(d, 6);
    g.top = S16(d, 8);
    g.width = U16(d, 10);
    g.height = U16(d, 12);
    g.delta = S16(d, 14);
    if (p.last_code < 0 || p.last_code > 255) return p.log.Note("character code above 255");
    if ((cls != 1 && cls != 2) || d[4] != 0 || start < 16)
        return p.log.Note("character descriptor with bad field values");
    if (g.width < 1 || g.height < 1 || g.width > kPclMaxCell || g.height > kPclMaxCell)
        return p.log.Note("character larger than the page");
    // substr throws when the start lies beyond the end, hence the min.
    std::string_view raster = d.substr(std::min(start, d.size()));
    size_t want = size_t(g.width + 7) / 8 * size_t(g.height);
    // Raw raster is charged for the bytes that arrived, compressed raster for the full bitmap,
    // which DecompressRows allocates whatever the data's length.
    if (!Budget(p, cls == 1 ? std::min(want, raster.size()) : want)) return;
    if (cls == 1) g.bits.assign(raster.begin(), raster.begin() + std::ptrdiff_t(std::min(want, raster.size())));
    else g.bits = DecompressRows(raster, g.width, g.height);
    auto old = f.glyphs.find(p.last_code);
    // The replaced glyph's bytes are given back only here, so for a moment both count against the
    // limit.
    if (old != f.glyphs.end()) p.glyph_bytes -= old->second.bits.size();
    f.glyphs[p.last_code] = std::move(g);
}

// Works on the font and character last named by ESC *c#D and ESC *c#E. Naming one that does not
// exist changes nothing in the delete and permanence cases.
void FontControl(Pcl& p, int v) {
    auto it = p.fonts.find(p.last_id);
    switch (v) {
    case 0: return DropFonts(p, true);
    case 1: return DropFonts(p, false);
    case 2:
        if (it != p.fonts.end()) DropFont(p, it);
        return;
    case 3:
        if (it != p.fonts.end()) {
            auto g = it->second.glyphs.find(p.last_code);
            if (g != it->second.glyphs.end()) {
                p.glyph_bytes -= g->second.bits.size();
                it->second.glyphs.erase(g);
            }
        }
        return;
    case 4:
    case 5:
        if (it != p.fonts.end()) it->second.permanent = v == 5;
        return;
    case 6:
        // Copies the selected font to the last ID. The internal font cannot be copied, and a copy
        // onto itself is skipped.
        if (SoftFont* f = CurrentFont(p); f && p.primary != p.last_id) {
            size_t bytes = 0;
            for (const auto& [code, g] : f->glyphs) bytes += g.bits.size();
            if (!Budget(p, bytes)) return;
            SoftFont copy = *f;
            copy.permanent = false;
            if (it != p.fonts.end()) DropFont(p, it);
            p.fonts[p.last_id] = std::move(copy);
        }
        return;
    default: p.log.Note("ESC *c" + std::to_string(v) + "F");
    }
}

struct Command {
    char pchar = 0, group = 0, term = 0;  // term in upper case
    double value = 0;
    bool sign = false;  // a signed value moves relative
};

// '#' replaces the value, so that the same command with different values is counted under one
// warning.
std::string Kind(const Command& c) {
    std::string k = "ESC ";
    k += c.pchar;
    if (c.group) k += c.group;
    k += '#';
    k += c.term;
    return k;
}

// The data is skipped even when Execute does not know the command; otherwise its bytes would be
// read as text and commands.
bool TakesData(const Command& c) { return c.term == 'W' || (c.pchar == '&' && c.group == 'p' && c.term == 'X'); }

// Packs the three characters into one integer so that a command can be a case label; an absent
// group is 0.
constexpr int CommandKey(char a, char b, char c) { return (a << 16) | (b << 8) | c; }

// A case that handles its command returns. One that breaks out, on a value it does not take,
// reaches the note at the end.
void Execute(Pcl& p, const Command& c, std::string_view data) {
    double v = c.value;
    int iv = int(v);
    switch (CommandKey(c.pchar, c.group, c.term)) {
    case CommandKey('&', 'l', 'A'):
        if (iv == kA4.code) return SetPaper(p, kA4);
        if (iv == kLetter.code) return SetPaper(p, kLetter);
        break;
    case CommandKey('&', 'l', 'C'):
        if (v >= 0 && v <= 336) {  // at most 7 inches
            // The value is in 1/48 inch: 8 gives 50 dots, or 6 lines to the inch.
            p.vmi = v * 300 / 48;
            return;
        }
        break;
    case CommandKey('&', 'l', 'D'):
        for (int lpi : {1, 2, 3, 4, 6, 8, 12, 16, 24, 48})
            if (iv == lpi) {
                p.vmi = 300.0 / lpi;
                return;
            }
        break;
    case CommandKey('&', 'l', 'L'):
        if (iv == 0 || iv == 1) {
            p.perforation_skip = iv == 1;
            return;
        }
        break;
    case CommandKey('&', 'l', 'O'):
        if (iv == 0) return;
        break;
    case CommandKey('*', 'p', 'X'): return MoveTo(p, c.sign ? p.x + v : v, p.y);
    // An absolute position counts from the top margin, while p.y counts from the paper's edge.
    case CommandKey('*', 'p', 'Y'): return MoveTo(p, p.x, c.sign ? p.y + v : kPclTopMargin + v);
    // Values are in 1/720 inch: 720 moves 300 dots.
    case CommandKey('&', 'a', 'H'): return MoveTo(p, (c.sign ? p.x : 0) + v * 300 / 720, p.y);
    case CommandKey('&', 'a', 'V'): return MoveTo(p, p.x, (c.sign ? p.y : kPclTopMargin) + v * 300 / 720);
    case CommandKey('&', 'a', 'C'): return MoveTo(p, (c.sign ? p.x : 0) + v * p.hmi, p.y);
    case CommandKey('&', 'a', 'R'): return MoveTo(p, p.x, (c.sign ? p.y : FirstBaseline(p)) + v * p.vmi);
    case CommandKey('&', 'a', 'L'):
        // A left margin beyond the right one is ignored; otherwise the cursor is pushed up to it
        // if it stands further left.
        if (v * p.hmi <= p.right_margin) {
            p.left_margin = v * p.hmi;
            if (p.x < p.left_margin) MoveTo(p, p.left_margin, p.y);
        }
        return;
    case CommandKey('&', 'a', 'M'):
        // The margin is the far edge of the named column: 79 at 30 dots gives 2400.
        if ((v + 1) * p.hmi > p.left_margin) p.right_margin = std::min((v + 1) * p.hmi, LogicalWidth(p));
        return;
    // The value is in 1/120 inch: 12 gives 30 dots.
    case CommandKey('&', 'k', 'H'): p.hmi = std::round(v * 2.5); return;
    case CommandKey('&', 'k', 'G'):
        if (iv >= 0 && iv <= 3) {
            p.line_termination = iv;
            return;
        }
        break;
    case CommandKey('&', 's', 'C'): p.wrap = iv == 0; return;
    case CommandKey('&', 'd', 'D'):
        if (iv != 0 && iv != 3) break;
        if (!p.underline) {  // enabling again while on changes nothing
            p.underline = true;
            p.floating = iv == 3;
            p.ul_x = p.x;
            p.ul_y = p.y;
            p.ul_depth = p.floating ? FontDepth(p) : kFixedUnderlineDepth;
        }
        return;
    case CommandKey('&', 'd', '@'):
        // Must come before the switch-off, as FlushUnderline does nothing once `underline` is
        // false.
        FlushUnderline(p);
        p.underline = false;
        return;
    case CommandKey('*', 'c', 'D'): p.last_id = std::clamp(iv, 0, 32767); return;
    case CommandKey('*', 'c', 'E'): p.last_code = std::clamp(iv, 0, 65535); return;
    case CommandKey('*', 'c', 'F'): return FontControl(p, iv);
    case CommandKey(')', 's', 'W'): return FontHeader(p, data);
    case CommandKey('(', 's', 'W'): return CharacterData(p, data);
    case CommandKey('(', 's', 'P'):
        if (iv == 0 || iv == 1) {
            p.spacing = iv;
            return;
        }
        break;
    case CommandKey('(', 0, 'X'): return SelectFont(p, iv);
    case CommandKey('(', 0, '@'):
        if (iv == 3) {
            p.primary = -1;
            p.spacing = 0;
            p.hmi = kInternalPitch;
            return;
        }
        break;
    default:
        // A symbol set for the primary font: only the internal font has
        // more than one, and it draws Latin-1 whatever is chosen.
        if (c.pchar == '(' && c.group == 0 && c.term != 'X' && c.term != '@') return;
    }
    p.log.Note(Kind(c));
}

void TwoCharacter(Pcl& p, char c) {
    switch (c) {
    case 'E': return Reset(p);
    case '9':
        p.left_margin = 0;
        p.right_margin = LogicalWidth(p);
        return;
    // Half a line down. MoveTo stops at the paper's end, so this never ejects the page.
    case '=': return MoveTo(p, p.x, p.y + p.vmi / 2);
    default: p.log.Note(std::string("ESC ") + c);
    }
}

bool InRange(uint8_t b, int lo, int hi) { return b >= lo && b <= hi; }

// Reads one escape sequence; pos is just past the ESC byte.
void ReadPclEscape(Pcl& p, std::string_view d, size_t& pos) {
    if (pos >= d.size()) return p.log.Note("truncated escape sequence");
    uint8_t first = uint8_t(d[pos]);
    if (InRange(first, 48, 126)) {
        ++pos;
        return TwoCharacter(p, char(first));
    }
    // The byte is not consumed, so RenderPcl reads it next as ordinary input.
    if (!InRange(first, 33, 47)) return p.log.Note("ESC followed by a byte that starts no command");
    ++pos;
    Command c;
    c.pchar = char(first);
    if (pos < d.size() && InRange(uint8_t(d[pos]), 96, 126)) c.group = d[pos++];
    // A lower-case terminator keeps the prefix for another command: ESC &l6d1L runs &l6D, then
    // &l1L. The loop also ends if a command's page output stopped the run.
    while (!p.stopped) {
        c.value = 0;
        c.sign = false;
        bool negative = false;
        if (pos < d.size() && (d[pos] == '+' || d[pos] == '-')) {
            c.sign = true;
            negative = d[pos++] == '-';
        }
        while (pos < d.size() && InRange(uint8_t(d[pos]), '0', '9')) {
            if (c.value < 1e7) c.value = c.value * 10 + (d[pos] - '0');
            ++pos;
        }
        if (pos < d.size() && d[pos] == '.') {
            double scale = 0.1;
            for (++pos; pos < d.size() && InRange(uint8_t(d[pos]), '0', '9'); ++pos, scale /= 10)
                c.value += (d[pos] - '0') * scale;
        }
        if (negative) c.value = -c.value;
        // Bounds the value so that it fits the int casts in Execute.
        c.value = std::clamp(c.value, -32767.0, 65535.0);
        if (pos >= d.size()) return p.log.Note("truncated escape sequence");
        uint8_t t = uint8_t(d[pos]);
        bool last = InRange(t, 64, 94);
        if (!last && !InRange(t, 96, 126)) return p.log.Note("escape sequence broken by a stray byte");
        ++pos;
        c.term = char(last ? t : t - 32);
        std::string_view data;
        if (TakesData(c)) {
            // A negative length counts as 0.
            size_t count = size_t(std::max(0.0, c.value));
            if (count > d.size() - pos) {
                p.log.Note("data cut short by the end of the file");
                count = d.size() - pos;
            }
            data = d.substr(pos, count);
            pos += count;
        }
        Execute(p, c, data);
        if (last) return;
    }
}

}  // namespace

void RenderPcl(std::string_view d, const PageOut& out, RenderLog& log, const PageChoice& choice) {
    Pcl p(out, log, choice);
    // Sets up the first page, margins and cursor; nothing is emitted, as no page is marked yet.
    Reset(p);
    size_t pos = 0;
    while (pos < d.size() && !p.stopped) {
        uint8_t b = uint8_t(d[pos++]);
        switch (b) {
        case 27: ReadPclEscape(p, d, pos); break;
        case '\r':
            CarriageReturn(p);
            if (p.line_termination & 1) PclLineFeed(p);
            break;
        case '\n':
            if (p.line_termination & 2) CarriageReturn(p);
            PclLineFeed(p);
            break;
        case '\f':
            // Eject keeps the column, so the return to the margin is done separately.
            if (p.line_termination & 2) CarriageReturn(p);
            Eject(p);
            break;
        case '\b': MoveTo(p, std::max(p.left_margin, p.x - p.hmi), p.y); break;
        case '\t':
            // A column width of 0 would make the division below meaningless, so the tab is
            // ignored.
            if (p.hmi > 0) {
                double tab = 8 * p.hmi;
                // Stops lie every 8 columns from the left margin: at 30 dots a column, 250 dots in
                // leads to stop 2, at 480.
                double n = std::floor((p.x - p.left_margin) / tab) + 1;
                MoveTo(p, std::min(p.left_margin + n * tab, p.right_margin), p.y);
            }
            break;
        case 14: log.Note("SO (secondary font)"); break;
        case 15: break;  // SI: the primary font is the only one in use
        default: PrintPclChar(p, b);
        }
    }
    // What a printer would hold until the next page: shown rather than lost.
    if (p.page.marked) {
        // The underline may still be pending and has to reach the page before it is handed on.
        FlushUnderline(p);
        EmitPclPage(p);
    }
}

}  // namespace vexmoor
