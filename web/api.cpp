/*
 * Builds the JSON answers from the site's state and the request's parameters. The map, legend and
 * changes answers draw on what CurrentMap and ChangesSince give, while SquareAnswer and SearchJson
 * open the map file and close it again before they build their results. ViewOf settles whether a
 * request sees the whole map or the scouted squares, and that view is handed on to whatever reads
 * the map, so nothing hidden is named or counted. ChangesReady and ChangesAnswer are a pair: the
 * first tells whether there is news for a waiting page, the second makes the answer.
 */
#include "api.h"

#include <algorithm>

#include "codenames.h"
#include "cp437.h"
#include "fileio.h"
#include "hunt.h"
#include "jsonanswer.h"
#include "mapaccess.h"
#include "mapsource.h"
#include "settings.h"
#include "textfile.h"

namespace vexmoor {

// JSON text is UTF-8, so names and abbreviations in code page 437 are converted here before they
// go into an answer.
Json Cp437(std::string_view text) { return Cp437ToUtf8(text); }

Answer JsonAnswer(const Json& j, int status) {
    Answer a;
    a.status = status;
    a.type = "application/json";
    a.headers = {{"Cache-Control", "no-store"}};
    // By default dump throws on bytes that are not valid UTF-8; with `replace` they become U+FFFD
    // and the answer is still sent.
    a.body = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return a;
}

namespace {

constexpr int MARKS_MAX = 1000;  // matches a search returns to be marked

std::string ShownName(const XYSys& sys) {
    std::string name = sys.xyname;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The defined systems, or the one of shown = database coordinates.
std::vector<XYSys> Systems(const CoordSystems& xy) {
    // The first entry is copied even when XYSYS_NO is 0, so the list is never empty and SquareJson
    // always gives at least one pair of coordinates.
    return std::vector<XYSys>(xy.xysys, xy.xysys + std::max(1, xy.XYSYS_NO));
}

// The line of an unfinished merge; the players' map has none to say (it
// names the merge's files and block).
Json Unfinished(Site& s, View view) {
    std::string line = view == View::whole ? UnfinishedLine(s.map) : "";
    return line.empty() ? Json(nullptr) : Json(line);
}

}  // namespace

ItemName NameItem(const Site& s, int code) {
    const NameTables& names = s.c.names;
    ItemParts p = SplitItem(code);
    std::string kind, name;
    // Codes below PLANT_BASE are settled first; the others are told apart by the mark SplitItem
    // finds. So k in the last branch is never negative.
    if (code < PLANT_BASE) {
        kind = "creature";
        name = "creature " + std::to_string(code);
        auto it = s.items.creatures.find(code);
        if (it != s.items.creatures.end()) name += ": " + it->second;
    } else if (p.mark == BANG_MARK) {
        kind = "structure";
        auto it = s.items.structs.find(p.rest);
        name = "numbered structure " + std::to_string(p.rest);
        if (it != s.items.structs.end()) name += ":" + it->second;
    } else if (p.mark == STAR_MARK) {
        kind = "numbered";
        name = "plant or thing number " + std::to_string(p.rest);
    } else {
        kind = "plant";
        int k = code - PLANT_BASE;
        // Both bounds are needed: STUFF_NO is how many names there are, STUFF_SLOTS keeps the
        // index within the array. A code past either still gets a name made of its number.
        if (k < names.STUFF_NO && k < STUFF_SLOTS) {
            std::string abbr(FieldText(names.stuff[k], sizeof names.stuff[k]));
            name = "plant " + abbr;
            auto it = s.items.plants.find(abbr);  // no name that only repeats the abbreviation, as "Oak Oak"
            if (it != s.items.plants.end() && !it->second.empty() && it->second != abbr) name += ": " + it->second;
        } else {
            name = "plant " + std::to_string(k) + " (not in plants.dat)";
        }
    }
    return ItemName{kind, name};
}

namespace {

Json ItemJson(const Site& s, int code) {
    ItemName n = NameItem(s, code);
    return Json{
        {"code", code}, {"kind", n.kind}, {"text", Cp437(ItemToText(code, s.c.names))}, {"name", Cp437(n.name)}};
}

Json Named(const std::string& abbr, const std::string& name) {
    return Json{{"abbr", Cp437(abbr)}, {"name", Cp437(name)}};
}

Json SquareJson(const Site& s, int x, int y, const uint8_t* rec) {
    const NameTables& names = s.c.names;
    square sq = DecodeSquare(rec);
    // The structure's code and the scouted flag share sq.bui, so the code is masked out before it
    // is used for a name.
    int b = sq.bui & STRUCT_MASK;
    Json items = Json::array();
    for (int code : sq.item)
        if (code != 0) items.push_back(ItemJson(s, code));
    Json coords = Json::array();
    for (const XYSys& sys : Systems(s.c.xy)) {
        // ShownX and ShownY work from one set of zero point and direction, so each system is put
        // into a CoordSystems of its own. The answer thus gives the square in every system, not
        // just the active one.
        CoordSystems one;
        one.zerox = sys.zerox;
        one.zeroy = sys.zeroy;
        one.ydir = sys.ydir;
        coords.push_back(Json{{"system", Cp437(ShownName(sys))}, {"x", ShownX(one, x)}, {"y", ShownY(one, y)}});
    }
    return Json{{"x", x},
                {"y", y},
                {"terrain", Named(TerrainAbbr(names, sq.ter), TerrainName(names, sq.ter, "terrain "))},
                {"structure", Named(StructureAbbr(names, b), StructureName(names, b, "structure "))},
                {"scouted", (sq.bui & SCOUTED) != 0},
                {"structureCode", b},  // 0: none
                {"items", items},
                {"coords", coords}};
}

// The matches from the `from`-th on (in file order), at most MARKS_MAX of
// them, and how many there are in all.
Json SearchJson(const Site& s, const std::string& q, View view, int64_t from) {
    Json j{{"target", q}};
    HuntTarget target = TargetCode(q, s.c.hunt);
    // Set before the scan, so that on the players' map a match on an unscouted square adds neither
    // to the marks nor to the total.
    target.scouted_only = view == View::scouted;
    if (target.code < 1) {
        j["error"] = "Unrecognized target";
        return j;
    }
    OpenedMap m;
    if (!OpenMapFor(MapUse::server_look, s.c.dbname, m)) {
        j["error"] = "The map cannot be read now";
        return j;
    }
    Json marks = Json::array();
    int64_t total = 0;
    bool ok = ScanMap(m.fd, m.h, target, [&](int x, int y) {
        // total is the index of this match until it is raised. With from = 1000 and 2500 matches,
        // those of index 1000 to 1999 are listed, and total still ends at 2500, which tells the
        // page that more follow.
        if (total >= from && total < from + MARKS_MAX) marks.push_back(Json{x, y});
        total++;
    });
    // Closed before the result is looked at, so that a failed scan does not leave the map open.
    m.Close();
    if (!ok) {
        j["error"] = "Error while reading the map";
        return j;
    }
    // A target is an item or a structure, and their codes are separate sets, so the mode decides
    // which table names it.
    const std::string name = target.mode == HuntMode::item ? NameItem(s, target.code).name
                                                           : StructureName(s.c.names, target.code, "structure ");
    j["name"] = Cp437(name);
    j["total"] = total;
    j["matches"] = marks;
    j["from"] = from;
    return j;
}

// The codes [first, end) of a table of `listed` names: every listed one,
// and those past the table that the map has.
template <size_t N, typename Abbr, typename Name>
Json LegendList(int first, int end, int listed, const std::bitset<N>& present, Abbr abbr, Name name) {
    Json list = Json::array();
    for (int k = first; k < end; k++) {
        // With 10 names listed, code 12 appears only when the map has it, while code 5 always
        // appears, with `present` telling whether it is in use. The bitset's [] does not check its
        // index, so `end` must not exceed N.
        if (k >= listed && !present[size_t(k)]) continue;
        list.push_back(
            Json{{"code", k}, {"abbr", Cp437(abbr(k))}, {"name", Cp437(name(k))}, {"present", present[size_t(k)]}});
    }
    return list;
}

}  // namespace

Answer MapAnswer(Site& s, const Request& req) {
    const View view = ViewOf(s, req);
    // Size, zoom and version all come from this one result, so they describe the same state of the
    // map.
    MapNow now = CurrentMap(s.map, view);
    const Geometry& g = now.pyramid->g;
    Json systems = Json::array();
    for (const XYSys& sys : Systems(s.c.xy))
        systems.push_back(
            Json{{"name", Cp437(ShownName(sys))}, {"zerox", sys.zerox}, {"zeroy", sys.zeroy}, {"ydir", sys.ydir}});
    Json j{{"name", s.c.dbname},
           {"width", g.XX},
           {"height", g.YY},
           {"zmax", g.zmax},
           {"squarePx", SQUARE_PIXELS_MAX},
           {"tile", TILE_PIXELS},
           {"version", now.version},
           {"unfinished", Unfinished(s, view)},
           {"active", s.c.xy.xyactive},
           {"systems", systems}};
    // The page loads its editing half when this request may edit.
    if (s.c.edit && RightOf(s.access, req) == Right::edit) j["edit"] = true;
    return JsonAnswer(j);
}

Answer SquareAnswer(Site& s, const Request& req) {
    MapNow now = CurrentMap(s.map);
    int64_t x, y;
    if (!IntParam(req, "x", 0, now.pyramid->g.XX - 1, &x) || !IntParam(req, "y", 0, now.pyramid->g.YY - 1, &y))
        return TextAnswer(400, "x and y are the database coordinates of a square of the map");
    OpenedMap m;
    if (!OpenMapFor(MapUse::server_look, s.c.dbname, m)) return TextAnswer(503, "The map cannot be read now");
    uint8_t rec[SQUARE_BYTES];
    // x and y were checked against the map held in memory; the file just opened has its own size,
    // and the offset is computed from its height, so they are checked again. A short read counts
    // as a failure too.
    bool ok = x < m.h.XX && y < m.h.YY &&
              ReadAt(m.fd, rec, sizeof rec, off_t(SquareOffset(int(x), int(y), m.h.YY))) == sizeof rec;
    m.Close();
    if (!ok) return TextAnswer(503, "The map cannot be read now");
    // The record is blanked before it is decoded, so SquareJson needs no view and cannot give away
    // an unscouted square.
    if (ViewOf(s, req) == View::scouted) BlankUnscouted(rec, 1);
    return JsonAnswer(SquareJson(s, int(x), int(y), rec));
}

Answer SearchAnswer(Site& s, const Request& req) {
    if (!HasParam(req, "q")) return TextAnswer(400, "q is the target");
    int64_t from = 0;
    if (HasParam(req, "from") && !IntParam(req, "from", 0, INT32_MAX, &from))
        return TextAnswer(400, "from is the number of matches to pass over");
    const View view = ViewOf(s, req);
    // The key holds all that the body depends on: the target, the view, the starting match and the
    // map's version. A search after a change of the map has a new version and so a new key.
    const SearchKey key{ParamValue(req, "q"), int(view), from, CurrentMap(s.map, view).version};
    // This supplies the status, type and headers; only the body comes through Searched, and it
    // replaces the empty object.
    Answer a = JsonAnswer(Json::object());
    a.body = Searched(s.searches, key, [&](std::string* body) {
        Json j = SearchJson(s, key.target, view, from);
        *body = JsonAnswer(j).body;
        // The result says whether the body will hold for this key. An unrecognized target stays
        // so, but a map that could not be read may be readable next time.
        return !j.contains("error") || j["error"] == "Unrecognized target";
    });
    return a;
}

// The line counts as news when it differs from what the page shows: with unfinished=1 and no line
// now, both sides of the comparison are true and the page is told; with the line still there they
// differ and it waits. A bad `since` also counts as ready, so that ChangesAnswer can refuse it.
bool ChangesReady(Site& s, const Request& req) {
    int64_t since;
    if (!IntParam(req, "since", 0, INT64_MAX / 2, &since)) return true;  // told at once
    const View view = ViewOf(s, req);
    if (CurrentMap(s.map, view).version > uint64_t(since)) return true;
    // The page says whether it shows the line of an unfinished merge.
    return view == View::whole && HasParam(req, "unfinished") &&
           UnfinishedLine(s.map).empty() == (ParamValue(req, "unfinished") == "1");
}

Answer ChangesAnswer(Site& s, const Request& req) {
    int64_t since;
    if (!IntParam(req, "since", 0, INT64_MAX / 2, &since)) return TextAnswer(400, "since is a version number");
    const View view = ViewOf(s, req);
    Json unfinished = Unfinished(s, view);
    MapChange c = ChangesSince(s.map, view, uint64_t(since));
    Json rects = Json::array();
    // Each rectangle goes out as a plain array of four numbers, in the order x0, y0, x1, y1.
    for (const Rect& r : c.rects) rects.push_back(Json{r.x0, r.y0, r.x1, r.y1});
    return JsonAnswer(Json{{"version", c.version}, {"unfinished", unfinished}, {"all", c.all}, {"rects", rects}});
}

Answer LegendAnswer(Site& s, const Request& req) {
    MapNow now = CurrentMap(s.map, ViewOf(s, req));
    const NameTables& names = s.c.names;
    Json terrains = LegendList(
        0, 256, names.TERRAIN, now.pyramid->terrains, [&](int t) { return TerrainAbbr(names, t); },
        [&](int t) { return TerrainName(names, t); });
    // Structures start at 1 because code 0 stands for no structure; terrain 0 is a terrain like
    // the others.
    Json structures = LegendList(
        1, 64, names.STRUCTURE, now.pyramid->structures, [&](int b) { return StructureAbbr(names, b); },
        [&](int b) { return StructureName(names, b); });
    return JsonAnswer(Json{{"terrains", terrains}, {"structures", structures}});
}

Answer AccessAnswer(Site& s, const Request& req) {
    const Right right = RightOf(s.access, req);
    Json j{{"right", right == Right::edit ? "edit" : right == Right::read ? "read" : "players"}};
    // The token is added only for the edit right, so a reader or player cannot get it from this
    // route.
    if (right == Right::edit) j["token"] = EditToken(s.access, req);
    return JsonAnswer(j);
}

}  // namespace vexmoor
