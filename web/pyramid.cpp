#include "pyramid.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "fileio.h"
#include "mapsource.h"
#include "workers.h"

namespace vexmoor {

namespace {

// A chunk's checksum is the sum of its squares' shares: each square's 8
// bytes, keyed by its place in the chunk so that squares moved within it
// count too. A change of one square always changes the sum (its share is
// an odd multiple of the key's change); squares are added, not chained, so
// that the sum of a column runs at the speed of the memory.
inline uint64_t Share(uint64_t bytes, uint64_t place) {
    const uint64_t key = (place + 1) * 0x9E3779B97F4A7C15ull;
    return (bytes ^ key) * (key | 1);
}

// The checksum of chunk cy of a column of chunks, `ncols` columns of YY
// records at `data`; as the players' map has it, a square not scouted
// counts as a blank one.
template <bool SCOUTED_ONLY>
uint64_t ChunkSum(const uint8_t* data, int ncols, int YY, int cy) {
    static_assert(SCOUTED == 0x80);
    const int rows = std::min(CHUNK_SQUARES, YY - cy * CHUNK_SQUARES);
    uint64_t sum = 0;
    for (int c = 0; c < ncols; c++) {
        const uint8_t* p = data + (size_t(c) * size_t(YY) + size_t(cy) * CHUNK_SQUARES) * SQUARE_BYTES;
        for (int r = 0; r < rows; r++, p += SQUARE_BYTES) {
            uint64_t v;
            std::memcpy(&v, p, sizeof v);
            if (SCOUTED_ONLY && !(p[1] & SCOUTED)) v = 0;
            sum += Share(v, uint64_t(c * CHUNK_SQUARES + r));
        }
    }
    return sum;
}

MapSurvey::Seen SeenOf(const uint8_t* data, size_t records) {
    MapSurvey::Seen seen;
    for (size_t k = 0; k < records; k++) {
        seen.terrains.set(data[k * SQUARE_BYTES]);
        seen.structures.set(data[k * SQUARE_BYTES + 1] & STRUCT_MASK);
    }
    return seen;
}

// A view's pyramid as it is being made: a copy of the one before, taken by
// the first thread that finds a change, or a new one of the map's sizes.
struct NextPyramid {
    const MapPyramid* before = nullptr;
    Geometry g;
    std::once_flag once;
    std::shared_ptr<MapPyramid> made;
    std::mutex lock;  // of rects
    std::vector<Rect> rects;

    MapPyramid& Get() {
        std::call_once(once, [this] {
            if (before) {
                made = std::make_shared<MapPyramid>(*before);
                return;
            }
            made = std::make_shared<MapPyramid>();
            made->g = g;
            MapPyramid::Level first;
            first.cols = (g.XX + g.block0 - 1) / g.block0;
            first.rows = (g.YY + g.block0 - 1) / g.block0;
            first.cells.assign(size_t(first.cols) * size_t(first.rows) * 2, 0);
            made->levels.push_back(std::move(first));
        });
        return *made;
    }
};

// The finest level's cells over chunk (x0 / CHUNK_SQUARES, cy) from its
// column of chunks, `ncols` columns of YY records at `data`.
void DrawChunkCells(const uint8_t* data, int ncols, int YY, int x0, int cy, MapPyramid& p) {
    const int b0 = p.g.block0;
    MapPyramid::Level& level = p.levels[0];
    const uint8_t* columns[CHUNK_SQUARES];
    for (int cc = 0; cc * b0 < ncols; cc++) {
        const int n = std::min(b0, ncols - cc * b0);
        for (int c = 0; c < n; c++) columns[c] = data + size_t(cc * b0 + c) * size_t(YY) * SQUARE_BYTES;
        uint8_t* cell = &level.cells[size_t(x0 / b0 + cc) * size_t(level.rows) * 2];
        for (int r = cy * CHUNK_SQUARES / b0; r < level.rows && r * b0 < (cy + 1) * CHUNK_SQUARES; r++) {
            square sq = Representative(columns, n, r * b0, std::min(b0, YY - r * b0), SQUARE_BYTES);
            cell[2 * r] = sq.ter;
            cell[2 * r + 1] = sq.bui;
        }
    }
}

// The squares of chunk cy of a column of chunks, `ncols` columns of YY
// records at `data`: CHUNK_SQUARES a column, blank past the map.
std::vector<uint8_t> ChunkSquares(const uint8_t* data, int ncols, int YY, int cy) {
    std::vector<uint8_t> out(size_t(CHUNK_SQUARES) * CHUNK_SQUARES * SQUARE_BYTES, 0);
    const int rows = std::min(CHUNK_SQUARES, YY - cy * CHUNK_SQUARES);
    for (int c = 0; c < ncols; c++)
        std::memcpy(&out[size_t(c) * CHUNK_SQUARES * SQUARE_BYTES],
                    data + (size_t(c) * size_t(YY) + size_t(cy) * CHUNK_SQUARES) * SQUARE_BYTES,
                    size_t(rows) * SQUARE_BYTES);
    return out;
}

// The smallest rectangle of the squares that differ between two copies of
// the chunk whose top left square is (x0, y0), as the view shows them.
Rect Differing(const std::vector<uint8_t>& was, const std::vector<uint8_t>& now, View view, int x0, int y0) {
    Rect r{CHUNK_SQUARES, CHUNK_SQUARES, -1, -1};
    for (int c = 0; c < CHUNK_SQUARES; c++)
        for (int k = 0; k < CHUNK_SQUARES; k++) {
            uint8_t a[SQUARE_BYTES], b[SQUARE_BYTES];
            const size_t at = (size_t(c) * CHUNK_SQUARES + size_t(k)) * SQUARE_BYTES;
            std::memcpy(a, &was[at], sizeof a);
            std::memcpy(b, &now[at], sizeof b);
            if (view == View::scouted) {
                BlankUnscouted(a, 1);
                BlankUnscouted(b, 1);
            }
            if (std::memcmp(a, b, sizeof a) == 0) continue;
            r = Rect{std::min(r.x0, c), std::min(r.y0, k), std::max(r.x1, c + 1), std::max(r.y1, k + 1)};
        }
    return Rect{x0 + r.x0, y0 + r.y0, x0 + r.x1, y0 + r.y1};
}

struct SurveyWork {
    int fd;
    const MapHeader& h;
    const MapSurvey& old;
    bool fresh;                         // the first reading, or of new sizes: everything has changed
    std::vector<uint64_t> sums[VIEWS];  // as read now
    std::vector<MapSurvey::Seen> seen[VIEWS];
    NextPyramid next[VIEWS];
    std::mutex lock;                                              // of copies
    std::vector<std::pair<size_t, std::vector<uint8_t>>> copies;  // of the chunks that changed
    std::atomic<size_t> copying{0};                               // of those not kept before
};

// One column of chunks: its checksums, and for each view where a chunk
// changed, the cells of those chunks and the codes of the column.
bool SurveyChunkColumn(SurveyWork& w, int cx, std::vector<uint8_t>& data) {
    const int YY = w.h.YY, rows = w.old.chunk_rows, x0 = cx * CHUNK_SQUARES;
    const int ncols = std::min(CHUNK_SQUARES, w.h.XX - x0);
    const size_t bytes = size_t(ncols) * size_t(YY) * SQUARE_BYTES;
    if (ReadAt(w.fd, data.data(), bytes, off_t(SquareOffset(x0, 0, YY))) != bytes) return false;
    const size_t first = size_t(cx) * size_t(rows);
    uint64_t* whole = &w.sums[int(View::whole)][first];
    uint64_t* scouted = &w.sums[int(View::scouted)][first];
    for (int cy = 0; cy < rows; cy++) whole[cy] = ChunkSum<false>(data.data(), ncols, YY, cy);
    // The players' map changes only where the whole map does.
    for (int cy = 0; cy < rows; cy++)
        scouted[cy] = w.fresh || whole[cy] != w.old.sums[int(View::whole)][first + size_t(cy)]
                          ? ChunkSum<true>(data.data(), ncols, YY, cy)
                          : w.old.sums[int(View::scouted)][first + size_t(cy)];
    // The squares of the chunks that changed, to tell their next change square
    // by square: of those kept, and of the first others up to the number kept
    // (a rewrite of the whole map keeps none but those).
    std::map<int, std::vector<uint8_t>> now;
    for (int cy = 0; cy < rows && !w.fresh; cy++) {
        if (whole[cy] == w.old.sums[int(View::whole)][first + size_t(cy)]) continue;
        if (!w.old.copies.count(first + size_t(cy)) && w.copying.fetch_add(1) >= CHUNK_COPIES) continue;
        now[cy] = ChunkSquares(data.data(), ncols, YY, cy);
    }
    for (int v = 0; v < VIEWS; v++) {
        std::vector<int> changed;
        for (int cy = 0; cy < rows; cy++)
            if (w.fresh || w.sums[v][first + size_t(cy)] != w.old.sums[v][first + size_t(cy)]) changed.push_back(cy);
        if (changed.empty()) {
            w.seen[v][size_t(cx)] = w.old.seen[v][size_t(cx)];
            continue;
        }
        // The players' map blanks the squares not scouted, once the whole map is done with them.
        if (v == int(View::scouted)) BlankUnscouted(data.data(), size_t(ncols) * size_t(YY));
        for (int cy : changed) {
            DrawChunkCells(data.data(), ncols, YY, x0, cy, w.next[v].Get());
            if (w.fresh) continue;
            const int y0 = cy * CHUNK_SQUARES;
            auto was = w.old.copies.find(first + size_t(cy));
            const Rect r = was != w.old.copies.end() && now.count(cy)
                               ? Differing(was->second, now[cy], View(v), x0, y0)
                               : Rect{x0, y0, x0 + ncols, std::min(YY, y0 + CHUNK_SQUARES)};
            std::lock_guard<std::mutex> hold(w.next[v].lock);
            w.next[v].rects.push_back(r);
        }
        w.seen[v][size_t(cx)] = SeenOf(data.data(), size_t(ncols) * size_t(YY));
    }
    std::lock_guard<std::mutex> hold(w.lock);
    for (auto& [cy, squares] : now) w.copies.emplace_back(first + size_t(cy), std::move(squares));
    return true;
}

// Cell (c, r) of a coarser level stands for 2 x 2 cells of the one below.
void CoarsenCell(const MapPyramid::Level& fine, MapPyramid::Level& coarse, int c, int r) {
    const int ncols = std::min(2, fine.cols - 2 * c);
    const uint8_t* columns[2] = {&fine.cells[size_t(2 * c) * size_t(fine.rows) * 2],
                                 &fine.cells[size_t(2 * c + ncols - 1) * size_t(fine.rows) * 2]};
    square sq = Representative(columns, ncols, 2 * r, std::min(2, fine.rows - 2 * r), 2);
    coarse.cells[(size_t(c) * size_t(coarse.rows) + size_t(r)) * 2] = sq.ter;
    coarse.cells[(size_t(c) * size_t(coarse.rows) + size_t(r)) * 2 + 1] = sq.bui;
}

// The coarser levels, made whole (all) or again over the changed squares.
void Coarsen(MapPyramid& p, bool all, const std::vector<Rect>& rects) {
    if (all) p.levels.resize(1);
    for (size_t k = 1; all ? p.levels.back().cols > 1 || p.levels.back().rows > 1 : k < p.levels.size(); k++) {
        if (all) {
            MapPyramid::Level next;
            next.cols = (p.levels[k - 1].cols + 1) / 2;
            next.rows = (p.levels[k - 1].rows + 1) / 2;
            next.cells.assign(size_t(next.cols) * size_t(next.rows) * 2, 0);
            p.levels.push_back(std::move(next));
        }
        const MapPyramid::Level& fine = p.levels[k - 1];
        MapPyramid::Level& coarse = p.levels[k];
        if (all) {
            for (int c = 0; c < coarse.cols; c++)
                for (int r = 0; r < coarse.rows; r++) CoarsenCell(fine, coarse, c, r);
            continue;
        }
        const int side = p.g.block0 << k;  // squares a side of a cell of this level
        for (const Rect& q : rects)
            for (int c = q.x0 / side; c <= (q.x1 - 1) / side; c++)
                for (int r = q.y0 / side; r <= (q.y1 - 1) / side; r++) CoarsenCell(fine, coarse, c, r);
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

bool ReadSurvey(int fd, const MapHeader& h, int threads, MapSurvey& survey,
                const std::shared_ptr<const MapPyramid> before[VIEWS], ViewChange out[VIEWS]) {
    const Geometry g = MakeGeometry(h.XX, h.YY);
    const bool same = survey.g.XX == g.XX && survey.g.YY == g.YY;
    MapSurvey fresh;
    if (!same) {
        fresh.g = g;
        fresh.chunk_cols = (h.XX + CHUNK_SQUARES - 1) / CHUNK_SQUARES;
        fresh.chunk_rows = (h.YY + CHUNK_SQUARES - 1) / CHUNK_SQUARES;
    }
    const MapSurvey& old = same ? survey : fresh;
    SurveyWork w{fd, h, old, !same, {}, {}, {}, {}, {}, {}};
    for (int v = 0; v < VIEWS; v++) {
        w.sums[v].assign(size_t(old.chunk_cols) * size_t(old.chunk_rows), 0);
        w.seen[v].assign(size_t(old.chunk_cols), MapSurvey::Seen{});
        w.next[v].g = g;
        w.next[v].before =
            same && before[v] && before[v]->g.XX == g.XX && before[v]->g.YY == g.YY ? before[v].get() : nullptr;
    }
    w.fresh = w.fresh || !w.next[0].before || !w.next[1].before;
    // Threads take whole columns of chunks, so none shares a checksum or a cell.
    const int n = std::max(1, std::min(threads, old.chunk_cols));
    bool ok = RunJobs(n, n, [&](int t) {
        std::vector<uint8_t> data(size_t(CHUNK_SQUARES) * size_t(h.YY) * SQUARE_BYTES);
        for (int cx = old.chunk_cols * t / n; cx < old.chunk_cols * (t + 1) / n; cx++)
            if (!SurveyChunkColumn(w, cx, data)) return false;
        return true;
    });
    if (!ok) return false;
    for (int v = 0; v < VIEWS; v++) {
        out[v] = ViewChange{};
        NextPyramid& next = w.next[v];
        if (!next.made) continue;
        MapPyramid& p = *next.made;
        Coarsen(p, w.fresh, next.rects);
        p.terrains.reset();
        p.structures.reset();
        for (const MapSurvey::Seen& seen : w.seen[v]) {
            p.terrains |= seen.terrains;
            p.structures |= seen.structures;
        }
        p.structures.reset(0);
        out[v].pyramid = std::move(next.made);
        out[v].all = w.fresh;
        out[v].rects = std::move(next.rects);
    }
    survey.g = old.g;
    survey.chunk_cols = old.chunk_cols;
    survey.chunk_rows = old.chunk_rows;
    for (int v = 0; v < VIEWS; v++) {
        survey.sums[v] = std::move(w.sums[v]);
        survey.seen[v] = std::move(w.seen[v]);
    }
    if (!same) {
        survey.copies.clear();
        survey.copied.clear();
    }
    for (auto& [chunk, squares] : w.copies) {
        std::erase(survey.copied, chunk);
        survey.copied.push_back(chunk);
        survey.copies[chunk] = std::move(squares);
    }
    while (survey.copied.size() > CHUNK_COPIES) {
        survey.copies.erase(survey.copied.front());
        survey.copied.pop_front();
    }
    return true;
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

}  // namespace vexmoor
