#include "pyramid.h"

#include <algorithm>

#include "fileio.h"
#include "workers.h"

namespace vexmoor {

namespace {

uint64_t Mix(uint64_t v) {
    v ^= v >> 33;
    v *= 0xFF51AFD7ED558CCDull;
    v ^= v >> 33;
    v *= 0xC4CEB9FE1A85EC53ull;
    return v ^ (v >> 33);
}

struct Seen {
    std::bitset<256> terrains;
    std::bitset<64> structures;
};

// Columns [c0, c1) of chunks: their checksums and the finest level's cells,
// and into `seen` the codes their squares have.
bool BuildColumns(int fd, const MapHeader& h, MapPyramid& o, int c0, int c1, Seen& seen) {
    const int b0 = o.g.block0, YY = h.YY;
    MapPyramid::Level& level = o.levels[0];
    std::vector<uint8_t> runs(size_t(b0) * size_t(YY) * SQUARE_BYTES);
    std::vector<const uint8_t*> columns(static_cast<size_t>(b0));
    for (int x0 = c0 * CHUNK_SQUARES; x0 < std::min<int>(h.XX, c1 * CHUNK_SQUARES); x0 += b0) {
        const int ncols = std::min(b0, h.XX - x0);
        for (int c = 0; c < ncols; c++) {
            uint8_t* col = runs.data() + size_t(c) * size_t(YY) * SQUARE_BYTES;
            size_t want = size_t(YY) * SQUARE_BYTES;
            if (ReadAt(fd, col, want, off_t(SquareOffset(x0 + c, 0, YY))) != want) return false;
            columns[size_t(c)] = col;
            uint64_t* chunk = &o.chunks[size_t((x0 + c) / CHUNK_SQUARES) * size_t(o.chunk_rows)];
            for (int y = 0; y < YY; y++) {
                seen.terrains.set(col[size_t(y) * SQUARE_BYTES]);
                seen.structures.set(col[size_t(y) * SQUARE_BYTES + 1] & STRUCT_MASK);
                uint64_t v = 0;
                for (int k = 0; k < SQUARE_BYTES; k++)
                    v |= uint64_t(col[size_t(y) * SQUARE_BYTES + size_t(k)]) << (8 * k);
                chunk[y / CHUNK_SQUARES] += Mix(v ^ Mix(uint64_t(x0 + c) << 32 | uint32_t(y)));
            }
        }
        uint8_t* cell = &level.cells[size_t(x0 / b0) * size_t(level.rows) * 2];
        for (int r = 0; r < level.rows; r++) {
            square sq = Representative(columns.data(), ncols, r * b0, std::min(b0, YY - r * b0), SQUARE_BYTES);
            cell[2 * r] = sq.ter;
            cell[2 * r + 1] = sq.bui;
        }
    }
    return true;
}

// Each cell of a coarser level stands for 2 x 2 cells of the one below.
void Coarsen(const MapPyramid::Level& fine, MapPyramid::Level& coarse) {
    coarse.cols = (fine.cols + 1) / 2;
    coarse.rows = (fine.rows + 1) / 2;
    coarse.cells.assign(size_t(coarse.cols) * size_t(coarse.rows) * 2, 0);
    for (int c = 0; c < coarse.cols; c++) {
        const int ncols = std::min(2, fine.cols - 2 * c);
        const uint8_t* columns[2] = {&fine.cells[size_t(2 * c) * size_t(fine.rows) * 2],
                                     &fine.cells[size_t(2 * c + ncols - 1) * size_t(fine.rows) * 2]};
        for (int r = 0; r < coarse.rows; r++) {
            square sq = Representative(columns, ncols, 2 * r, std::min(2, fine.rows - 2 * r), 2);
            coarse.cells[(size_t(c) * size_t(coarse.rows) + size_t(r)) * 2] = sq.ter;
            coarse.cells[(size_t(c) * size_t(coarse.rows) + size_t(r)) * 2 + 1] = sq.bui;
        }
    }
}

}  // namespace

Geometry MakeGeometry(int XX, int YY) {
    Geometry g;
    g.XX = XX;
    g.YY = YY;
    const int side = std::max(XX, YY);
    while (MapPixels(side, ZoomScale(g, 0)) > TILE_PIXELS) g.zmax++;
    while ((side + g.block0 - 1) / g.block0 > PYRAMID_SIDE) g.block0 *= 2;
    return g;
}

Scale ZoomScale(const Geometry& g, int z) {
    int k = g.zmax - z;  // halvings from the deepest zoom
    if ((SQUARE_PIXELS_MAX >> std::min(k, 30)) >= 1) return Scale{SQUARE_PIXELS_MAX >> k, 1};
    return Scale{1, 1 << (k - 6)};
}

bool TileInside(const Geometry& g, int z, int tx, int ty) {
    if (z < 0 || z > g.zmax || tx < 0 || ty < 0) return false;
    Scale sc = ZoomScale(g, z);
    return int64_t(tx) * TILE_PIXELS < MapPixels(g.XX, sc) && int64_t(ty) * TILE_PIXELS < MapPixels(g.YY, sc);
}

bool BuildPyramid(int fd, const MapHeader& h, int threads, MapPyramid& o) {
    o = MapPyramid{};
    o.g = MakeGeometry(h.XX, h.YY);
    MapPyramid::Level first;
    first.cols = (h.XX + o.g.block0 - 1) / o.g.block0;
    first.rows = (h.YY + o.g.block0 - 1) / o.g.block0;
    first.cells.assign(size_t(first.cols) * size_t(first.rows) * 2, 0);
    o.levels.push_back(std::move(first));
    o.chunk_cols = (h.XX + CHUNK_SQUARES - 1) / CHUNK_SQUARES;
    o.chunk_rows = (h.YY + CHUNK_SQUARES - 1) / CHUNK_SQUARES;
    o.chunks.assign(size_t(o.chunk_cols) * size_t(o.chunk_rows), 0);

    // Threads take whole chunk columns, so none shares a checksum or a cell.
    const int n = std::max(1, std::min(threads, o.chunk_cols));
    std::vector<Seen> seen(static_cast<size_t>(n));
    bool ok = RunJobs(n, n, [&](int t) {
        return BuildColumns(fd, h, o, o.chunk_cols * t / n, o.chunk_cols * (t + 1) / n, seen[size_t(t)]);
    });
    for (const Seen& part : seen) {
        o.terrains |= part.terrains;
        o.structures |= part.structures;
    }
    o.structures.reset(0);
    while (o.levels.back().cols > 1 || o.levels.back().rows > 1) {
        MapPyramid::Level next;
        Coarsen(o.levels.back(), next);
        o.levels.push_back(std::move(next));
    }
    return ok;
}

int PyramidLevel(const MapPyramid& o, int z, int* block) {
    Scale sc = ZoomScale(o.g, z);
    if (sc.block < o.g.block0 || (o.g.block0 == 1 && sc.block == 1)) return -1;
    int level = 0;
    while ((o.g.block0 << level) < sc.block && level + 1 < int(o.levels.size())) level++;
    *block = std::max(1, sc.block / (o.g.block0 << level));
    return level;
}

MapArea LevelArea(const MapPyramid& o, int level) {
    const MapPyramid::Level& l = o.levels[size_t(level)];
    MapArea a;
    a.XX = l.cols;
    a.YY = l.rows;
    a.read = [&l](int x, int y0, int n, uint8_t* out) -> size_t {
        if (x < 0 || x >= l.cols || y0 < 0) return 0;
        int got = std::max(0, std::min(n, l.rows - y0));
        const uint8_t* cell = &l.cells[(size_t(x) * size_t(l.rows) + size_t(y0)) * 2];
        for (int k = 0; k < got; k++) {
            uint8_t* rec = out + size_t(k) * SQUARE_BYTES;
            std::fill(rec, rec + SQUARE_BYTES, 0);
            rec[0] = cell[2 * k];
            rec[1] = cell[2 * k + 1];
        }
        return size_t(got);
    };
    return a;
}

std::vector<Rect> ChangedChunks(const MapPyramid& before, const MapPyramid& after) {
    std::vector<Rect> out;
    for (int cx = 0; cx < after.chunk_cols; cx++)
        for (int cy = 0; cy < after.chunk_rows; cy++) {
            size_t k = size_t(cx) * size_t(after.chunk_rows) + size_t(cy);
            if (before.chunks[k] == after.chunks[k]) continue;
            int x0 = cx * CHUNK_SQUARES, y0 = cy * CHUNK_SQUARES;
            out.push_back(
                Rect{x0, y0, std::min(after.g.XX, x0 + CHUNK_SQUARES), std::min(after.g.YY, y0 + CHUNK_SQUARES)});
        }
    return out;
}

}  // namespace vexmoor
