/*
 * Turns screen cells into what a terminal can show, without touching the terminal itself.
 * ChooseColourMode picks the mode, LookOf maps an attribute byte to a pair number in that mode,
 * and ColourPairs lists the pairs to define by asking LookOf, so both agree on the numbering.
 * ScreenDump writes a whole screen as text, taking its glyphs from the same NarrowGlyphOf table
 * when the output is not UTF-8.
 */
#include "termdraw.h"

#include <algorithm>

#include "console.h"

namespace vexmoor {

namespace {

// Line-drawing letters for the box characters 0xB3 to 0xDA, by shape: double
// lines become single ones, since the VT100 set has no double lines.
const char kBoxLetters[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
// Plain letters for 0x80 to 0xAF.
const char kPlainLetters[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?"
    "?!<>";

bool BlankBlack(Cell c) { return (c.ch == ' ' || c.ch == 0) && CellBg(c) == BLACK; }

// The dump is plain text with no line-drawing set switched on, so the letters become ASCII: 0xC4
// gives 'q', then '-'.
void AppendNarrow(std::string& out, uint8_t c) {
    NarrowGlyph g = NarrowGlyphOf(c);
    if (!g.line_drawing) out.push_back(g.ch);
    else if (g.ch == 'q') out.push_back('-');
    else if (g.ch == 'x') out.push_back('|');
    else if (g.ch == 'a' || g.ch == '0') out.push_back('#');
    else out.push_back('+');
}

}  // namespace

ColourMode ChooseColourMode(bool has_colours, int colours, int pairs) {
    // The highest pair LookOf returns is 63 with eight colours and 1 + 15 * 8 + 7 = 128 with
    // sixteen; pair 0 counts too, hence 64 and 129.
    if (!has_colours || colours < 8 || pairs < 64) return ColourMode::Mono;
    if (colours >= 16 && pairs >= 129) return ColourMode::Sixteen;
    return ColourMode::Eight;
}

int TerminalColour(int pc_colour) {
    // Swaps bits 0 and 2; the bright bit is kept, so 9 becomes 4 + 8 = 12.
    static const int kSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kSwap[pc_colour & 7] + (pc_colour & 8);
}

CellLook LookOf(uint8_t attr, ColourMode mode) {
    int fg = attr & 15, bg = (attr >> 4) & 7;
    switch (mode) {
    case ColourMode::Sixteen: return {short(1 + fg * 8 + bg), false, false};
    case ColourMode::Eight:
        // Light grey on black lands on pair 0, which cannot be redefined.
        return {short((((fg & 7) ^ 7) << 3) | bg), (fg & 8) != 0, false};
    case ColourMode::Mono: break;
    }
    return {0, (fg & 8) != 0, bg != BLACK};
}

std::vector<PairColours> ColourPairs(ColourMode mode) {
    std::vector<PairColours> pairs;
    int fgs = mode == ColourMode::Sixteen ? 16 : mode == ColourMode::Eight ? 8 : 0;
    for (int fg = 0; fg < fgs; fg++)
        for (int bg = 0; bg < 8; bg++) {
            short pair = LookOf(Attr(fg, bg), mode).pair;
            if (pair != 0) pairs.push_back({pair, short(TerminalColour(fg)), short(TerminalColour(bg))});
        }
    return pairs;
}

NarrowGlyph NarrowGlyphOf(uint8_t c) {
    if (c >= 0x20 && c < 0x7F) return {char(c), false};
    if (c >= 0xB3 && c <= 0xDA) return {kBoxLetters[c - 0xB3], true};
    if (c >= 0xB0 && c <= 0xB2) return {'a', true};  // shades: checker board
    if (c >= 0xDB && c <= 0xDF) return {'0', true};  // blocks
    if (c >= 0x80 && c <= 0xAF) return {kPlainLetters[c - 0x80], false};
    if (c == 0 || c == 0xFF) return {' ', false};
    return {'?', false};
}

std::string ScreenDump(const Screen& s, const DumpCodes& codes, int first_line) {
    std::string out;
    for (int line = std::max(first_line, 1); line <= SCREEN_HEIGHT; line++) {
        const Cell* row = s.cells[line - 1];
        int end = SCREEN_WIDTH;
        while (end > 0 && BlankBlack(row[end - 1])) end--;
        // No attribute byte equals -1, so the first cell of each row sends its colours.
        int shown = -1;
        for (int x = 0; x < end; x++) {
            if (row[x].attr != shown) {
                shown = row[x].attr;
                // The reset comes first because bold from the previous cell would otherwise carry
                // over.
                out += codes.reset + codes.fg[CellFg(row[x])] + codes.bg[CellBg(row[x])];
            }
            if (codes.utf8) AppendUtf8(out, Cp437ToUnicode(row[x].ch));
            else AppendNarrow(out, row[x].ch);
        }
        out += codes.reset + "\n";
    }
    return out;
}

}  // namespace vexmoor
