#include "render.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "canvas.h"
#include "palette.h"
#include "symbols.h"
#include "text.h"
#include "textfile.h"
#include "workers.h"

namespace vexmoor {

namespace {

// The printer's map cell is 96 dots; the symbols keep their places in it.
constexpr double CELL_DOTS = 96;

// A symbol as the runs of ink along its rows, so that stamping it touches
// only its inked pixels.
struct Stencil {
    struct Run {
        int y, x0, x1;  // pixels x0 <= x < x1 of row y
    };
    std::vector<Run> runs;
};

struct Symbols {
    Stencil terrain[kTerrainTypes];
    Stencil structure[kStructureTypes];
    Stencil scouted;
};

Stencil DrawSymbol(int s, double left, double top, double w, double h, const std::function<void(const Sketch&)>& draw) {
    Canvas c = MakeCanvas(s, s);
    double k = s / CELL_DOTS;
    draw(Sketch{c, left * k, top * k, w * k, h * k, std::max(1.0, 3 * k), false});
    Stencil st;
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
            if (!Inked(c, x, y)) continue;
            int end = x + 1;
            while (end < c.width && Inked(c, end, y)) end++;
            st.runs.push_back(Stencil::Run{y, x, end});
            x = end;
        }
    return st;
}

// The symbols at s pixels a square, drawn once per size and kept: in their
// places of the printer's cell, or (`whole`) each filling the box, for the
// legend's samples.
const Symbols& SymbolsAt(int s, bool whole) {
    static std::mutex lock;
    static std::map<std::pair<int, bool>, std::unique_ptr<Symbols>> sizes;
    std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<Symbols>& set = sizes[{s, whole}];
    if (!set) {
        set = std::make_unique<Symbols>();
        const double m = 10, side = CELL_DOTS - 2 * m;
        for (int t = 0; t < kTerrainTypes; t++) {
            auto draw = [t](const Sketch& k) { DrawTerrainSymbol(k, t); };
            set->terrain[t] = whole ? DrawSymbol(s, m, m, side, side, draw) : DrawSymbol(s, 8, 9, 37, 37, draw);
        }
        for (int b = 0; b < kStructureTypes; b++) {
            auto draw = [b](const Sketch& k) { DrawStructureSymbol(k, b); };
            set->structure[b] = whole ? DrawSymbol(s, m, m, side, side, draw) : DrawSymbol(s, 8, 56, 37, 37, draw);
        }
        set->scouted = DrawSymbol(s, 56, 9, 28, 22, DrawScoutedMark);
    }
    return *set;
}

void Stamp(Image& img, Clip clip, int x, int y, const Stencil& st, Rgb ink) {
    for (const Stencil::Run& r : st.runs)
        if (y + r.y >= clip.y0 && y + r.y < clip.y1) FillBox(img, clip, x + r.x0, y + r.y, x + r.x1, y + r.y + 1, ink);
}

void Ring(Image& img, Clip clip, int x, int y, int s) {
    int t = s <= 3 ? s : std::max(1, s / 8);
    FillBox(img, clip, x, y, x + s, y + t, MARK_RGB);
    FillBox(img, clip, x, y + s - t, x + s, y + s, MARK_RGB);
    FillBox(img, clip, x, y, x + t, y + s, MARK_RGB);
    FillBox(img, clip, x + s - t, y, x + s, y + s, MARK_RGB);
}

// An item as the LaserJet printout shows it: creature numbers upright,
// the rest in italics.
void DrawSquareItem(Image& img, Clip clip, int x, int baseline, int px, int n, const NameTables& names, Rgb ink) {
    if (n < PLANT_BASE) {
        DrawText(img, clip, x, baseline, Ascii(std::to_string(n)), Face::mono, px, ink);
        return;
    }
    std::string text;
    if (n >= BANG_MARK) text = std::to_string(n - BANG_MARK);
    else if (n >= STAR_MARK) text = std::to_string(n - STAR_MARK);
    else if (int k = n - PLANT_BASE; k < STUFF_SLOTS)  // a slot past the names read is empty
        text = k < names.STUFF_NO ? std::string(FieldText(names.stuff[k], sizeof names.stuff[k])) : "";
    else text = "?";
    DrawText(img, clip, x, baseline, FromCp437(text), Face::italic, px, ink);
}

// Which of a terrain's four pixels a square's second byte gives: plain or
// scouted, with a structure or none.
int PixelKind(uint8_t bui) { return ((bui & SCOUTED) ? 2 : 0) + ((bui & STRUCT_MASK) != 0); }

// A record's terrain and structure byte as one number.
size_t PairOf(const uint8_t* rec) { return size_t(rec[0]) | size_t(rec[1]) << 8; }

// Ground and ink of every terrain code, plain and scouted, worked out once;
// a square's pixel at one pixel a square by its terrain and PixelKind, as
// bytes and as the number of its colour among `paints` (from 1; all 0 when
// there are more colours than a byte numbers).
struct Paint {
    Rgb ground[256][2], ink[256][2];
    uint8_t pixel[256][4][4];
    uint8_t painted[256][4];
    uint8_t painted_pair[256 * 256];  // by a record's first two bytes, PairOf
    std::vector<Rgb> paints{Rgb{}};   // number 0 is no colour
    explicit Paint(Colors colors) {
        for (int t = 0; t < 256; t++)
            for (int k = 0; k < 2; k++) {
                ink[t][k] = InkOn(ground[t][k] = TerrainRgb(t, k, colors));
                for (int structure = 0; structure < 2; structure++) {
                    const Rgb c = structure ? ink[t][k] : ground[t][k];
                    uint8_t* p = pixel[t][2 * k + structure];
                    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
                    auto at = std::find(paints.begin() + 1, paints.end(), c);
                    if (at == paints.end()) at = paints.insert(at, c);
                    painted[t][2 * k + structure] = uint8_t(at - paints.begin());
                }
            }
        if (paints.size() > 256) {
            std::memset(painted, 0, sizeof painted);
            paints.resize(1);
        }
        for (int t = 0; t < 256; t++)
            for (int b = 0; b < 256; b++) painted_pair[t | b << 8] = painted[t][PixelKind(uint8_t(b))];
    }
};

const Paint& ThePaint(Colors colors) {
    static const Paint screen(Colors::screen), map(Colors::map);
    return colors == Colors::map ? map : screen;
}

struct AreaJob {
    const MapArea* map;
    const NameTables* names;
    Scale sc;
    const HuntTarget* mark;
    Colors colors;
    int px0, py0;
    Image* out;
    bool numbered;  // pixels by their numbers into out->painted
};

// Units drawn side by side: their columns are read first, then drawn row by
// row, since a pixel's neighbour in a column lies a whole image row away.
// As many as fill GROUP_BYTES of records, and at a pixel a square at least
// 16, so that each row's piece of the image is some cache lines: the
// records stay in cache from one row to the next, and a tall band's columns
// are read in long runs without a thread's buffer growing with the band.
constexpr int GROUP = 16, PIXEL_GROUP_MAX = 64;
constexpr size_t GROUP_BYTES = size_t(256) << 10;

// The terrains and structures a drawing of a pixel a square showed: each
// record's first two bytes marked as it is drawn (one byte written), added
// to what the drawing showed at its end.
struct PairsSeen {
    uint8_t seen[256 * 256];
    PairsSeen() { std::memset(seen, 0, sizeof seen); }
    void AddTo(Drawn& drawn) const {
        for (size_t pair = 0; pair < sizeof seen; pair++) {
            if (!seen[pair]) continue;
            drawn.terrains.set(pair & 0xff);
            if (const size_t structure = (pair >> 8) & STRUCT_MASK) drawn.structures.set(structure);
        }
    }
};

// The records of columns x0 to x0 + ncols - 1 from row r0 on, `rows` of
// each, into `runs`, column c at columns[c]; returns how many rows every
// column has (fewer when a read fell short).
size_t ReadColumns(const MapArea& map, int x0, int ncols, int r0, size_t rows, std::vector<uint8_t>& runs,
                   std::vector<const uint8_t*>& columns) {
    size_t got = rows;
    for (int c = 0; c < ncols; c++) {
        uint8_t* col = runs.data() + size_t(c) * rows * SQUARE_BYTES;
        got = std::min(got, map.read(x0 + c, r0, int(rows), col));
        columns[size_t(c)] = col;
    }
    return got;
}

// A pixel a square, `got` rows of the columns from x0 and row r0 (at most
// PIXEL_GROUP_MAX), by the table of every terrain's pixels. Each row's
// pixels are made in a buffer of their own and copied out, so that no
// pointer has to be read again after each byte written.
void DrawPixels(const AreaJob& j, const uint8_t* const* columns, int x0, int ncols, int r0, size_t got,
                PairsSeen& seen) {
    const Paint& paint = ThePaint(j.colors);
    Image& out = *j.out;
    // The columns and rows inside the image.
    const int c0 = std::max(0, j.px0 - x0), c1 = std::min(ncols, j.px0 + out.width - x0);
    const int k0 = std::max(0, j.py0 - r0), k1 = std::min(int(got), j.py0 + out.height - r0);
    if (c0 >= c1 || k0 >= k1) return;
    const size_t n = size_t(c1 - c0), bpp = j.numbered ? 1 : 4;
    uint8_t row[PIXEL_GROUP_MAX * 4];
    for (int k = k0; k < k1; k++) {
        const size_t offset = size_t(k) * SQUARE_BYTES;
        if (j.numbered) {
            for (int c = c0; c < c1; c++) {
                const size_t pair = PairOf(columns[c] + offset);
                row[c - c0] = paint.painted_pair[pair];
                seen.seen[pair] = 1;
            }
        } else {
            for (int c = c0; c < c1; c++) {
                const uint8_t* rec = columns[c] + offset;
                std::memcpy(&row[4 * (c - c0)], paint.pixel[rec[0]][PixelKind(rec[1])], 4);
                seen.seen[PairOf(rec)] = 1;
            }
        }
        const size_t at = size_t(r0 + k - j.py0) * size_t(out.width) + size_t(x0 + c0 - j.px0);
        std::memcpy(j.numbered ? &out.painted[at] : &out.rgba[at * 4], row, n * bpp);
    }
}

// Squares of s pixels, each with what its size shows, rings included.
void DrawSquares(const AreaJob& j, const uint8_t* const* columns, int x0, int ncols, int r0, size_t got, Drawn& drawn) {
    const int s = j.sc.pixels;
    for (size_t k = 0; k < got; k++)
        for (int c = 0; c < ncols; c++) {
            const uint8_t* rec = columns[c] + k * SQUARE_BYTES;
            const square sq = DecodeSquare(rec);
            const bool hit = j.mark && SquareMatches(rec, *j.mark);
            DrawSquare(*j.out, WholeImage(*j.out), (x0 + c) * s - j.px0, (r0 + int(k)) * s - j.py0, s, sq, *j.names,
                       hit, j.colors);
            drawn.terrains.set(sq.ter);
            if (sq.bui & STRUCT_MASK) drawn.structures.set(sq.bui & STRUCT_MASK);
            drawn.matches += hit;
        }
}

// A pixel for each block of b x b squares: units pixel columns g to
// g + units - 1 of the drawing, their squares' columns in `columns`.
void DrawBlocks(const AreaJob& j, const uint8_t* const* columns, int g, int units, int ncols, size_t got,
                Drawn& drawn) {
    const int b = j.sc.block;
    Image& out = *j.out;
    const Paint& paint = ThePaint(j.colors);
    for (int py = 0; py < out.height; py++) {
        const int row0 = py * b;  // within the runs
        if (size_t(row0) >= got) break;
        const int nrows = std::min<int>(b, int(got) - row0);
        for (int u = 0; u < units; u++) {
            const int c0 = u * b, nc = std::min(b, ncols - c0);
            if (nc <= 0) break;
            bool hit = false;
            for (int c = c0; c < c0 + nc && j.mark; c++)
                for (int r = row0; r < row0 + nrows; r++)
                    if (SquareMatches(columns[c] + size_t(r) * SQUARE_BYTES, *j.mark)) {
                        hit = true;
                        drawn.matches++;
                    }
            const square sq = Representative(columns + c0, nc, row0, nrows, SQUARE_BYTES);
            const int x = g + u - j.px0;
            if (j.numbered) {
                if (x >= 0 && x < out.width)
                    out.painted[size_t(py) * size_t(out.width) + size_t(x)] = paint.painted[sq.ter][PixelKind(sq.bui)];
            } else {
                DrawSquare(out, WholeImage(out), x, py, 1, sq, *j.names, hit, j.colors);
            }
            drawn.terrains.set(sq.ter);
            if (sq.bui & STRUCT_MASK) drawn.structures.set(sq.bui & STRUCT_MASK);
        }
    }
}

// Squares (scale) or pixel columns (block) [u0, u1) of the area.
void RenderColumns(const AreaJob& j, int u0, int u1, Drawn& drawn) {
    const MapArea& map = *j.map;
    const Image& out = *j.out;
    const int b = j.sc.block, s = j.sc.pixels;
    // Rows of squares that the area shows.
    const int r0 = b == 1 ? j.py0 / s : j.py0 * b;
    const int r1 = std::min(map.YY, b == 1 ? (j.py0 + out.height + s - 1) / s : (j.py0 + out.height) * b);
    if (r1 <= r0) return;
    const size_t rows = size_t(r1 - r0);
    const bool pixels = b == 1 && s == 1 && !j.mark;  // the whole island, a pixel a square: the fast way
    const int fit = int(std::min<size_t>(PIXEL_GROUP_MAX, GROUP_BYTES / (size_t(b) * rows * SQUARE_BYTES)));
    const int group = pixels ? std::max(GROUP, fit) : std::clamp(fit, 1, GROUP);
    // A thread's records, kept from drawing to drawing (the pool's threads stay).
    thread_local std::vector<uint8_t> runs;
    runs.resize(std::max(runs.size(), size_t(group) * size_t(b) * rows * SQUARE_BYTES));
    std::vector<const uint8_t*> columns(static_cast<size_t>(group * b));
    std::unique_ptr<PairsSeen> seen = pixels ? std::make_unique<PairsSeen>() : nullptr;
    for (int g = u0; g < u1; g += group) {
        const int units = std::min(group, u1 - g);
        const int x0 = g * b, ncols = std::min(units * b, map.XX - x0);
        const size_t got = ReadColumns(map, x0, ncols, r0, rows, runs, columns);
        if (got < rows) drawn.complete = false;
        if (pixels) DrawPixels(j, columns.data(), x0, ncols, r0, got, *seen);
        else if (b == 1) DrawSquares(j, columns.data(), x0, ncols, r0, got, drawn);
        else DrawBlocks(j, columns.data(), g, units, ncols, got, drawn);
    }
    if (seen) seen->AddTo(drawn);
}

}  // namespace

square Representative(const uint8_t* const* columns, int ncols, int row0, int nrows, size_t stride) {
    struct Count {
        int code, n;
    };
    Count ter[64], bui[64];
    int nter = 0, nbui = 0, scouted = 0, total = 0;
    auto add = [](Count* list, int& size, int code) {
        for (int k = 0; k < size; k++)
            if (list[k].code == code) return void(list[k].n++);
        if (size < 64) list[size++] = Count{code, 1};
    };
    for (int c = 0; c < ncols; c++)
        for (int r = row0; r < row0 + nrows; r++) {
            const uint8_t* p = columns[c] + size_t(r) * stride;
            add(ter, nter, p[0]);
            if (p[1] & STRUCT_MASK) add(bui, nbui, p[1] & STRUCT_MASK);
            scouted += (p[1] & SCOUTED) != 0;
            total++;
        }
    auto best = [](const Count* list, int size) {
        Count b{0, 0};
        for (int k = 0; k < size; k++)
            if (list[k].n > b.n || (list[k].n == b.n && list[k].code < b.code)) b = list[k];
        return b.code;
    };
    square sq{};
    sq.ter = uint8_t(best(ter, nter));
    sq.bui = uint8_t(best(bui, nbui) | (2 * scouted > total ? SCOUTED : 0));
    return sq;
}

void Drawn::Add(const Drawn& other) {
    terrains |= other.terrains;
    structures |= other.structures;
    matches += other.matches;
    complete = complete && other.complete;
}

int MapPixels(int squares, Scale sc) {
    return sc.block == 1 ? squares * sc.pixels : (squares + sc.block - 1) / sc.block;
}

void DrawSquare(Image& img, Clip clip, int x, int y, int s, const square& sq, const NameTables& names, bool ringed,
                Colors colors) {
    const Paint& paint = ThePaint(colors);
    const int scouted = (sq.bui & SCOUTED) != 0;
    const Rgb ground = paint.ground[sq.ter][scouted], ink = paint.ink[sq.ter][scouted];
    const int structure = sq.bui & STRUCT_MASK;
    if (s == 1) {  // the whole island: one pixel a square or a block
        if (x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1)
            SetPixel(img, x, y, ringed ? MARK_RGB : structure ? ink : ground);
        return;
    }
    clip = Clip{std::max(clip.x0, x), std::max(clip.y0, y), std::min(clip.x1, x + s), std::min(clip.y1, y + s)};
    if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return;
    FillBox(img, clip, x, y, x + s, y + s, ground);
    if (s >= GRID_PIXELS) {
        FillBox(img, clip, x, y, x + s, y + 1, GRID_RGB);
        FillBox(img, clip, x, y, x + 1, y + s, GRID_RGB);
    }
    if (s >= SYMBOL_PIXELS) {
        const Symbols& sym = SymbolsAt(s, false);
        if (sq.ter < kTerrainTypes) Stamp(img, clip, x, y, sym.terrain[sq.ter], ink);
        if (structure < kStructureTypes) Stamp(img, clip, x, y, sym.structure[structure], ink);
        if (sq.bui & SCOUTED) Stamp(img, clip, x, y, sym.scouted, ink);
    } else if (structure) {
        int m = std::max(1, s / 3), at = (s - m) / 2;
        FillBox(img, clip, x + at, y + at, x + at + m, y + at + m, ink);
    }
    if (s >= ITEM_PIXELS) {
        // Below the scouted flag, on the printout's three lines of the right half.
        const int px = s * 26 / 96;
        Clip cell{clip.x0, clip.y0 + 1, clip.x1, clip.y1};
        for (int k = 0; k < 3; k++)
            if (sq.item[k])
                DrawSquareItem(img, cell, x + s / 2, y + s * (46 + 24 * k) / 96, px, sq.item[k], names, ink);
    }
    if (ringed) Ring(img, clip, x, y, s);
}

void DrawSample(Image& img, Clip clip, int x, int y, int s, int terrain, int structure, Colors colors) {
    const Rgb ground = terrain >= 0 ? TerrainRgb(terrain, false, colors) : Rgb{224, 224, 224};
    FillBox(img, clip, x, y, x + s, y + s, ground);
    const Symbols& sym = SymbolsAt(s, true);
    if (terrain >= 0 && terrain < kTerrainTypes) Stamp(img, clip, x, y, sym.terrain[terrain], InkOn(ground));
    if (terrain < 0 && structure < kStructureTypes) Stamp(img, clip, x, y, sym.structure[structure], InkOn(ground));
}

bool DrawsByNumbers(Scale sc, const HuntTarget* mark, Colors colors) {
    return (sc.block > 1 || sc.pixels == 1) && !mark && ThePaint(colors).paints.size() > 1;
}

void RenderArea(const MapArea& map, const NameTables& names, Scale sc, const HuntTarget* mark, Colors colors, int px0,
                int py0, Image& out, int threads, Drawn* drawn) {
    // Units: squares at a scale, pixel columns at a block.
    int u0, u1;
    if (sc.block == 1) {
        u0 = std::max(0, px0) / sc.pixels;
        u1 = std::min(map.XX, (px0 + out.width + sc.pixels - 1) / sc.pixels);
    } else {
        u0 = std::max(0, px0);
        u1 = std::min(MapPixels(map.XX, sc), px0 + out.width);
    }
    Drawn total;
    if (!out.painted.empty()) out.paints = ThePaint(colors).paints;
    const AreaJob job{
        &map, &names, sc, mark, colors, px0, py0, &out, !out.painted.empty() && DrawsByNumbers(sc, mark, colors)};
    const int n = std::max(1, std::min(threads, u1 - u0));
    if (u1 > u0 && n == 1) {
        RenderColumns(job, u0, u1, total);
    } else if (u1 > u0) {
        std::vector<Drawn> parts(static_cast<size_t>(n));
        RunJobs(n, n, [&](int t) {
            int a = u0 + int(int64_t(u1 - u0) * t / n), b = u0 + int(int64_t(u1 - u0) * (t + 1) / n);
            RenderColumns(job, a, b, parts[size_t(t)]);
            return true;
        });
        for (const Drawn& d : parts) total.Add(d);
    }
    if (drawn) drawn->Add(total);
}

}  // namespace vexmoor
