// What the server keeps of the map between requests: the zoom geometry, a
// pyramid of the map in small (each cell the one square that stands for a
// block), so that a tile of the whole island is drawn without reading the
// whole file, and a checksum of each chunk of squares, so that a change of
// the file is seen and only the tiles it touches are redrawn.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "mapaccess.h"
#include "render.h"

namespace vexmoor {

constexpr int TILE_PIXELS = 256;
constexpr int SQUARE_PIXELS_MAX = 64;  // a square at the deepest zoom
constexpr int PYRAMID_SIDE = 2048;     // cells of the finest level, at most, a side
constexpr int CHUNK_SQUARES = 32;      // a side of a checksummed chunk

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

struct MapPyramid {
    Geometry g;
    // levels[k]: cells of 2^k * block0 squares a side, 2 bytes a cell
    // (terrain, structure byte), column by column.
    struct Level {
        int cols = 0, rows = 0;
        std::vector<uint8_t> cells;
    };
    std::vector<Level> levels;
    int chunk_cols = 0, chunk_rows = 0;
    std::vector<uint64_t> chunks;
    // The terrain and structure codes some square of the map has (the
    // legend shows them first); structure 0, none, is never set.
    std::bitset<256> terrains;
    std::bitset<64> structures;
};

// Reads the whole map open on fd (of header h). False when a record could
// not be read.
bool BuildPyramid(int fd, const MapHeader& h, int threads, MapPyramid& o);

// The level that draws zoom z, or -1 when the file must be read (squares
// larger than a cell of the finest level). *block gets the pixels' block
// over that level's cells.
int PyramidLevel(const MapPyramid& o, int z, int* block);
MapArea LevelArea(const MapPyramid& o, int level);

// The chunks whose squares differ between two pyramids of one geometry.
std::vector<Rect> ChangedChunks(const MapPyramid& before, const MapPyramid& after);

}  // namespace vexmoor
