#include "picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "codenames.h"
#include "fileio.h"
#include "labels.h"
#include "legend.h"
#include "pngout.h"
#include "text.h"
#include "workers.h"

namespace vexmoor {

namespace {

constexpr size_t BAND_BYTES = size_t(8) << 20;
constexpr int PNG_LEVEL = 1;
constexpr off_t FLUSH_BYTES = off_t(4) << 20;

// One writing of the picture from the file's start: what it draws, where,
// and what came of it.
struct PictureRun {
    const MapArea& map;
    const NameTables& names;
    const PictureLayout& layout;
    int fd;
    const std::string& name;
    bool indexed;  // a byte a pixel, numbers into a palette; else RGB
    LabelMargins margins{};
    int width = 0;  // the margin and the map
    PictureResult result{};
    bool palette_full = false;  // indexed, it met more colours than a palette holds
};

// The picture's file as the PNG writer's sink.
struct PictureFile {
    int fd;
    off_t at = 0;
    off_t flushed = 0;  // bytes handed to the disk so far
};

bool Append(PictureFile& f, const uint8_t* p, size_t n, std::string* error) {
    if (!WriteAt(f.fd, p, n, f.at)) {
        *error = std::strerror(errno);
        return false;
    }
    f.at += off_t(n);
    // The disk starts on what is written while the rest is drawn, so the
    // fsync at the end has little left to wait for (a hint: the fsync
    // reports any failure).
    if (f.at - f.flushed >= FLUSH_BYTES) {
        sync_file_range(f.fd, f.flushed, f.at - f.flushed, SYNC_FILE_RANGE_WRITE);
        f.flushed = f.at;
    }
    return true;
}

PngWriter PictureWriter(const PictureRun& run, PictureFile& file) {
    PngWriter png;
    png.sink = [&file](const uint8_t* p, size_t n, std::string* error) { return Append(file, p, n, error); };
    png.level = PNG_LEVEL;
    png.threads = run.layout.threads;
    png.runs = run.layout.scale.block > 1 || run.layout.scale.pixels < SYMBOL_PIXELS;
    png.indexed = run.indexed;
    return png;
}

// The line for a failed write of the picture, and why it failed.
std::string CannotWrite(const PictureRun& run, const std::string& why) {
    return "Can't write '" + run.name + "': " + why;
}

// Rows of the picture through the writer.
bool WriteRows(const PictureRun& run, PngWriter& png, const Image& img, std::string* error) {
    std::string why;
    if (PngRows(png, img, 0, img.height, &why)) return true;
    *error = CannotWrite(run, why);
    return false;
}

// A band of the picture: the label margin beside rows of the map, and what
// those rows showed.
struct Band {
    Image margin, map;
    Drawn drawn;
};

// How the map goes into bands: in an indexed picture of flat colours the
// map is drawn by its colours' numbers alone, a byte a pixel, so a band is
// four times as tall and each column of the map is read in runs four times
// as long.
struct BandLayout {
    bool numbers = false;
    int left = 0, map_w = 0, map_h = 0;
    int rows = 0;  // of a band but the last
};

BandLayout MakeBandLayout(const PictureRun& run) {
    const Scale sc = run.layout.scale;
    BandLayout b;
    b.numbers = run.indexed && DrawsByNumbers(sc, run.layout.mark, run.layout.colors);
    b.left = run.margins.left;
    b.map_w = run.width - b.left;
    b.map_h = MapPixels(run.map.YY, sc);
    const size_t row_bytes = size_t(b.left) * 4 + size_t(b.map_w) * (b.numbers ? 1 : 4);
    const int unit = sc.block == 1 ? sc.pixels : 1;
    b.rows = std::max(unit, int(BAND_BYTES / row_bytes) / unit * unit);
    return b;
}

// The map's rows from `by` on, and their labels, into `band` (made on its
// first use, and cut for the last band).
bool DrawBand(const PictureRun& run, const BandLayout& b, int by, Band& band, std::string* error) {
    const int rows = std::min(b.rows, b.map_h - by);
    if (band.map.height == 0) {
        band.margin = MakeImage(b.left, rows);
        band.map = b.numbers ? MakePaintedImage(b.map_w, rows) : MakeImage(b.map_w, rows);
    } else if (rows < band.map.height) {
        band.margin = ImageTop(std::move(band.margin), rows);
        band.map = ImageTop(std::move(band.map), rows);
    }
    FillBox(band.margin, WholeImage(band.margin), 0, 0, band.margin.width, band.margin.height, PAPER_RGB);
    band.drawn = Drawn{};
    RenderArea(run.map, run.names, run.layout.scale, run.layout.mark, run.layout.colors, 0, by, band.map,
               run.layout.threads, &band.drawn);
    if (!band.drawn.complete) {
        *error = "Error while reading '" + run.name + "'";
        return false;
    }
    DrawRowLabels(band.margin, by, run.map.YY, run.margins, run.layout);
    return true;
}

// What the legend lists: each terrain and structure drawn, and the search's
// rings with their count.
std::vector<LegendEntry> LegendEntries(const PictureRun& run, const Drawn& drawn) {
    const NameTables& names = run.names;
    std::vector<LegendEntry> entries;
    for (int t = 0; t < 256; t++) {
        if (!drawn.terrains[size_t(t)]) continue;
        entries.push_back({LegendEntry::Kind::terrain, t, FromCp437(TerrainName(names, t))});
    }
    for (int b = 1; b < 64; b++) {
        if (!drawn.structures[size_t(b)]) continue;
        entries.push_back({LegendEntry::Kind::structure, b, FromCp437(StructureName(names, b))});
    }
    if (run.layout.mark)
        entries.push_back({LegendEntry::Kind::rings, 0,
                           FromCp437("Found: " + run.layout.mark_text + " (" + std::to_string(drawn.matches) + ")")});
    return entries;
}

// The map, band by band, with the row labels beside it; what it drew goes
// into `drawn`, and the legend of it into `legend`. Each band is drawn
// beside the writer while the one before it is compressed (the drawing
// mostly copies the map's records, the compressing mostly computes), and
// the legend while the last one is.
bool WriteBands(const PictureRun& run, PngWriter& png, Drawn* drawn, Image* legend, std::string* error) {
    const BandLayout b = MakeBandLayout(run);
    Band bands[2];
    std::string draw_error;
    auto draw = [&](int by) { return DrawBand(run, b, by, bands[by / b.rows % 2], &draw_error); };
    auto draw_legend = [&] {
        *legend = DrawLegend(LegendEntries(run, *drawn), run.width, run.layout.colors);
        return true;
    };
    Worker drawer;  // gone, its job ended, before what the job uses
    drawer.Start(b.map_h > 0 ? std::function<bool()>([&] { return draw(0); }) : draw_legend);
    // The map's squares of several pixels repeat their rows; the legend's
    // text does not.
    png.rows_repeat = run.layout.scale.block == 1 && run.layout.scale.pixels > 1;
    for (int by = 0; by < b.map_h; by += b.rows) {
        if (!drawer.Wait()) return *error = draw_error, false;
        Band& band = bands[by / b.rows % 2];
        drawn->Add(band.drawn);
        if (by + b.rows < b.map_h) drawer.Start([&draw, next = by + b.rows] { return draw(next); });
        else drawer.Start(draw_legend);
        const Image* side_by_side[] = {&band.margin, &band.map};
        std::string why;
        if (!PngRows(png, side_by_side, 0, band.map.height, &why)) return *error = CannotWrite(run, why), false;
    }
    drawer.Wait();  // the legend, which cannot fail
    png.rows_repeat = false;
    return true;
}

// The head again, now that the height and the palette are known, and the
// end of the file where the PNG ends (a second writing may end before the
// first did).
bool RewriteHead(const PictureRun& run, const PngWriter& png, const PictureFile& file, int height, std::string* error) {
    const std::string head = PngHead(run.width, height, false, run.indexed ? &png.palette : nullptr);
    if (WriteAt(run.fd, reinterpret_cast<const uint8_t*>(head.data()), head.size(), 0) &&
        ftruncate(run.fd, file.at) == 0)
        return true;
    *error = CannotWrite(run, std::strerror(errno));
    return false;
}

// The column labels, the bands, the legend, then the head.
bool WriteLayers(PictureRun& run, PngWriter& png, const PictureFile& file, std::string* error) {
    std::string why;
    const Image top = ColumnLabels(run.map.XX, run.width, run.margins, run.layout);
    // The height is known at the end.
    if (!PngBegin(png, run.width, 1, false, &why)) return *error = CannotWrite(run, why), false;
    Drawn drawn;
    Image legend;
    if (!WriteRows(run, png, top, error) || !WriteBands(run, png, &drawn, &legend, error) ||
        !WriteRows(run, png, legend, error))
        return false;
    if (!PngEnd(png, &why)) return *error = CannotWrite(run, why), false;
    const int height = top.height + MapPixels(run.map.YY, run.layout.scale) + legend.height;
    if (!RewriteHead(run, png, file, height, error)) return false;
    run.result = PictureResult{run.width, height, drawn.matches};
    return true;
}

bool WriteOnce(PictureRun& run, std::string* error) {
    run.margins = MakeLabelMargins(run.map.XX, run.map.YY, run.layout);
    run.width = run.margins.left + MapPixels(run.map.XX, run.layout.scale);
    PictureFile file{run.fd};
    PngWriter png = PictureWriter(run, file);
    const bool ok = WriteLayers(run, png, file, error);
    run.palette_full = png.full;
    return ok;
}

}  // namespace

Scale DefaultScale(int XX, int YY) {
    int side = std::max(XX, YY);
    Scale sc;
    if (side <= PICTURE_SIDE_MAX) {
        sc.pixels = std::min(PICTURE_PIXELS_MAX, PICTURE_SIDE_MAX / side);
    } else {
        sc.block = (side + PICTURE_SIDE_MAX - 1) / PICTURE_SIDE_MAX;
    }
    return sc;
}

bool WritePicture(const MapArea& map, const NameTables& names, const PictureLayout& layout, int fd,
                  const std::string& name, PictureResult* result, std::string* error) {
    // Below the size of items nothing is blended over the map, so its
    // colours, with the greys of the labels, mostly fit a palette: a third
    // of the bytes to compress. When they do not, the picture is written
    // again in RGB.
    if (layout.scale.block > 1 || layout.scale.pixels < ITEM_PIXELS) {
        PictureRun indexed{.map = map, .names = names, .layout = layout, .fd = fd, .name = name, .indexed = true};
        if (WriteOnce(indexed, error)) return *result = indexed.result, true;
        if (!indexed.palette_full) return false;
        error->clear();
    }
    PictureRun rgb{.map = map, .names = names, .layout = layout, .fd = fd, .name = name, .indexed = false};
    if (!WriteOnce(rgb, error)) return false;
    *result = rgb.result;
    return true;
}

}  // namespace vexmoor
