// The renderer: any rectangle of squares at any size, as RGBA pixels. The
// picture streams its bands through it and the server its tiles, so both
// show a square alike.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>

#include "hunt.h"
#include "image.h"
#include "palette.h"
#include "tables.h"

namespace vexmoor {

// How squares become pixels: `pixels` to a square's side, or, for maps too
// large for that, one pixel for `block` x `block` squares (the terrain most
// of them have, a structure among them winning over none).
struct Scale {
    int pixels = 1;
    int block = 1;
};

// From how many pixels a square shows its symbols and scouted flag, its
// items, and grid lines.
constexpr int SYMBOL_PIXELS = 16;
constexpr int ITEM_PIXELS = 32;
constexpr int GRID_PIXELS = 4;

// The squares to draw: XX columns of YY rows; `read` puts the records of
// column x from row y0 on, n of them, into out and returns how many it read.
struct MapArea {
    int XX = 0, YY = 0;
    std::function<size_t(int x, int y0, int n, uint8_t* out)> read;
};

// What a drawing showed.
struct Drawn {
    std::bitset<256> terrains;
    std::bitset<64> structures;  // structure codes drawn; 0 (none) is never set
    int64_t matches = 0;         // squares ringed
    bool complete = true;        // false when a record could not be read
    void Add(const Drawn& other);
};

// Pixels that `squares` squares take at the scale.
int MapPixels(int squares, Scale sc);

// Draws out.width x out.height pixels of the whole map's drawing, from its
// pixel (px0, py0); a negative px0 leaves a margin on the left. Pixels past
// the map, or of records that could not be read, stay as they were. `mark`,
// when given, rings the squares it matches. The columns are shared among
// `threads` threads. A painted `out` (image.h) takes the squares by their
// colours' numbers, for a drawing that DrawsByNumbers.
void RenderArea(const MapArea& map, const NameTables& names, Scale sc, const HuntTarget* mark, Colors colors, int px0,
                int py0, Image& out, int threads, Drawn* drawn);

// Whether a drawing at this scale is of flat colours that a palette numbers:
// a pixel a square or a block of squares, with no rings.
bool DrawsByNumbers(Scale sc, const HuntTarget* mark, Colors colors);

// The one square that stands for a block of squares: the terrain most of
// them have (the lowest code of a tie), scouted when most are, and the
// structure most of those with one have. The block is rows row0 to
// row0 + nrows - 1 of `ncols` columns of records `stride` bytes apart (the
// terrain and structure bytes first).
square Representative(const uint8_t* const* columns, int ncols, int row0, int nrows, size_t stride);

// One square drawn at s pixels with its top left at (x, y), cut to the clip
// (also the legend's samples). Rings it when `ringed`.
void DrawSquare(Image& img, Clip clip, int x, int y, int s, const square& sq, const NameTables& names, bool ringed,
                Colors colors);

// A legend's sample, s pixels a side: terrain `terrain` on its ground, or,
// when `terrain` is -1, structure `structure` on light grey; the symbol
// fills the box.
void DrawSample(Image& img, Clip clip, int x, int y, int s, int terrain, int structure, Colors colors);

}  // namespace vexmoor
