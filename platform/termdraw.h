// How the cells of the screen buffer look on a terminal: colours, pairs and
// glyphs. Pure functions, used by the terminal backend and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen.h"

namespace vexmoor {

// What the terminal can show: 16 foreground colours on 8 backgrounds, only 8
// colours (bright foregrounds become bold), or no colour at all.
enum class ColourMode { Sixteen, Eight, Mono };

ColourMode ChooseColourMode(bool has_colours, int colours, int pairs);

// The terminal's number for a PC colour (0-15): the PC counts blue as 1 and
// red as 4, terminals the other way round.
int TerminalColour(int pc_colour);

// Colour pair and attributes of a cell attribute byte. Pair 0 is the
// terminal's default; ColourPairs lists the others to define.
struct CellLook {
    short pair = 0;
    bool bold = false;
    bool reverse = false;
};
CellLook LookOf(uint8_t attr, ColourMode mode);

struct PairColours {
    short pair, fg, bg;  // terminal colour numbers
};
// Every pair LookOf may return, apart from pair 0.
std::vector<PairColours> ColourPairs(ColourMode mode);

// A code page 437 byte in a locale that is not UTF-8: box drawing and
// blocks as the terminal's line-drawing set (a VT100 letter), accented
// letters as their plain letters, whatever else cannot be shown as "?".
struct NarrowGlyph {
    char ch;
    bool line_drawing;
};
NarrowGlyph NarrowGlyphOf(uint8_t c);

// The final screen printed after leaving full-screen mode, from `first_line`
// on: the strings that select each colour, then the cells row by row with
// trailing black blanks left out, colours reset at the end of every row.
struct DumpCodes {
    std::string fg[16];  // bright ones include bold where the terminal needs it
    std::string bg[8];
    std::string reset;
    bool utf8 = true;  // characters as UTF-8, else plain ASCII
};
std::string ScreenDump(const Screen& s, const DumpCodes& codes, int first_line = 1);

}  // namespace vexmoor
