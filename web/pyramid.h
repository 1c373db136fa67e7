// What the server keeps of the map between requests: the zoom geometry, and
// a pyramid of the map in small (each cell the one square that stands for a
// block), so that a tile of the whole island is drawn without reading the
// whole file; one for the whole map and one for the players' map, where
// every square not scouted is blank. Between readings of the file the
// server keeps a checksum of each chunk of squares, so that a change is seen
// and only the cells and the tiles it touches are drawn again.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "mapaccess.h"
#include "render.h"

namespace vexmoor {

constexpr int TILE_PIXELS = 256;
constexpr int SQUARE_PIXELS_MAX = 64;  // a square at the deepest zoom
constexpr int PYRAMID_SIDE = 2048;     // cells of the finest level, at most, a side
constexpr int CHUNK_SQUARES = 32;      // a side of a checksummed chunk
constexpr size_t CHUNK_COPIES = 256;   // chunks whose squares are kept, 8 KiB each

// Zoom z draws a square at SQUARE_PIXELS_MAX / 2^(zmax - z) pixels, or one
// pixel for a block of squares; at zoom 0 the whole map fits one tile.
struct Geometry {
    int XX = 0, YY = 0;
    int zmax = 0;
    int block0 = 1;  // squares a side of a cell of the pyramid's finest level
};

Geometry MakeGeometry(int XX, int YY);
Scale ZoomScale(const Geometry& g, int z);
// Whether tile (tx, ty) of zoom z holds any of the map.
bool TileInside(const Geometry& g, int z, int tx, int ty);

struct Rect {
    int x0, y0, x1, y1;  // squares x0 <= x < x1, y0 <= y < y1
};

// The two maps the server shows: the whole map, and the players' map, where
// every square that is not scouted is blank (all its bytes 0), so that
// nothing drawn or said of it depends on what it holds.
enum class View { whole, scouted };
constexpr int VIEWS = 2;

struct MapPyramid {
    Geometry g;
    // levels[k]: cells of 2^k * block0 squares a side, 2 bytes a cell
    // (terrain, structure byte), column by column.
    struct Level {
        int cols = 0, rows = 0;
        std::vector<uint8_t> cells;
    };
    std::vector<Level> levels;
    // The terrain and structure codes some square of the map has (the
    // legend shows them first); structure 0, none, is never set.
    std::bitset<256> terrains;
    std::bitset<64> structures;
};

// What the server keeps between readings of the file, for each view: the
// checksum of each chunk and the codes each column of chunks has.
struct MapSurvey {
    Geometry g;
    int chunk_cols = 0, chunk_rows = 0;
    struct Seen {
        std::bitset<256> terrains;
        std::bitset<64> structures;
    };
    std::vector<uint64_t> sums[VIEWS];  // chunk (cx, cy) at cx * chunk_rows + cy
    std::vector<Seen> seen[VIEWS];      // by column of chunks
    // The squares of the chunks that changed last, so that their next change
    // is told square by square (as the smallest rectangle of the squares
    // that changed) rather than as the whole chunk: a team at work changes
    // the same places again and again.
    std::unordered_map<size_t, std::vector<uint8_t>> copies;
    std::deque<size_t> copied;  // the oldest first
};

// What a reading found of one view: a new pyramid when any of its squares
// changed (null when none did), and the squares that changed (whole chunks,
// or within a chunk whose squares were kept), or all.
struct ViewChange {
    std::shared_ptr<const MapPyramid> pyramid;
    bool all = false;
    std::vector<Rect> rects;
};

// Reads the whole map open on fd (of header h) and compares it with the
// survey: each view that changed gets a pyramid, `before[v]` with the cells
// of its changed chunks drawn again (or drawn whole on the first reading,
// and when the sizes changed). The survey is the map's as read. False, the
// survey as it was, when a record could not be read.
bool ReadSurvey(int fd, const MapHeader& h, int threads, MapSurvey& survey,
                const std::shared_ptr<const MapPyramid> before[VIEWS], ViewChange out[VIEWS]);

// The level that draws zoom z, or -1 when the file must be read (squares
// larger than a cell of the finest level). *block gets the pixels' block
// over that level's cells.
int PyramidLevel(const MapPyramid& o, int z, int* block);
MapArea LevelArea(const MapPyramid& o, int level);

}  // namespace vexmoor
