#include "server.h"

#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "cli.h"
#include "connections.h"
#include "fileio.h"
#include "filestamp.h"
#include "json.h"
#include "mapaccess.h"
#include "mapsource.h"
#include "namefiles.h"
#include "number.h"
#include "pages.h"
#include "pngout.h"
#include "pyramid.h"
#include "settings.h"
#include "sidefiles.h"
#include "structsfile.h"
#include "textfile.h"
#include "tilecache.h"
#include "workers.h"

namespace vexmoor {

namespace {

constexpr int MARKS_MAX = 1000;                         // matches a search returns to be marked
constexpr int VIEW_SIDE_MAX = 4096;                     // pixels a side of a downloaded view
constexpr int64_t VIEW_SQUARES_MAX = int64_t(1) << 24;  // squares a drawing reads from the file
constexpr size_t HISTORY_MAX = 64;                      // changes kept for pages that poll
constexpr size_t RECTS_MAX = 256;                       // beyond this a change is "everything"
constexpr auto POLL = std::chrono::milliseconds(200);
constexpr int TILE_PNG_LEVEL = 3;
constexpr int DRAW_THREADS = 4;                        // a tile's or a view's, so that one page's tiles come fast
constexpr size_t TILE_CACHE_BYTES = size_t(64) << 20;  // of PNG: thousands of tiles
constexpr int SAMPLE_PIXELS = 24;                      // a legend's sample, as the picture's legend draws it
constexpr int REBUILD_THREADS = 8;                     // the pyramid's, at most
constexpr int LISTEN_QUEUE = 1024;                     // connections not yet accepted (the kernel may hold fewer)
constexpr int WORKERS_MIN = 4, WORKERS_MAX = 32;       // answering requests: one a core
constexpr int OPEN_MAX = 4096;                         // connections at once, as the descriptors allow
constexpr int SPARE_FDS = 64;                          // descriptors kept for the map, the records and the threads
constexpr ConnectionLimits LIMITS{};
// A view of more pixels than this is large: at most VIEWS_AT_ONCE of them
// are drawn at once, the rest are asked to come back, so that many of them
// together cannot take the machine's memory. Views are drawn and compressed
// VIEW_BAND_ROWS rows at a time.
constexpr int64_t LARGE_VIEW_PIXELS = int64_t(1024) * 1024;
constexpr int VIEWS_AT_ONCE = 2;
constexpr int VIEW_BAND_ROWS = 256;
constexpr char VIEW_RETRY_SECONDS[] = "2";
constexpr int VIEW_PNG_LEVEL = 6;

// Connections held at once: OPEN_MAX, or fewer when the process may not
// open that many descriptors (its soft limit is raised to the hard one
// first, as far as it helps).
int OpenMax() {
    rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return OPEN_MAX / 16;
    const rlim_t want = OPEN_MAX + SPARE_FDS;
    if (r.rlim_cur < want) {
        r.rlim_cur = std::min(want, r.rlim_max);
        setrlimit(RLIMIT_NOFILE, &r);
        getrlimit(RLIMIT_NOFILE, &r);
    }
    return int(std::clamp<rlim_t>(r.rlim_cur > SPARE_FDS ? r.rlim_cur - SPARE_FDS : 0, 16, OPEN_MAX));
}

struct Change {
    uint64_t version;
    bool all;
    std::vector<Rect> rects;
};

struct StaticFile {
    std::string type, body;
};

struct State {
    explicit State(const ServeConfig& config) : c(config) {}
    const ServeConfig& c;
    int threads = 1;       // reading the whole map
    int draw_threads = 1;  // drawing a tile or a view
    std::string host;      // the Host header a request must carry
    std::map<std::string, StaticFile> files;
    std::map<int, std::string> structs;         // structs.dat: number -> description
    std::map<int, std::string> creatures;       // vxname.dat: number -> name
    std::map<std::string, std::string> plants;  // vxplant.dat: abbreviation -> name
    std::mutex lock;
    std::shared_ptr<const MapPyramid> pyramid;
    uint64_t version = 1;
    FileStamp read;  // the file's, when the pyramid was read from it last
    TileCache tiles{TILE_CACHE_BYTES};
    std::deque<Change> history;
    std::condition_variable wake;
    bool stopping = false;
    std::string unfinished;           // the line that says the map holds an unfinished merge, or empty
    std::atomic<int> large_views{0};  // being drawn
};

std::string UnfinishedJson(State& s) {
    std::lock_guard<std::mutex> hold(s.lock);
    return s.unfinished.empty() ? "null" : JsonBytes(s.unfinished);
}

// Looks for a record of an unfinished merge beside the map.
void LookForRecord(State& s) {
    std::string line = UnfinishedMergeLine(s.c.dbname);
    std::lock_guard<std::mutex> hold(s.lock);
    s.unfinished = std::move(line);
}

std::shared_ptr<const MapPyramid> Snapshot(State& s, uint64_t* version = nullptr, FileStamp* read = nullptr) {
    std::lock_guard<std::mutex> hold(s.lock);
    if (version) *version = s.version;
    if (read) *read = s.read;
    return s.pyramid;
}

// Reads the whole map afresh; publishes a new version when any square
// changed. False when the file cannot be read now (being rewritten).
bool Rescan(State& s) {
    const FileStamp before = StampOf(s.c.dbname);
    OpenedMap m;
    if (!OpenMapFor(MapUse::server_look, s.c.dbname, m)) return false;
    auto fresh = std::make_shared<MapPyramid>();
    bool ok = BuildPyramid(m.fd, m.h, s.threads, *fresh);
    m.Close();
    if (!ok) return false;
    std::lock_guard<std::mutex> hold(s.lock);
    s.read = before;
    Change change{s.version + 1, false, {}};
    if (!s.pyramid || s.pyramid->g.XX != fresh->g.XX || s.pyramid->g.YY != fresh->g.YY) {
        change.all = true;
    } else {
        change.rects = ChangedChunks(*s.pyramid, *fresh);
        if (change.rects.empty()) return true;
        change.all = change.rects.size() > RECTS_MAX;
    }
    s.pyramid = std::move(fresh);
    s.version = change.version;
    s.history.push_back(std::move(change));
    if (s.history.size() > HISTORY_MAX) s.history.pop_front();
    return true;
}

// Looks at the file every POLL. After a change it reads the map once more
// at the next look, so that squares whose write was still under way at the
// first reading (a tile drawn from a half-written window) are seen settled.
void Watch(State& s) {
    FileStamp seen = StampOf(s.c.dbname);
    bool again = false;
    std::unique_lock<std::mutex> hold(s.lock);
    while (!s.wake.wait_for(hold, POLL, [&s] { return s.stopping; })) {
        hold.unlock();
        LookForRecord(s);
        FileStamp now = StampOf(s.c.dbname);
        if (!(now == seen) || again) {
            bool changed = !(now == seen);
            bool read = Rescan(s);
            again = changed || !read;
            seen = now;
        }
        hold.lock();
    }
}

// A whole decimal number within [lo, hi].
bool IntParam(const httplib::Request& req, const char* name, int64_t lo, int64_t hi, int64_t* value) {
    if (!req.has_param(name)) return false;
    int64_t v;
    if (!DecimalWhole(req.get_param_value(name), &v) || v < lo || v > hi) return false;
    *value = v;
    return true;
}

// The colours a drawing asks for: the screen's unless colors=map.
bool ColorsParam(const httplib::Request& req, Colors* colors) {
    std::string c = req.has_param("colors") ? req.get_param_value("colors") : "screen";
    *colors = c == "map" ? Colors::map : Colors::screen;
    return c == "map" || c == "screen";
}

void Reply(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

void ReplyJson(httplib::Response& res, const std::string& json) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(json, "application/json");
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

// The pixels from (px, py) on of zoom z's drawing into img: from the
// pyramid when its cells are no larger than a pixel (no rings then: they
// would need every square), else from the file as it is now. False when the
// file cannot be read now.
bool DrawZoom(State& s, const MapPyramid& ov, int z, int64_t px, int64_t py, const HuntTarget* mark, Colors colors,
              Image& img) {
    int block = 1;
    int level = PyramidLevel(ov, z, &block);
    Drawn drawn;
    if (level >= 0) {
        RenderArea(LevelArea(ov, level), s.c.names, Scale{1, block}, nullptr, colors, int(px), int(py), img,
                   s.draw_threads, &drawn);
        return true;
    }
    OpenedMap m;
    if (!OpenMapFor(MapUse::server_look, s.c.dbname, m)) return false;
    bool same = m.h.XX == ov.g.XX && m.h.YY == ov.g.YY;
    if (same)
        RenderArea(FileArea(m.fd, m.h, 0, 0, m.h.XX, m.h.YY), s.c.names, ZoomScale(ov.g, z), mark, colors, int(px),
                   int(py), img, s.draw_threads, &drawn);
    m.Close();
    return same;
}

// Whether zoom z draws squares in flat colour, with no symbols or text.
bool FlatColour(const MapPyramid& ov, int z) {
    const Scale sc = ZoomScale(ov.g, z);
    return sc.block > 1 || sc.pixels < SYMBOL_PIXELS;
}

// A tile of zoom z: flat colour compresses fastest by runs; below the size
// of items nothing is blended over the squares, so their few colours fit a
// palette; items' text has many, and the fastest level does nearly as well.
TileCoding TileCodingAt(const State& s, const MapPyramid& ov, int z) {
    const Scale sc = ZoomScale(ov.g, z);
    const bool items = sc.block == 1 && sc.pixels >= ITEM_PIXELS;
    return TileCoding{items ? 1 : TILE_PNG_LEVEL, FlatColour(ov, z), !items, s.draw_threads};
}

// A view as PNG, drawn and compressed a band at a time, so that only a band
// of it is ever in memory as pixels. False when the file cannot be read now.
bool DrawView(State& s, const MapPyramid& ov, int z, int64_t x, int64_t y, int w, int h, const HuntTarget* mark,
              Colors colors, std::string& png) {
    PngWriter out;
    out.level = VIEW_PNG_LEVEL;
    out.runs = FlatColour(ov, z);
    out.threads = s.draw_threads;
    out.sink = [&png](const uint8_t* p, size_t n) {
        png.append(reinterpret_cast<const char*>(p), n);
        return true;
    };
    PngBegin(out, w, h, true);
    Image band;
    for (int by = 0; by < h; by += VIEW_BAND_ROWS) {
        const int rows = std::min(VIEW_BAND_ROWS, h - by);
        if (band.height != rows) band = MakeImage(w, rows);
        else std::fill(band.rgba.begin(), band.rgba.end(), uint8_t(0));
        if (!DrawZoom(s, ov, z, x, y + by, mark, colors, band)) return false;
        PngRows(out, band, 0, rows);
    }
    return PngEnd(out);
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

std::string ShownName(const XYSys& sys) {
    std::string name = sys.xyname;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The defined systems, or the one of shown = database coordinates.
std::vector<XYSys> Systems(const CoordSystems& xy) {
    std::vector<XYSys> out(xy.xysys, xy.xysys + std::max(1, xy.XYSYS_NO));
    return out;
}

std::string MapJson(State& s) {
    uint64_t version;
    auto ov = Snapshot(s, &version);
    std::string j = "{\"name\":" + JsonBytes(s.c.dbname) + ",\"width\":" + std::to_string(ov->g.XX) +
                    ",\"height\":" + std::to_string(ov->g.YY) + ",\"zmax\":" + std::to_string(ov->g.zmax) +
                    ",\"squarePx\":" + std::to_string(SQUARE_PIXELS_MAX) + ",\"tile\":" + std::to_string(TILE_PIXELS) +
                    ",\"version\":" + std::to_string(version) + ",\"unfinished\":" + UnfinishedJson(s) +
                    ",\"active\":" + std::to_string(s.c.xy.xyactive) + ",\"systems\":[";
    bool first = true;
    for (const XYSys& sys : Systems(s.c.xy)) {
        j += std::string(first ? "" : ",") + "{\"name\":" + JsonCp437(ShownName(sys)) +
             ",\"zerox\":" + std::to_string(sys.zerox) + ",\"zeroy\":" + std::to_string(sys.zeroy) +
             ",\"ydir\":" + std::to_string(sys.ydir) + "}";
        first = false;
    }
    return j + "]}";
}

struct ItemName {
    std::string kind, name;
};

// What an item code stands for, with its name from vxname.dat, vxplant.dat
// or structs.dat when they give one.
ItemName NameItem(const State& s, int code) {
    const NameTables& names = s.c.names;
    ItemParts p = SplitItem(code);
    std::string kind, name;
    if (code < PLANT_BASE) {
        kind = "creature";
        name = "creature " + std::to_string(code);
        auto it = s.creatures.find(code);
        if (it != s.creatures.end()) name += ": " + it->second;
    } else if (p.mark == BANG_MARK) {
        kind = "structure";
        auto it = s.structs.find(p.rest);
        name = "numbered structure " + std::to_string(p.rest);
        if (it != s.structs.end()) name += ":" + it->second;
    } else if (p.mark == STAR_MARK) {
        kind = "numbered";
        name = "plant or thing number " + std::to_string(p.rest);
    } else {
        kind = "plant";
        int k = code - PLANT_BASE;
        if (k < names.STUFF_NO && k < STUFF_SLOTS) {
            std::string abbr(FieldText(names.stuff[k], sizeof names.stuff[k]));
            name = "plant " + abbr;
            auto it = s.plants.find(abbr);  // no name that only repeats the abbreviation, as "Oak Oak"
            if (it != s.plants.end() && !it->second.empty() && it->second != abbr) name += ": " + it->second;
        } else {
            name = "plant " + std::to_string(k) + " (not in plants.dat)";
        }
    }
    return ItemName{kind, name};
}

std::string ItemJson(State& s, int code) {
    ItemName n = NameItem(s, code);
    return "{\"code\":" + std::to_string(code) + ",\"kind\":\"" + n.kind +
           "\",\"text\":" + JsonCp437(ItemToText(code, s.c.names)) + ",\"name\":" + JsonCp437(n.name) + "}";
}

std::string SquareJson(State& s, int x, int y, const uint8_t* rec) {
    const NameTables& names = s.c.names;
    square sq = DecodeSquare(rec);
    int b = sq.bui & STRUCT_MASK;
    auto named = [](std::string_view abbr, std::string_view name) {
        return "{\"abbr\":" + JsonCp437(abbr) + ",\"name\":" + JsonCp437(name) + "}";
    };
    // A slot past the names read but within its table has an empty abbreviation.
    std::string ter = sq.ter < names.TERRAIN
                          ? named(FieldText(names.terrain[sq.ter], 3), FieldText(names.tername[sq.ter], 18))
                          : named(sq.ter < TERRAIN_MAX ? "" : "??", "terrain " + std::to_string(sq.ter));
    std::string bui = b < names.STRUCTURE ? named(FieldText(names.building[b], 3), FieldText(names.buiname[b], 22))
                                          : named(b < STRUCTURE_MAX ? "" : "??", "structure " + std::to_string(b));
    std::string j = "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"terrain\":" + ter +
                    ",\"structure\":" + bui + ",\"scouted\":" + (sq.bui & SCOUTED ? "true" : "false") + ",\"items\":[";
    bool first = true;
    for (int code : sq.item) {
        if (code == 0) continue;
        j += (first ? "" : ",") + ItemJson(s, code);
        first = false;
    }
    j += "],\"coords\":[";
    first = true;
    for (const XYSys& sys : Systems(s.c.xy)) {
        CoordSystems one;
        one.zerox = sys.zerox;
        one.zeroy = sys.zeroy;
        one.ydir = sys.ydir;
        j += std::string(first ? "" : ",") + "{\"system\":" + JsonCp437(ShownName(sys)) +
             ",\"x\":" + std::to_string(ShownX(one, x)) + ",\"y\":" + std::to_string(ShownY(one, y)) + "}";
        first = false;
    }
    return j + "]}";
}

std::string SearchJson(State& s, const std::string& q) {
    HuntTarget target = TargetCode(q, s.c.hunt);
    if (target.code < 1) return "{\"target\":" + JsonBytes(q) + ",\"error\":\"Unrecognized target\"}";
    OpenedMap m;
    if (!OpenMapFor(MapUse::server_look, s.c.dbname, m))
        return "{\"target\":" + JsonBytes(q) + ",\"error\":\"The map cannot be read now\"}";
    std::string marks;
    int64_t total = 0;
    bool ok = ScanMap(m.fd, m.h, target, [&](int x, int y) {
        if (total++ < MARKS_MAX)
            marks += (marks.empty() ? "[" : ",[") + std::to_string(x) + "," + std::to_string(y) + "]";
    });
    m.Close();
    if (!ok) return "{\"target\":" + JsonBytes(q) + ",\"error\":\"Error while reading the map\"}";
    const NameTables& names = s.c.names;
    std::string name = target.mode == HuntMode::item ? NameItem(s, target.code).name
                       : target.code < names.STRUCTURE
                           ? std::string(FieldText(names.buiname[target.code], sizeof names.buiname[target.code]))
                           : "structure " + std::to_string(target.code);
    return "{\"target\":" + JsonBytes(q) + ",\"name\":" + JsonCp437(name) + ",\"total\":" + std::to_string(total) +
           ",\"matches\":[" + marks + "]}";
}

std::string ChangesJson(State& s, uint64_t since) {
    std::string unfinished = UnfinishedJson(s);
    std::lock_guard<std::mutex> hold(s.lock);
    std::string head = "{\"version\":" + std::to_string(s.version) + ",\"unfinished\":" + unfinished;
    if (since >= s.version) return head + ",\"all\":false,\"rects\":[]}";
    bool all = s.history.empty() || s.history.front().version > since + 1;
    std::vector<Rect> rects;
    for (const Change& c : s.history) {
        if (c.version <= since) continue;
        all = all || c.all;
        rects.insert(rects.end(), c.rects.begin(), c.rects.end());
    }
    if (all || rects.size() > RECTS_MAX) return head + ",\"all\":true,\"rects\":[]}";
    std::string j = head + ",\"all\":false,\"rects\":[";
    for (size_t k = 0; k < rects.size(); k++)
        j += (k ? ",[" : "[") + std::to_string(rects[k].x0) + "," + std::to_string(rects[k].y0) + "," +
             std::to_string(rects[k].x1) + "," + std::to_string(rects[k].y1) + "]";
    return j + "]}";
}

// Every terrain and structure of terrain.dat, and the codes past its tables
// that the map has; whether the map has each.
std::string LegendJson(State& s) {
    auto ov = Snapshot(s);
    const NameTables& names = s.c.names;
    // Codes [first, end) of a table of `slots` that holds `listed` names.
    auto list = [](int first, int end, int slots, int listed, const auto& present, const char* kind, const auto& abbr,
                   const auto& name) {
        std::string j;
        for (int k = first; k < end; k++) {
            if (k >= listed && !present[size_t(k)]) continue;
            j += std::string(j.empty() ? "" : ",") + "{\"code\":" + std::to_string(k) + ",\"abbr\":" +
                 JsonCp437(k < listed  ? abbr(k)
                           : k < slots ? ""
                                       : "??") +
                 ",\"name\":" + JsonCp437(k < listed ? name(k) : kind + std::to_string(k)) +
                 ",\"present\":" + (present[size_t(k)] ? "true" : "false") + "}";
        }
        return j;
    };
    std::string terrains = list(
        0, 256, TERRAIN_MAX, names.TERRAIN, ov->terrains, "Terrain ",
        [&](int t) { return std::string(FieldText(names.terrain[t], 3)); },
        [&](int t) { return std::string(FieldText(names.tername[t], sizeof names.tername[t])); });
    std::string structures = list(
        1, 64, STRUCTURE_MAX, names.STRUCTURE, ov->structures, "Structure ",
        [&](int b) { return std::string(FieldText(names.building[b], 3)); },
        [&](int b) { return std::string(FieldText(names.buiname[b], sizeof names.buiname[b])); });
    return "{\"terrains\":[" + terrains + "],\"structures\":[" + structures + "]}";
}

// vxname.dat and vxplant.dat, read as the reference sheet reads them; the
// first entry of a number or an abbreviation holds. Without them items show
// by their codes only.
void LoadNames(State& s) {
    if (FILE* f = std::fopen("vxname.dat", "r")) {
        int number;
        std::string name;
        while (ReadCreatureEntry(f, &number, name)) s.creatures.emplace(int16_t(number), Blanked(name));
        std::fclose(f);
    }
    if (FILE* f = std::fopen("vxplant.dat", "r")) {
        std::string abbr, name;
        while (ReadPlantEntry(f, abbr, name)) s.plants.emplace(abbr, Blanked(name));
        std::fclose(f);
    }
}

void LoadStructs(State& s) {
    FILE* f = std::fopen("structs.dat", "r");
    if (!f) return;  // items then show without descriptions
    int number;
    std::string rest;
    while (ReadStructEntry(f, &number, rest))
        if (!s.structs.count(number)) s.structs[number] = rest;
    std::fclose(f);
}

// Leaflet, from the installed package: a fixed list of its files, never a
// path taken from a request.
bool LoadLeaflet(State& s, std::string* error) {
    struct Want {
        const char* file;
        const char* type;
        bool needed;
    } wants[] = {{"leaflet.js", "application/javascript", true},  {"leaflet.css", "text/css", true},
                 {"images/layers.png", "image/png", false},       {"images/layers-2x.png", "image/png", false},
                 {"images/marker-icon.png", "image/png", false},  {"images/marker-icon-2x.png", "image/png", false},
                 {"images/marker-shadow.png", "image/png", false}};
    for (const Want& w : wants) {
        std::string path = s.c.leaflet_dir + "/" + w.file;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            if (!w.needed) continue;
            *error = "Can't read '" + path + "' (Leaflet, from the package libjs-leaflet)";
            return false;
        }
        std::string body;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) body.append(buf, n);
        std::fclose(f);
        s.files[std::string("/leaflet/") + w.file] = StaticFile{w.type, body};
    }
    s.files["/"] = StaticFile{"text/html; charset=utf-8", std::string(PAGE_HTML)};
    s.files["/app.js"] = StaticFile{"application/javascript", std::string(PAGE_JS)};
    s.files["/app.css"] = StaticFile{"text/css", std::string(PAGE_CSS)};
    return true;
}

void Routes(RequestServer& svr, State& s) {
    // Another site's page in the user's browser reaches this server under
    // its own host name; only requests for this address are answered.
    svr.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
        // A request with two Host headers has no one host (a proxy may have
        // read the other one): it is malformed.
        if (req.get_header_value_count("Host") > 1) {
            Reply(res, 400, "One Host header, please");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.get_header_value("Host") == s.host) return httplib::Server::HandlerResponse::Unhandled;
        Reply(res, 403, "Use http://" + s.host + "/");
        return httplib::Server::HandlerResponse::Handled;
    });
    svr.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                             {"X-Frame-Options", "DENY"},
                             {"Referrer-Policy", "no-referrer"},
                             {"Content-Security-Policy",
                              "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
                              "frame-ancestors 'none'"}});
    svr.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) { Reply(res, 500, "Internal error"); });
    for (const auto& [route, file] : s.files) {
        const StaticFile* f = &file;
        std::string pattern;  // routes are patterns: the dots must be dots
        for (char c : route) pattern += c == '.' ? std::string("\\.") : std::string(1, c);
        svr.Get(pattern, [f](const httplib::Request&, httplib::Response& res) { res.set_content(f->body, f->type); });
    }
    svr.Get("/api/map", [&s](const httplib::Request&, httplib::Response& res) { ReplyJson(res, MapJson(s)); });
    svr.Get(R"(/tile/(\d{1,3})/(\d{1,9})/(\d{1,9})\.png)", [&s](const httplib::Request& req, httplib::Response& res) {
        int z, tx, ty;  // the route lets through at most 9 digits each
        if (!DecimalDigits(req.matches[1].str(), &z) || !DecimalDigits(req.matches[2].str(), &tx) ||
            !DecimalDigits(req.matches[3].str(), &ty))
            return Reply(res, 404, "No such tile");
        uint64_t version;
        FileStamp read;
        auto ov = Snapshot(s, &version, &read);
        if (!TileInside(ov->g, z, tx, ty)) return Reply(res, 404, "No such tile");
        Colors colors;
        if (!ColorsParam(req, &colors)) return Reply(res, 400, "colors is screen or map");
        res.set_header("Cache-Control", "no-cache");
        const TileKey key{z, tx, ty, version, int(colors)};
        std::string png;
        if (FindTile(s.tiles, key, &png)) return res.set_content(png, "image/png");
        Image img = MakeImage(TILE_PIXELS, TILE_PIXELS);
        if (!DrawZoom(s, *ov, z, int64_t(tx) * TILE_PIXELS, int64_t(ty) * TILE_PIXELS, nullptr, colors, img))
            return Reply(res, 503, "The map is being rewritten");
        png = EncodeTile(img, TileCodingAt(s, *ov, z));
        // A tile of the pyramid is the version's; one read from the file is
        // only when the file is still as the version read it.
        int block;
        if (PyramidLevel(*ov, z, &block) >= 0 || StampOf(s.c.dbname) == read) KeepTile(s.tiles, key, png);
        res.set_content(png, "image/png");
    });
    svr.Get("/view.png", [&s](const httplib::Request& req, httplib::Response& res) {
        auto ov = Snapshot(s);
        int64_t z, x, y, w, h;
        if (!IntParam(req, "z", 0, ov->g.zmax, &z) || !IntParam(req, "x", 0, INT32_MAX, &x) ||
            !IntParam(req, "y", 0, INT32_MAX, &y) || !IntParam(req, "w", 1, VIEW_SIDE_MAX, &w) ||
            !IntParam(req, "h", 1, VIEW_SIDE_MAX, &h))
            return Reply(res, 400, "A view is z, x, y, w and h: whole numbers, w and h at most 4096");
        Colors colors;
        if (!ColorsParam(req, &colors)) return Reply(res, 400, "colors is screen or map");
        HuntTarget target;
        bool marked = req.has_param("q") && !req.get_param_value("q").empty();
        if (marked) target = TargetCode(req.get_param_value("q"), s.c.hunt);
        if (ViewTooLarge(*ov, int(z), int(w), int(h)))
            return Reply(res, 400, "Too large a view at this zoom: zoom in or narrow the window");
        const bool large = w * h > LARGE_VIEW_PIXELS;
        LargeView place(s.large_views, large);
        if (large && !place.held) {
            res.set_header("Retry-After", VIEW_RETRY_SECONDS);
            return Reply(res, 503, "Other large views are being drawn: try again in a moment");
        }
        std::string png;
        if (!DrawView(s, *ov, int(z), x, y, int(w), int(h), marked && target.code >= 1 ? &target : nullptr, colors,
                      png))
            return Reply(res, 503, "The map is being rewritten");
        res.set_header("Content-Disposition", "attachment; filename=\"view.png\"");
        res.set_header("Content-Type", "image/png");
        res.body = std::move(png);  // not copied: a view may be large
    });
    svr.Get("/api/legend", [&s](const httplib::Request&, httplib::Response& res) { ReplyJson(res, LegendJson(s)); });
    // A legend's sample: a terrain on its ground, or a structure.
    svr.Get(R"(/legend/(terrain|structure)/(\d{1,3})\.png)", [](const httplib::Request& req, httplib::Response& res) {
        const bool terrain = req.matches[1] == "terrain";
        const int code = std::stoi(req.matches[2]);
        Colors colors;
        if (code > (terrain ? 255 : STRUCT_MASK)) return Reply(res, 404, "No such terrain or structure");
        if (!ColorsParam(req, &colors)) return Reply(res, 400, "colors is screen or map");
        Image img = MakeImage(SAMPLE_PIXELS, SAMPLE_PIXELS);
        DrawSample(img, WholeImage(img), 0, 0, SAMPLE_PIXELS, terrain ? code : -1, terrain ? 0 : code, colors);
        res.set_content(EncodePng(img, true, TILE_PNG_LEVEL, false, 1), "image/png");
    });
    svr.Get("/api/square", [&s](const httplib::Request& req, httplib::Response& res) {
        auto ov = Snapshot(s);
        int64_t x, y;
        if (!IntParam(req, "x", 0, ov->g.XX - 1, &x) || !IntParam(req, "y", 0, ov->g.YY - 1, &y))
            return Reply(res, 400, "x and y are the database coordinates of a square of the map");
        OpenedMap m;
        if (!OpenMapFor(MapUse::server_look, s.c.dbname, m)) return Reply(res, 503, "The map cannot be read now");
        uint8_t rec[SQUARE_BYTES];
        bool ok = x < m.h.XX && y < m.h.YY &&
                  ReadAt(m.fd, rec, sizeof rec, off_t(SquareOffset(int(x), int(y), m.h.YY))) == sizeof rec;
        m.Close();
        if (!ok) return Reply(res, 503, "The map cannot be read now");
        ReplyJson(res, SquareJson(s, int(x), int(y), rec));
    });
    svr.Get("/api/search", [&s](const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("q")) return Reply(res, 400, "q is the target");
        ReplyJson(res, SearchJson(s, req.get_param_value("q")));
    });
    svr.Get("/api/changes", [&s](const httplib::Request& req, httplib::Response& res) {
        int64_t since;
        if (!IntParam(req, "since", 0, INT64_MAX / 2, &since)) return Reply(res, 400, "since is a version number");
        ReplyJson(res, ChangesJson(s, uint64_t(since)));
    });
}

}  // namespace

int Serve(const ServeConfig& config) {
    // SIGINT and SIGTERM are taken by one thread, which stops the server;
    // every other thread has them blocked. From here on, so that a signal
    // during the start is taken too.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    State s(config);
    s.threads = UsableCores(REBUILD_THREADS);
    s.draw_threads = UsableCores(DRAW_THREADS);
    std::string error;
    if (!LoadLeaflet(s, &error)) {
        std::printf("%s\n", SafeLine(error).c_str());
        return 1;
    }
    LoadStructs(s);
    LoadNames(s);
    {
        OpenedMap m;
        if (!OpenMapFor(MapUse::server_look, config.dbname, m)) {
            std::printf("%s\n",
                        SafeLine(m.error.empty() ? "Can't find file '" + config.dbname + "'" : m.error).c_str());
            return 1;
        }
    }
    if (!Rescan(s)) {
        std::printf("Error while reading '%s'\n", SafeLine(config.dbname).c_str());
        return 1;
    }
    LookForRecord(s);

    RequestServer svr;
    svr.set_keep_alive_timeout(LIMITS.idle_ms / 1000);  // what the answers' Keep-Alive header says
    svr.set_keep_alive_max_count(size_t(LIMITS.requests_max));
    svr.set_payload_max_length(size_t(64) << 10);
    Routes(svr, s);

    int port = 0;
    const int listener = ListenOn(config.address, config.port, LISTEN_QUEUE, &port);
    if (listener < 0) {
        std::printf("Can't listen on %s port %d\n", SafeLine(config.address).c_str(), config.port);
        return 1;
    }
    const bool v6 = config.address.find(':') != std::string::npos;
    s.host = (v6 ? "[" + config.address + "]" : config.address) + ":" + std::to_string(port);
    std::printf("Serving %s at http://%s/\n", SafeLine(config.dbname).c_str(), s.host.c_str());
    ReportMapWarnings(config.dbname, stdout);
    std::fflush(stdout);

    std::thread watcher([&s] { Watch(s); });
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        timespec wait{0, 200 * 1000 * 1000};
        while (!stop)
            if (sigtimedwait(&stop_signals, nullptr, &wait) > 0) stop = true;
    });
    ConnectionLimits limits = LIMITS;
    limits.workers = std::max(WORKERS_MIN, UsableCores(WORKERS_MAX));
    limits.open_max = OpenMax();
    const bool clean = ServeConnections(svr, listener, limits, stop);
    stop = true;
    stopper.join();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.stopping = true;
    }
    s.wake.notify_all();
    watcher.join();
    return clean ? 0 : 1;
}

}  // namespace vexmoor
