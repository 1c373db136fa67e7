#include "picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "codenames.h"
#include "fileio.h"
#include "pngout.h"
#include "text.h"

namespace vexmoor {

namespace {

constexpr int LABEL_PX = 11;  // label text size
constexpr int LABEL_GAP = 8;  // least room between two labels
constexpr size_t BAND_BYTES = size_t(8) << 20;
constexpr int LEGEND_SAMPLE = 24, LEGEND_ROW = 30, LEGEND_ENTRY = 200, LEGEND_PAD = 8;
constexpr int PNG_LEVEL = 1;

// Squares between two labels: every square from 32 pixels, else every 10,
// or 20, 50, 100 ... squares when 10 squares are too narrow for a label.
int LabelStep(Scale sc, int room) {
    if (sc.block == 1 && sc.pixels >= ITEM_PIXELS) return 1;
    for (int step = 10;; step *= 10)
        for (int k : {1, 2, 5})
            if (int64_t(step) * k >= int64_t(room) * sc.block / sc.pixels) return step * k;
}

std::u32string Label(int v) { return Ascii(std::to_string(v)); }

// Centre, in map pixels, of square `i` of the area.
int Centre(int i, Scale sc) { return sc.block == 1 ? i * sc.pixels + sc.pixels / 2 : i / sc.block; }

struct Layout {
    int left = 0, top = PICTURE_TOP;  // margins
    int map_w = 0, map_h = 0;
    int width = 0;
    int col_step = 1, row_step = 1;
    int label_w = 0;
};

int WidestLabel(int a, int b) {
    int w = 0;
    for (int v : {a, b, a - 1, b + 1}) w = std::max(w, TextWidth(Label(v), Face::sans, LABEL_PX));
    return w;
}

Layout MakeLayout(const MapArea& map, const PictureLayout& layout) {
    Layout l;
    const CoordSystems& xy = *layout.xy;
    l.map_w = MapPixels(map.XX, layout.scale);
    l.map_h = MapPixels(map.YY, layout.scale);
    int colw = WidestLabel(ShownX(xy, layout.x0), ShownX(xy, layout.x0 + map.XX - 1));
    int roww = WidestLabel(ShownY(xy, layout.y0), ShownY(xy, layout.y0 + map.YY - 1));
    l.left = roww + LABEL_GAP + 4;
    l.width = l.left + l.map_w;
    l.col_step = LabelStep(layout.scale, colw + LABEL_GAP);
    l.row_step = LabelStep(layout.scale, LABEL_PX + 3);
    return l;
}

bool Labelled(int shown, int step) { return shown % step == 0; }

struct Output {
    int fd;
    off_t at = 0;
    off_t flushed = 0;  // bytes handed to the disk so far
    int err = 0;
};

constexpr off_t FLUSH_BYTES = off_t(4) << 20;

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

namespace {

// The picture written once from the file's start, indexed or in RGB. `full`
// after it when an indexed picture met more colours than a palette holds.
bool WriteOnce(const MapArea& map, const NameTables& names, const PictureLayout& layout, bool indexed, int fd,
               const std::string& name, PictureResult* result, std::string* error, bool* full) {
    const CoordSystems& xy = *layout.xy;
    const Layout l = MakeLayout(map, layout);
    Output out{fd};
    PngWriter png;
    png.sink = [&out](const uint8_t* p, size_t n) {
        if (!WriteAt(out.fd, p, n, out.at)) {
            out.err = errno;
            return false;
        }
        out.at += off_t(n);
        // The disk starts on what is written while the rest is drawn, so the
        // fsync at the end has little left to wait for (a hint: the fsync
        // reports any failure).
        if (out.at - out.flushed >= FLUSH_BYTES) {
            sync_file_range(out.fd, out.flushed, out.at - out.flushed, SYNC_FILE_RANGE_WRITE);
            out.flushed = out.at;
        }
        return true;
    };
    auto failed = [&] {
        *full = png.full;
        *error = "Can't write '" + name + "': " + std::strerror(out.err ? out.err : EIO);
        return false;
    };
    png.level = PNG_LEVEL;
    png.threads = layout.threads;
    png.runs = layout.scale.block > 1 || layout.scale.pixels < SYMBOL_PIXELS;
    png.indexed = indexed;
    PngBegin(png, l.width, 1, false);  // the height is known at the end

    // Column labels.
    Image top = MakeImage(l.width, l.top);
    FillBox(top, WholeImage(top), 0, 0, l.width, l.top, PAPER_RGB);
    for (int i = 0; i < map.XX; i++) {
        int shown = ShownX(xy, layout.x0 + i);
        if (!Labelled(shown, l.col_step)) continue;
        std::u32string t = Label(shown);
        int w = TextWidth(t, Face::sans, LABEL_PX);
        DrawText(top, WholeImage(top), l.left + Centre(i, layout.scale) - w / 2, l.top - 5, t, Face::sans, LABEL_PX,
                 LABEL_RGB);
    }
    if (!PngRows(png, top, 0, top.height)) return failed();

    // The map, band by band, with the row labels beside it.
    const int unit = layout.scale.block == 1 ? layout.scale.pixels : 1;
    const int band_rows = std::max(unit, int(BAND_BYTES / (size_t(l.width) * 4)) / unit * unit);
    Drawn drawn;
    Image band;
    for (int by = 0; by < l.map_h; by += band_rows) {
        const int rows = std::min(band_rows, l.map_h - by);
        if (band.height != rows) {
            band = MakeImage(l.width, rows);
            if (indexed) band.painted.assign(band.rgba.size() / 4, 0);
        }
        FillBox(band, WholeImage(band), 0, 0, l.left, rows, PAPER_RGB);
        RenderArea(map, names, layout.scale, layout.mark, layout.colors, -l.left, by, band, layout.threads, &drawn);
        if (!drawn.complete) {
            *error = "Error while reading '" + name + "'";
            return false;
        }
        // Row labels whose text reaches into this band.
        const int first = std::max(0, (by - LABEL_PX) * layout.scale.block / unit - 1);
        const int last = std::min(map.YY, (by + rows + LABEL_PX) * layout.scale.block / unit + 1);
        for (int j = first; j < last; j++) {
            int shown = ShownY(xy, layout.y0 + j);
            if (!Labelled(shown, l.row_step)) continue;
            std::u32string t = Label(shown);
            int w = TextWidth(t, Face::sans, LABEL_PX);
            DrawText(band, WholeImage(band), l.left - 4 - w, Centre(j, layout.scale) - by + LABEL_PX * 2 / 5, t,
                     Face::sans, LABEL_PX, LABEL_RGB);
        }
        if (!PngRows(png, band, 0, rows)) return failed();
    }

    // The legend: each terrain and structure drawn, and the search's rings.
    struct Entry {
        int kind;  // 0 terrain, 1 structure, 2 rings
        int code;
        std::u32string text;
    };
    std::vector<Entry> entries;
    for (int t = 0; t < 256; t++) {
        if (!drawn.terrains[size_t(t)]) continue;
        entries.push_back({0, t, FromCp437(TerrainName(names, t))});
    }
    for (int b = 1; b < 64; b++) {
        if (!drawn.structures[size_t(b)]) continue;
        entries.push_back({1, b, FromCp437(StructureName(names, b))});
    }
    if (layout.mark)
        entries.push_back({2, 0, FromCp437("Found: " + layout.mark_text + " (" + std::to_string(drawn.matches) + ")")});
    const int per_row = std::max(1, (l.width - LEGEND_PAD) / LEGEND_ENTRY);
    const int legend_rows = (int(entries.size()) + per_row - 1) / per_row;
    Image legend = MakeImage(l.width, 2 * LEGEND_PAD + legend_rows * LEGEND_ROW);
    const Clip all = WholeImage(legend);
    FillBox(legend, all, 0, 0, legend.width, legend.height, PAPER_RGB);
    for (size_t k = 0; k < entries.size(); k++) {
        const Entry& e = entries[k];
        int x = LEGEND_PAD + int(k) % per_row * LEGEND_ENTRY, y = LEGEND_PAD + int(k) / per_row * LEGEND_ROW;
        if (e.kind == 0) DrawSample(legend, all, x, y, LEGEND_SAMPLE, e.code, 0, layout.colors);
        else if (e.kind == 1) DrawSample(legend, all, x, y, LEGEND_SAMPLE, -1, e.code, layout.colors);
        else FillBox(legend, all, x, y, x + LEGEND_SAMPLE, y + LEGEND_SAMPLE, MARK_RGB);
        if (e.kind == 2) FillBox(legend, all, x + 4, y + 4, x + LEGEND_SAMPLE - 4, y + LEGEND_SAMPLE - 4, PAPER_RGB);
        DrawText(legend, Clip{x, y, x + LEGEND_ENTRY - 4, y + LEGEND_ROW}, x + LEGEND_SAMPLE + 6,
                 y + LEGEND_SAMPLE / 2 + 4, e.text, Face::sans, 12, LABEL_RGB);
    }
    if (!PngRows(png, legend, 0, legend.height) || !PngEnd(png)) return failed();

    const int height = l.top + l.map_h + legend.height;
    std::string head = PngHead(l.width, height, false, indexed ? &png.palette : nullptr);
    // A second writing may end before the first did.
    if (!WriteAt(fd, reinterpret_cast<const uint8_t*>(head.data()), head.size(), 0) || ftruncate(fd, out.at) != 0) {
        out.err = errno;
        return failed();
    }
    *result = PictureResult{l.width, height, drawn.matches};
    return true;
}

}  // namespace

bool WritePicture(const MapArea& map, const NameTables& names, const PictureLayout& layout, int fd,
                  const std::string& name, PictureResult* result, std::string* error) {
    // Below the size of items nothing is blended over the map, so its
    // colours, with the greys of the labels, mostly fit a palette: a third
    // of the bytes to compress. When they do not, the picture is written
    // again in RGB.
    bool full = false;
    if (layout.scale.block > 1 || layout.scale.pixels < ITEM_PIXELS) {
        if (WriteOnce(map, names, layout, true, fd, name, result, error, &full)) return true;
        if (!full) return false;
        error->clear();
    }
    return WriteOnce(map, names, layout, false, fd, name, result, error, &full);
}

}  // namespace vexmoor
