// The whole island in small, where the terminal has room beside or below
// the 80 x 25 map screen: one character cell for a block of squares (twice
// as many down as across), in the colour of the terrain most of them have,
// the window's place framed in white, the other editors' windows on the
// map in light cyan and a marked block in yellow. It is drawn into a panel
// of its own; the map
// screen's buffer never changes for it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screen.h"

namespace vexmoor {

constexpr int OVERVIEW_TERRAINS = 16;  // codes 0 to 14, and one for all others
// A terminal cell is about twice as tall as it is wide in the usual fonts
// (8 x 16 VGA, 9 x 18, 10 x 20, DejaVu Sans Mono about 1 : 2.0), so a
// picture cell covers twice as many squares down as across and the island
// keeps its shape.
constexpr int OVERVIEW_CELL_ASPECT = 2;
// The picture's cells are bounded, so a huge terminal costs no more.
constexpr int OVERVIEW_MAX_COLS = 400, OVERVIEW_MAX_LINES = 200;

struct Overview {
    Panel panel;                          // what the terminal shows
    int term_cols = -1, term_lines = -1;  // the size it was laid out for
    int XX = 0, YY = 0;
    int cols = 0, lines = 0;                                      // picture cells, inside a one-cell margin; 0: none
    int stride = 1;                                               // every stride-th map column is counted
    std::vector<std::array<uint32_t, OVERVIEW_TERRAINS>> counts;  // per picture cell
};

// Lays the panel out for the terminal's present size (reading the map again
// when the size or the map changed), draws it with the window's place and
// hands it to the terminal. Called before each key of the map screen.
struct EditorState;
void UpdateOverview(EditorState& st);

// After another program changed the map: counted again from the file (not
// waiting for a writer, the picture stays as it was then) and shown.
void RecountOverview(EditorState& st);

// Square (x, y) changed its terrain.
void OverviewChange(Overview& o, int x, int y, int old_ter, int new_ter);

// The map square in the middle of the picture cell at terminal column `col`
// and line `line` (counted from 1); false off the picture.
bool OverviewSquare(const Overview& o, int col, int line, int* x, int* y);

}  // namespace vexmoor
