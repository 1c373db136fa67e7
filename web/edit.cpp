#include "edit.h"

#include <algorithm>
#include <cstring>
#include <regex>

#include "codenames.h"
#include "fileio.h"
#include "jsonanswer.h"
#include "mapaccess.h"
#include "number.h"
#include "settings.h"
#include "squarenote.h"
#include "textfile.h"

namespace vexmoor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t USER_BYTES_MAX = 40;  // of a name a page gives
constexpr const char EDIT_HEADER[] = "X-Vexmoor-Edit";

// A page's own name for itself: letters, digits, '-' and '_'.
bool PageId(const Request& req, std::string* id) {
    static const std::regex shape("[A-Za-z0-9_-]{8,64}");
    *id = ParamValue(req, "page");
    return std::regex_match(*id, shape);
}

// The name a page gives, as one line: no control characters, bounded.
std::string UserName(const Request& req) {
    std::string name;
    for (char c : ParamValue(req, "user"))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && name.size() < USER_BYTES_MAX) name += c;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    return name;
}

// An item as the form shows it: the square menu's text when it reads back
// as the same code, else "#n".
std::string ItemText(const NameTables& names, int code) {
    if (code == 0) return "";
    const std::string text = ItemToText(code, names);
    return TextToItem(text, names) == code ? text : "#" + std::to_string(code);
}

// The code of an item's text; false when the text names none.
bool ItemCode(const NameTables& names, const std::string& text, int16_t* code) {
    if (text.empty()) {
        *code = 0;
        return true;
    }
    if (text[0] == '#') return DecimalWhole(std::string_view(text).substr(1), code);
    *code = TextToItem(text, names);
    return *code != 0 && ItemToText(*code, names) == text;
}

Json SquareFields(const Site& s, const square& sq) {
    Json items = Json::array();
    for (int code : sq.item) items.push_back(ItemText(s.c.names, code));
    return Json{{"raw", SquareHex(sq)},
                {"terrain", sq.ter},
                {"structure", sq.bui & STRUCT_MASK},
                {"scouted", (sq.bui & SCOUTED) != 0},
                {"items", items}};
}

// The running editors on the map, read again when the last reading is old.
std::vector<RunningEditor> Editors(const Site& s, EditBoard& b) {
    std::lock_guard<std::mutex> hold(b.editors_lock);
    const auto now = Clock::now();
    if (now - b.editors_read > std::chrono::milliseconds(EDITORS_FRESH_MS)) {
        b.editors = RunningEditors(s.c.dbname);
        b.editors_read = now;
    }
    return b.editors;
}

// The page of `req`, made when new; null (with the answer to give) when
// the request names no page or no user, or too many pages edit already.
// Called under b.lock.
EditingPage* PageOf(EditBoard& b, const Request& req, Answer* refused) {
    std::string id;
    const std::string user = UserName(req);
    if (!PageId(req, &id) || user.empty()) {
        *refused = TextAnswer(400, "An edit names its page and its user");
        return nullptr;
    }
    const auto now = Clock::now();
    for (auto p = b.pages.begin(); p != b.pages.end();)
        p = now - p->second->heard > std::chrono::milliseconds(PAGE_GONE_MS) ? b.pages.erase(p) : std::next(p);
    auto& page = b.pages[id];
    if (!page) {
        if (int(b.pages.size()) > EDIT_PAGES_MAX) {
            b.pages.erase(id);
            *refused = TextAnswer(503, "Too many pages are editing this map");
            return nullptr;
        }
        page = std::make_unique<EditingPage>();
    }
    page->user = user;
    page->heard = now;
    return page.get();
}

void Remember(EditingPage& p, int x, int y, const square& value) {
    NoteSaved(p.saved, x, y, value);
    if (p.saved.size() > PAGE_SAVED_MAX) p.saved.erase(p.saved.begin());
}

void AddEvent(EditBoard& b, EditingPage& p, std::string line) {
    p.events.push_back({++b.last_event, std::move(line)});
    if (p.events.size() > PAGE_EVENTS_MAX) p.events.pop_front();
}

// A square of the map from its x and y parameters.
bool SquareParams(Site& s, const Request& req, int* x, int* y) {
    const Geometry& g = CurrentMap(s.map).pyramid->g;
    int64_t px, py;
    if (!IntParam(req, "x", 0, g.XX - 1, &px) || !IntParam(req, "y", 0, g.YY - 1, &py)) return false;
    *x = int(px);
    *y = int(py);
    return true;
}

// The squares of `saved` as the file holds them now; false when it cannot be read.
bool ReadSaved(const std::string& db, const std::vector<SavedSquare>& saved, std::vector<square>* now) {
    OpenedMap m;
    if (!OpenMapFor(MapUse::server_look, db, m)) return false;
    for (const SavedSquare& q : saved) {
        uint8_t rec[SQUARE_BYTES];
        if (q.x >= m.h.XX || q.y >= m.h.YY ||
            ReadAt(m.fd, rec, sizeof rec, off_t(SquareOffset(q.x, q.y, m.h.YY))) != sizeof rec)
            return false;
        now->push_back(DecodeSquare(rec));
    }
    return true;
}

// After the map moved on: the page's saved squares that another program
// replaced since, each one event, and forgotten.
void LookAtSaved(Site& s, EditBoard& b, const std::string& id) {
    const uint64_t version = CurrentMap(s.map).version;
    std::vector<SavedSquare> saved;
    {
        std::lock_guard<std::mutex> hold(b.lock);
        auto p = b.pages.find(id);
        if (p == b.pages.end() || p->second->checked == version) return;
        saved = p->second->saved;
    }
    std::vector<square> now;
    if (!ReadSaved(s.c.dbname, saved, &now)) return;  // looked at again with the next version
    std::lock_guard<std::mutex> hold(b.lock);
    auto p = b.pages.find(id);
    if (p == b.pages.end()) return;
    EditingPage& page = *p->second;
    page.checked = version;
    for (size_t k = 0; k < saved.size(); k++) {
        const SavedSquare& q = saved[k];
        if (SameSquare(now[k], q.value)) continue;
        auto still = std::find_if(page.saved.begin(), page.saved.end(), [&q](const SavedSquare& e) {
            return e.x == q.x && e.y == q.y && SameSquare(e.value, q.value);
        });
        if (still == page.saved.end()) continue;  // saved again meanwhile
        page.saved.erase(still);
        AddEvent(b, page, SavedReplacedLine(s.c.xy, s.c.names, q.x, q.y, q.value, now[k]));
    }
}

// GET /api/edit/names: what the form offers by name.
Answer NamesAnswer(Site& s, EditBoard&, const Request&) {
    const NameTables& n = s.c.names;
    Json terrains = Json::array(), structures = Json::array(), items = Json::array();
    for (int t = 0; t < std::min(n.TERRAIN, TERRAIN_MAX); t++)
        terrains.push_back(Json{{"code", t}, {"abbr", Cp437(TerrainAbbr(n, t))}, {"name", Cp437(TerrainName(n, t))}});
    for (int b = 0; b < std::min(n.STRUCTURE, STRUCTURE_MAX); b++)
        structures.push_back(
            Json{{"code", b}, {"abbr", Cp437(StructureAbbr(n, b))}, {"name", Cp437(StructureName(n, b))}});
    for (int k = 0; k < std::min(n.STUFF_NO, STUFF_SLOTS); k++) {
        const std::string abbr(FieldText(n.stuff[k], sizeof n.stuff[k]));
        auto named = s.items.plants.find(abbr);
        items.push_back(Json{{"text", Cp437(abbr)},
                             {"name", Cp437("plant " + (named == s.items.plants.end() ? abbr : named->second))}});
    }
    for (const auto& [number, name] : s.items.creatures)
        items.push_back(Json{{"text", std::to_string(number)}, {"name", Cp437("creature: " + name)}});
    for (const auto& [number, text] : s.items.structs)
        items.push_back(Json{{"text", "!" + std::to_string(number)}, {"name", Cp437("structure:" + text)}});
    return JsonAnswer(Json{{"terrains", terrains}, {"structures", structures}, {"items", items}});
}

// GET /api/edit/square?x=&y=: the square's fields as the form edits them,
// and what the running editors hold of it unsaved.
Answer FieldsAnswer(Site& s, EditBoard& b, const Request& req) {
    int x, y;
    if (!SquareParams(s, req, &x, &y)) return TextAnswer(400, "x and y are the database coordinates of a square");
    std::vector<SavedSquare> one{{x, y, {}}};
    std::vector<square> now;
    if (!ReadSaved(s.c.dbname, one, &now)) return TextAnswer(503, "The map cannot be read now");
    Json j = SquareFields(s, now[0]);
    Json notes = Json::array();
    for (const RunningEditor& e : Editors(s, b))
        for (const JournalSquare& q : e.unsaved)
            if (q.x == x && q.y == y)
                notes.push_back(Cp437(UnsavedElsewhereLine(s.c.xy, s.c.names, x, y, q.now, now[0], e.user)));
    j["x"] = x;
    j["y"] = y;
    j["notes"] = notes;
    return JsonAnswer(j);
}

// POST /api/edit/square?page=&user=&x=&y=&was=&terrain=&structure=&scouted=&item1=&item2=&item3=
Answer SaveAnswer(Site& s, EditBoard& b, const Request& req) {
    int x, y;
    int64_t terrain, structure, scouted;
    square shown, mine{};
    if (!SquareParams(s, req, &x, &y) || !HexSquare(ParamValue(req, "was"), &shown) ||
        !IntParam(req, "terrain", 0, TERRAIN_MAX - 1, &terrain) ||
        !IntParam(req, "structure", 0, STRUCT_MASK, &structure) || !IntParam(req, "scouted", 0, 1, &scouted))
        return TextAnswer(400, "A square is saved with its x, y, the value shown, terrain, structure and scouted");
    mine.ter = uint8_t(terrain);
    mine.bui = uint8_t(structure | (scouted ? SCOUTED : 0));
    for (int n = 0; n < 3; n++) {
        const std::string text = ParamValue(req, ("item" + std::to_string(n + 1)).c_str());
        if (!ItemCode(s.c.names, text, &mine.item[n]))
            return TextAnswer(400, "Item " + std::to_string(n + 1) + " is no item: '" + text + "'");
    }
    {
        Answer refused;
        std::lock_guard<std::mutex> hold(b.lock);
        if (!PageOf(b, req, &refused)) return refused;
    }
    std::lock_guard<std::mutex> hold(b.writing);
    square found;
    std::string error;
    if (!WriteSquareOver(s.c.dbname, x, y, shown, mine, &found, &error)) return TextAnswer(503, error);
    if (!SameSquare(found, shown) && !SameSquare(found, mine))
        return JsonAnswer(Json{{"x", x}, {"y", y}, {"theirs", SquareFields(s, found)}, {"mine", SquareFields(s, mine)}},
                          409);
    {
        std::lock_guard<std::mutex> hold_pages(b.lock);
        std::string id;
        PageId(req, &id);
        if (auto p = b.pages.find(id); p != b.pages.end()) Remember(*p->second, x, y, mine);
    }
    Json j = SquareFields(s, mine);
    j["x"] = x;
    j["y"] = y;
    return JsonAnswer(j);
}

// POST /api/edit/here?page=&user=[&x=&y=&w=&h=]: the page is open, and what it marks.
Answer HereAnswer(Site& s, EditBoard& b, const Request& req) {
    Rect marked{0, 0, 0, 0};
    int64_t w = 0, h = 0;
    if (HasParam(req, "w")) {
        int x, y;
        const Geometry& g = CurrentMap(s.map).pyramid->g;
        if (!SquareParams(s, req, &x, &y) || !IntParam(req, "w", 1, g.XX - x, &w) ||
            !IntParam(req, "h", 1, g.YY - y, &h))
            return TextAnswer(400, "x, y, w and h are a block of the map");
        marked = Rect{x, y, x + int(w), y + int(h)};
    }
    Answer refused;
    std::lock_guard<std::mutex> hold(b.lock);
    EditingPage* page = PageOf(b, req, &refused);
    if (!page) return refused;
    page->marked = marked;
    return JsonAnswer(Json{{"pages", b.pages.size()}});
}

Json AreaJson(int x, int y, int w, int h) { return Json{x, y, w, h}; }

// GET /api/edit/who?page=&events=N: the terminal editors and the other
// pages, and this page's events after number N.
Answer WhoAnswer(Site& s, EditBoard& b, const Request& req) {
    std::string id;
    int64_t after = 0;
    if (!PageId(req, &id) || !IntParam(req, "events", 0, INT64_MAX / 2, &after))
        return TextAnswer(400, "page names the page, events the last event it has");
    LookAtSaved(s, b, id);
    Json editors = Json::array();
    for (const RunningEditor& e : Editors(s, b)) {
        Json unsaved = Json::array();
        for (size_t k = 0; k < e.unsaved.size() && k < EDITOR_SQUARES_MAX; k++) {
            const JournalSquare& q = e.unsaved[k];
            unsaved.push_back(Json{q.x, q.y, Cp437(TerrainAbbr(s.c.names, q.now.ter))});
        }
        Json window = e.window ? AreaJson(e.window->x, e.window->y, e.window->columns, e.window->rows) : Json(nullptr);
        editors.push_back(Json{{"user", e.user}, {"window", window}, {"unsaved", unsaved}});
    }
    Json pages = Json::array(), events = Json::array();
    std::lock_guard<std::mutex> hold(b.lock);
    const auto now = Clock::now();
    for (const auto& [key, p] : b.pages) {
        if (key == id || now - p->heard > std::chrono::milliseconds(PAGE_GONE_MS)) continue;
        const Rect& r = p->marked;
        pages.push_back(Json{{"user", p->user},
                             {"area", r.x1 > r.x0 ? AreaJson(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0) : Json(nullptr)}});
    }
    if (auto p = b.pages.find(id); p != b.pages.end())
        for (const PageEvent& e : p->second->events)
            if (e.id > uint64_t(after)) events.push_back(Json{{"id", e.id}, {"line", Cp437(e.line)}});
    return JsonAnswer(Json{{"editors", editors}, {"pages", pages}, {"events", events}});
}

// The editing routes: method, path, whether the answer is slow work (it
// reads or writes the file), and what answers.
struct EditRoute {
    const char* method;
    const char* path;
    bool slow;
    Answer (*answer)(Site&, EditBoard&, const Request&);
};

const EditRoute EDIT_ROUTES[] = {
    {"GET", "/api/edit/names", false, NamesAnswer}, {"GET", "/api/edit/square", true, FieldsAnswer},
    {"GET", "/api/edit/who", true, WhoAnswer},      {"POST", "/api/edit/square", true, SaveAnswer},
    {"POST", "/api/edit/here", false, HereAnswer},
};

}  // namespace

bool EditRequestAllowed(const EditBoard& board, const Request& req, std::string* error) {
    const std::string* origin = HeaderValue(req, "Origin");
    if (req.method != "POST") *error = "An edit is a POST";
    else if (!HeaderValue(req, EDIT_HEADER)) *error = std::string("An edit carries the header ") + EDIT_HEADER;
    else if (!origin || *origin != board.origin) *error = "An edit comes from a page of " + board.origin;
    else return true;
    return false;
}

bool EditRouteOf(Site& site, EditBoard& board, const Request& req, Route* route) {
    for (const EditRoute& r : EDIT_ROUTES) {
        if (req.path != r.path ||
            (req.method != r.method && !(req.method == "HEAD" && std::strcmp(r.method, "GET") == 0)))
            continue;
        std::string error;
        if (std::strcmp(r.method, "POST") == 0 && !EditRequestAllowed(board, req, &error)) {
            Answer refused = TextAnswer(403, error);
            *route = Route{[refused](const Request&) { return refused; }, false};
            return true;
        }
        auto answer = r.answer;
        Site* s = &site;
        EditBoard* b = &board;
        *route = Route{[s, b, answer](const Request& q) { return answer(*s, *b, q); }, r.slow};
        return true;
    }
    return false;
}

std::string SquareHex(const square& s) {
    uint8_t bytes[SQUARE_BYTES];
    EncodeSquare(s, bytes);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

bool HexSquare(const std::string& text, square* s) {
    if (text.size() != 2 * SQUARE_BYTES) return false;
    uint8_t bytes[SQUARE_BYTES];
    for (size_t k = 0; k < text.size(); k++) {
        const char c = text[k];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        bytes[k / 2] = uint8_t(k % 2 ? (bytes[k / 2] << 4) | d : d);
    }
    *s = DecodeSquare(bytes);
    return true;
}

bool WriteSquareOver(const std::string& db, int x, int y, const square& shown, const square& mine, square* found,
                     std::string* error) {
    OpenedMap m;
    if (!OpenMapFor(MapUse::editor_write, db, m)) {
        *error = m.error.empty() ? Reason("Can't write", db, m.open_errno) : m.error;
        return false;
    }
    if (x >= m.h.XX || y >= m.h.YY) {
        *error = "Square (" + std::to_string(x) + " " + std::to_string(y) + ") is outside the map of " +
                 std::to_string(m.h.XX) + " x " + std::to_string(m.h.YY) + " squares";
        return false;
    }
    const off_t at = off_t(SquareOffset(x, y, m.h.YY));
    uint8_t rec[SQUARE_BYTES];
    if (ReadAt(m.fd, rec, sizeof rec, at) != sizeof rec) {
        *error = Reason("Can't read", db, errno);
        return false;
    }
    *found = DecodeSquare(rec);
    if (!SameSquare(*found, shown) || SameSquare(*found, mine)) return true;
    EncodeSquare(mine, rec);
    if (!WriteAt(m.fd, rec, sizeof rec, at) || !FlushFile(m.fd) || !m.Close()) {
        *error = Reason("Can't write", db, errno);
        return false;
    }
    return true;
}

}  // namespace vexmoor
