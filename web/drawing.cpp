#include "drawing.h"

#include <algorithm>

#include "hunt.h"
#include "mapaccess.h"
#include "mapsource.h"
#include "number.h"
#include "pngout.h"

namespace vexmoor {

namespace {

constexpr int VIEW_SIDE_MAX = 4096;                     // pixels a side of a downloaded view
constexpr int64_t VIEW_SQUARES_MAX = int64_t(1) << 24;  // squares a drawing reads from the file
constexpr int TILE_PNG_LEVEL = 1;                       // zlib's fastest: a tile is drawn while its client waits
constexpr int SAMPLE_PIXELS = 24;                       // a legend's sample, as the picture's legend draws it
// A view of more pixels than this is large: at most VIEWS_AT_ONCE of them
// are drawn at once, the rest are asked to come back, so that many of them
// together cannot take the machine's memory. Views are drawn and compressed
// VIEW_BAND_ROWS rows at a time.
constexpr int64_t LARGE_VIEW_PIXELS = int64_t(1024) * 1024;
constexpr int VIEWS_AT_ONCE = 2;
constexpr int VIEW_BAND_ROWS = 256;
constexpr char VIEW_RETRY_SECONDS[] = "2";
constexpr int VIEW_PNG_LEVEL = 6;
// A tile is drawn on the thread that answers it (a few hundred
// microseconds of work gain less from other threads than handing it to them
// costs, and the server answers several requests at once), and compressed
// on two threads at most: an RGB tile (the items' zooms) is two parts whose
// compressing takes zlib longer than the hand-off costs.
constexpr int TILE_DRAW_THREADS = 1, TILE_PNG_THREADS = 2;

// The colours a drawing asks for: the screen's unless colors=map.
bool ColorsParam(const Request& req, Colors* colors) {
    std::string c = HasParam(req, "colors") ? ParamValue(req, "colors") : "screen";
    *colors = c == "map" ? Colors::map : Colors::screen;
    return c == "map" || c == "screen";
}

Answer Png(std::string png) {
    Answer a;
    a.type = "image/png";
    a.body = std::move(png);
    return a;
}

// Whether a view of w x h pixels at zoom z would read more than
// VIEW_SQUARES_MAX squares from the file.
bool ViewTooLarge(const MapPyramid& ov, int z, int w, int h) {
    int block = 1;
    if (PyramidLevel(ov, z, &block) >= 0) return false;
    const Scale sc = ZoomScale(ov.g, z);
    auto squares = [&sc](int pixels) { return sc.block == 1 ? pixels / sc.pixels + 2 : int64_t(pixels) * sc.block; };
    return squares(w) * squares(h) > VIEW_SQUARES_MAX;
}

// The pixels from (px, py) on of zoom z's drawing into img: from the view's
// pyramid when its cells are no larger than a pixel (no rings then: they
// would need every square), else from the file as it is now, as the view
// shows it, on `threads` threads. False when the file cannot be read now.
bool DrawZoom(Site& s, const MapPyramid& ov, View view, int z, int64_t px, int64_t py, const HuntTarget* mark,
              Colors colors, Image& img, int threads) {
    int block = 1;
    int level = PyramidLevel(ov, z, &block);
    Drawn drawn;
    if (level >= 0) {
        RenderArea(LevelArea(ov, level), s.c.names, Scale{1, block}, nullptr, colors, int(px), int(py), img, threads,
                   &drawn);
        return true;
    }
    OpenedMap m;
    if (!OpenMapFor(MapUse::server_look, s.c.dbname, m)) return false;
    bool same = m.h.XX == ov.g.XX && m.h.YY == ov.g.YY;
    MapArea area = FileArea(m.fd, m.h, 0, 0, m.h.XX, m.h.YY);
    if (view == View::scouted) area = ScoutedArea(std::move(area));
    if (same) RenderArea(area, s.c.names, ZoomScale(ov.g, z), mark, colors, int(px), int(py), img, threads, &drawn);
    m.Close();
    return same;
}

// Whether zoom z draws squares in flat colour, with no symbols or text.
bool FlatColour(const MapPyramid& ov, int z) {
    const Scale sc = ZoomScale(ov.g, z);
    return sc.block > 1 || sc.pixels < SYMBOL_PIXELS;
}

// A tile of zoom z: below the size of items nothing is blended over the
// squares, so their few colours fit a palette, and their rows compress
// fastest by runs, symbols included; items' text has many colours, and
// zlib's fastest level does as fast as runs in fewer bytes.
TileCoding TileCodingAt(const MapPyramid& ov, int z) {
    const Scale sc = ZoomScale(ov.g, z);
    const bool items = sc.block == 1 && sc.pixels >= ITEM_PIXELS;
    return TileCoding{TILE_PNG_LEVEL, !items, !items, TILE_PNG_THREADS};
}

// A view as PNG, drawn and compressed a band at a time, so that only a band
// of it is ever in memory as pixels. False when the file cannot be read now.
bool DrawView(Site& s, const MapPyramid& ov, View view, int z, int64_t x, int64_t y, int w, int h,
              const HuntTarget* mark, Colors colors, std::string& png) {
    PngWriter out;
    out.level = VIEW_PNG_LEVEL;
    out.runs = FlatColour(ov, z);
    out.threads = s.draw_threads;
    out.sink = [&png](const uint8_t* p, size_t n, std::string*) {
        png.append(reinterpret_cast<const char*>(p), n);
        return true;
    };
    std::string error;  // a string never fails to take the bytes
    PngBegin(out, w, h, true, &error);
    Image band;
    for (int by = 0; by < h; by += VIEW_BAND_ROWS) {
        const int rows = std::min(VIEW_BAND_ROWS, h - by);
        if (band.height != rows) band = MakeImage(w, rows);
        else std::fill(band.rgba.begin(), band.rgba.end(), uint8_t(0));
        if (!DrawZoom(s, ov, view, z, x, y + by, mark, colors, band, s.draw_threads)) return false;
        PngRows(out, band, 0, rows, &error);
    }
    return PngEnd(out, &error);
}

// A place among the large views being drawn, while it is held.
struct LargeView {
    std::atomic<int>& drawing;
    bool held;
    LargeView(std::atomic<int>& d, bool large) : drawing(d), held(large && d.fetch_add(1) < VIEWS_AT_ONCE) {
        if (large && !held) drawing--;
    }
    ~LargeView() {
        if (held) drawing--;
    }
};

// The tile a request asks for, of its view as it is now; false with the
// answer when it asks for none.
bool TileAsked(Site& s, const Request& req, MapNow* now, TileKey* key, Answer* refused) {
    int z, tx, ty;  // the route lets through at most 9 digits each
    if (!DecimalDigits(req.matches[0], &z) || !DecimalDigits(req.matches[1], &tx) ||
        !DecimalDigits(req.matches[2], &ty)) {
        *refused = TextAnswer(404, "No such tile");
        return false;
    }
    const View view = ViewOf(s, req);
    *now = CurrentMap(s.map, view);
    if (!TileInside(now->pyramid->g, z, tx, ty)) {
        *refused = TextAnswer(404, "No such tile");
        return false;
    }
    Colors colors;
    if (!ColorsParam(req, &colors)) {
        *refused = TextAnswer(400, "colors is screen or map");
        return false;
    }
    *key = TileKey{z, tx, ty, now->version, int(colors), int(view)};
    return true;
}

}  // namespace

bool TileFromCache(Site& s, const Request& req, Answer* a) {
    MapNow now;
    TileKey key;
    Answer refused;
    if (!TileAsked(s, req, &now, &key, &refused) || !FindTile(s.tiles, key, &a->body)) return false;
    a->type = "image/png";
    a->headers = {{"Cache-Control", "no-cache"}};
    return true;
}

bool TileNotBeingDrawn(Site& s, const Request& req) {
    MapNow now;
    TileKey key;
    Answer refused;
    return !TileAsked(s, req, &now, &key, &refused) || !BeingDrawn(s.tiles, key);
}

Answer TileAnswer(Site& s, const Request& req) {
    MapNow now;
    TileKey key;
    Answer a;
    if (!TileAsked(s, req, &now, &key, &a)) return a;
    if (!FindOrDrawTile(s.tiles, key, &a.body)) {
        DrawnTile drawn{s.tiles, key};
        const MapPyramid& ov = *now.pyramid;
        const int z = key.z;
        Image img = MakeImage(TILE_PIXELS, TILE_PIXELS);
        if (!DrawZoom(s, ov, View(key.view), z, int64_t(key.x) * TILE_PIXELS, int64_t(key.y) * TILE_PIXELS, nullptr,
                      Colors(key.colors), img, TILE_DRAW_THREADS)) {
            a = TextAnswer(503, "The map is being rewritten");
            a.headers = {{"Cache-Control", "no-cache"}};
            return a;
        }
        a.body = EncodeTile(img, TileCodingAt(ov, z));
        // A tile of the pyramid is the version's; one read from the file is
        // only when the file is still as the version read it.
        int block;
        if (PyramidLevel(ov, z, &block) >= 0 || StampOf(s.c.dbname) == now.read)
            drawn.Keep(a.body, TileCacheBytes(ov.g));
    }
    a.type = "image/png";
    a.headers = {{"Cache-Control", "no-cache"}};
    return a;
}

Answer ViewAnswer(Site& s, const Request& req) {
    const View view = ViewOf(s, req);
    MapNow now = CurrentMap(s.map, view);
    const MapPyramid& ov = *now.pyramid;
    int64_t z, x, y, w, h;
    if (!IntParam(req, "z", 0, ov.g.zmax, &z) || !IntParam(req, "x", 0, INT32_MAX, &x) ||
        !IntParam(req, "y", 0, INT32_MAX, &y) || !IntParam(req, "w", 1, VIEW_SIDE_MAX, &w) ||
        !IntParam(req, "h", 1, VIEW_SIDE_MAX, &h))
        return TextAnswer(400, "A view is z, x, y, w and h: whole numbers, w and h at most 4096");
    Colors colors;
    if (!ColorsParam(req, &colors)) return TextAnswer(400, "colors is screen or map");
    HuntTarget target;
    const bool marked = !ParamValue(req, "q").empty();
    if (marked) target = TargetCode(ParamValue(req, "q"), s.c.hunt);
    target.scouted_only = view == View::scouted;
    if (ViewTooLarge(ov, int(z), int(w), int(h)))
        return TextAnswer(400, "Too large a view at this zoom: zoom in or narrow the window");
    const bool large = w * h > LARGE_VIEW_PIXELS;
    LargeView place(s.large_views, large);
    if (large && !place.held) {
        Answer a = TextAnswer(503, "Other large views are being drawn: try again in a moment");
        a.headers = {{"Retry-After", VIEW_RETRY_SECONDS}};
        return a;
    }
    std::string png;
    if (!DrawView(s, ov, view, int(z), x, y, int(w), int(h), marked && target.code >= 1 ? &target : nullptr, colors,
                  png))
        return TextAnswer(503, "The map is being rewritten");
    Answer a = Png(std::move(png));  // not copied: a view may be large
    a.headers = {{"Content-Disposition", "attachment; filename=\"view.png\""}};
    return a;
}

// A terrain on its ground, or a structure.
Answer SampleAnswer(Site&, const Request& req) {
    const bool terrain = req.matches[0] == "terrain";
    int code;
    Colors colors;
    if (!DecimalDigits(req.matches[1], &code) || code > (terrain ? 255 : STRUCT_MASK))
        return TextAnswer(404, "No such terrain or structure");
    if (!ColorsParam(req, &colors)) return TextAnswer(400, "colors is screen or map");
    Image img = MakeImage(SAMPLE_PIXELS, SAMPLE_PIXELS);
    DrawSample(img, WholeImage(img), 0, 0, SAMPLE_PIXELS, terrain ? code : -1, terrain ? 0 : code, colors);
    return Png(EncodePng(img, true, TILE_PNG_LEVEL, false, 1));
}

}  // namespace vexmoor
