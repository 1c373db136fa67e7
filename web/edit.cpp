/*
 * Answers the requests under /api/edit/: it reads squares, saves them, runs block operations, and
 * undoes or redoes a page's steps. EditRouteOf picks a row of EDIT_ROUTES and wraps its handler in
 * a Route; the handler checks its parameters, finds the caller's EditingPage through PageOf, and
 * answers, in most cases with JSON. Handlers that change the map hold the board's `writing` from
 * before the file is touched until the undo history is up to date. The board's `lock` guards the
 * page list, saved squares and events, and is taken for short stretches, after `writing` where
 * both are needed. Saved squares are compared with the file again when a page polls, which is how
 * it hears of replacements.
 */
#include "edit.h"

#include <algorithm>
#include <cstring>
#include <regex>

#include "api.h"
#include "blockwrite.h"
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

// A page's own name for itself: letters, digits, '-' and '_'.
bool PageId(const Request& req, std::string* id) {
    // Built once, at the first call. regex_match needs the whole text to fit, so 7 characters, 65
    // characters or one stray space are refused.
    static const std::regex shape("[A-Za-z0-9_-]{8,64}");
    *id = ParamValue(req, "page");
    return std::regex_match(*id, shape);
}

// The name a page gives, as one line: no control characters, bounded.
std::string UserName(const Request& req) {
    // The bound counts bytes, not characters, and is applied while copying; spaces at the ends are
    // trimmed afterwards. A name of spaces alone comes out empty, which PageOf refuses.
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
    // Code 0 is an empty slot and has the empty text. Other codes are tried both ways, code to
    // text to code, so that two codes sharing one text can't be mixed up: the one that doesn't
    // read back to itself is shown by its number.
    if (code == 0) return "";
    const std::string text = ItemToText(code, names);
    return TextToItem(text, names) == code ? text : "#" + std::to_string(code);
}

// The code of an item's text; false when the text names none.
bool ItemCode(const NameTables& names, const std::string& text, int16_t* code) {
    // Empty text is a valid answer, code 0, so clearing a field of the form empties the slot.
    if (text.empty()) {
        *code = 0;
        return true;
    }
    // A text such as "#512" skips the names and gives 512; it is the way back for codes ItemText
    // could not show by name.
    if (text[0] == '#') return DecimalWhole(std::string_view(text).substr(1), code);
    *code = TextToItem(text, names);
    // The text must be exactly what the code is written as. A spelling that TextToItem accepts but
    // ItemToText would write differently is refused.
    return *code != 0 && ItemToText(*code, names) == text;
}

// `raw` carries the whole encoded square beside the separate fields. The page sends such a value
// back as `was`, and SaveAnswer compares it with the file.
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
    // The lock is held through the reading, so requests that arrive together wait for one reading
    // and share it. They get a copy, which they can walk without the lock.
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
std::shared_ptr<EditingPage> PageOf(EditBoard& b, const Request& req, Answer* refused) {
    // Each call also counts as a sign of life: it renews `heard` and takes over the user name
    // given now. The caller gets shared ownership, so a page swept from the board meanwhile stays
    // valid until the request ends.
    std::string id;
    const std::string user = UserName(req);
    if (!PageId(req, &id) || user.empty()) {
        *refused = TextAnswer(400, "An edit names its page and its user");
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(b.lock);
    const auto now = Clock::now();
    // The sweep comes before the lookup, so a page silent for over 30 seconds loses its own entry
    // too. It then starts with a new EditingPage, without its earlier copy, undo history or
    // events.
    for (auto p = b.pages.begin(); p != b.pages.end();)
        p = now - p->second->heard > std::chrono::milliseconds(PAGE_GONE_MS) ? b.pages.erase(p) : std::next(p);
    // operator[] inserts an empty entry for a new id, so the size below already counts the
    // newcomer. With 64 pages present it reads 65, and the entry must be erased again or a null
    // page would stay in the map.
    auto& page = b.pages[id];
    if (!page) {
        if (int(b.pages.size()) > EDIT_PAGES_MAX) {
            b.pages.erase(id);
            *refused = TextAnswer(503, "Too many pages are editing this map");
            return nullptr;
        }
        page = std::make_shared<EditingPage>();
    }
    page->user = user;
    page->heard = now;
    return page;
}

// The page's undo history, opened with its first change; under b.writing.
bool HistoryOf(const Site& s, EditingPage& p, std::string* error) {
    // The history is stored in the page only once it has opened; after a failure the pointer stays
    // null and the page's next change tries again.
    if (p.history) return true;
    auto h = std::make_unique<History>();
    if (!OpenHistory(s.c.dbname, *h, error)) return false;
    p.history = std::move(h);
    return true;
}

// The map as the routes know its sizes, for the block operations' writer.
MapTarget TargetOf(Site& s) {
    // The sizes come from the pyramid of the map in use at this moment, not from the file's
    // header.
    MapTarget t;
    t.db = s.c.dbname;
    const Geometry& g = CurrentMap(s.map).pyramid->g;
    t.XX = g.XX;
    t.YY = g.YY;
    t.program = "drawgrid";
    return t;
}

// The caller holds the board's `lock`. Past PAGE_SAVED_MAX the first entry is dropped, and the
// page no longer hears when that square is replaced.
void Remember(EditingPage& p, int x, int y, const square& value) {
    NoteSaved(p.saved, x, y, value);
    if (p.saved.size() > PAGE_SAVED_MAX) p.saved.erase(p.saved.begin());
}

// The page's saved squares within `a` are its own no longer: a block
// operation or an undo of its own changed them.
void Forget(EditBoard& b, EditingPage& p, const Area& a) {
    // Takes the board's `lock` itself, so a caller must not hold it already: std::mutex can't be
    // locked twice by one thread. Without this step LookAtSaved would report the page's own change
    // as another program's.
    std::lock_guard<std::mutex> hold(b.lock);
    auto inside = [&a](const SavedSquare& q) { return InArea(a, q.x, q.y); };
    p.saved.erase(std::remove_if(p.saved.begin(), p.saved.end(), inside), p.saved.end());
}

// The caller holds the board's `lock`. Numbers run over the whole board, from 1, so one page's
// events rise but may have gaps. When a 33rd event comes, the page's oldest one is dropped,
// fetched or not.
void AddEvent(EditBoard& b, EditingPage& p, std::string line) {
    p.events.push_back({++b.last_event, std::move(line)});
    if (p.events.size() > PAGE_EVENTS_MAX) p.events.pop_front();
}

// A square of the map from its x and y parameters.
bool SquareParams(Site& s, const Request& req, int* x, int* y) {
    // Both parameters are checked before either output is written, so *x and *y stay as they were
    // on failure.
    const Geometry& g = CurrentMap(s.map).pyramid->g;
    int64_t px, py;
    if (!IntParam(req, "x", 0, g.XX - 1, &px) || !IntParam(req, "y", 0, g.YY - 1, &py)) return false;
    *x = int(px);
    *y = int(py);
    return true;
}

// The block of the x, y, w and h parameters, within the map.
bool BlockParams(Site& s, const Request& req, Area* a) {
    int x, y;
    int64_t w, h;
    const Geometry& g = CurrentMap(s.map).pyramid->g;
    // The order matters: x and y must be known before they bound w and h. On a map 100 squares
    // wide, x = 90 allows w from 1 to 10, so the block can't pass the edge.
    if (!SquareParams(s, req, &x, &y) || !IntParam(req, "w", 1, g.XX - x, &w) || !IntParam(req, "h", 1, g.YY - y, &h))
        return false;
    *a = Area{x, y, int(w), int(h)};
    return true;
}

// The squares of `saved` as the file holds them now; false when it cannot be read.
bool ReadSaved(const std::string& db, const std::vector<SavedSquare>& saved, std::vector<square>* now) {
    // On success (*now)[k] belongs to saved[k]. Only the coordinates are used here, never the
    // saved value. One unreadable square fails the whole call and may leave *now partly filled.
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
    // The version is taken before the file is read. If the map changes during the reading,
    // `checked` gets the older number, and the next poll compares again instead of missing the
    // change.
    const uint64_t version = CurrentMap(s.map).version;
    std::vector<SavedSquare> saved;
    {
        // The saved squares are copied out so that the file can be read without the lock; other
        // pages' requests need not wait for the disk.
        std::lock_guard<std::mutex> hold(b.lock);
        auto p = b.pages.find(id);
        if (p == b.pages.end() || p->second->checked == version) return;
        saved = p->second->saved;
    }
    std::vector<square> now;
    if (!ReadSaved(s.c.dbname, saved, &now)) return;  // looked at again with the next version
    std::lock_guard<std::mutex> hold(b.lock);
    // The page is looked up again because it may have been swept while the lock was free.
    auto p = b.pages.find(id);
    if (p == b.pages.end()) return;
    EditingPage& page = *p->second;
    page.checked = version;
    for (size_t k = 0; k < saved.size(); k++) {
        const SavedSquare& q = saved[k];
        if (SameSquare(now[k], q.value)) continue;
        // The entry must still hold the value that was compared. If the page saved A, and saved B
        // over it during the reading, A differs from the file but is no longer what the page
        // expects, so no event is due.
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
    // Works from the name tables and item lists in memory, without opening the map file. The
    // limits keep a long table from offering codes past the tables' maximum.
    const NameTables& n = s.c.names;
    Json terrains = Json::array(), structures = Json::array(), items = Json::array();
    for (int t = 0; t < std::min(n.TERRAIN, TERRAIN_MAX); t++)
        terrains.push_back(Json{{"code", t}, {"abbr", Cp437(TerrainAbbr(n, t))}, {"name", Cp437(TerrainName(n, t))}});
    for (int b = 0; b < std::min(n.STRUCTURE, STRUCTURE_MAX); b++)
        structures.push_back(
            Json{{"code", b}, {"abbr", Cp437(StructureAbbr(n, b))}, {"name", Cp437(StructureName(n, b))}});
    // Every item with a name: the plants of plants.dat, the creatures of
    // vxname.dat, the numbered structures of structs.dat.
    std::vector<int> codes;
    // The three kinds of item share one number range: plants count up from PLANT_BASE, creatures
    // use their own number, and structures are shifted by BANG_MARK.
    for (int k = 0; k < std::min(n.STUFF_NO, STUFF_SLOTS); k++) codes.push_back(PLANT_BASE + k);
    for (const auto& creature : s.items.creatures) codes.push_back(creature.first);
    for (const auto& structure : s.items.structs) codes.push_back(BANG_MARK + structure.first);
    for (int code : codes)
        items.push_back(Json{{"text", Cp437(ItemText(n, code))}, {"name", Cp437(NameItem(s, code).name)}});
    return JsonAnswer(Json{{"terrains", terrains}, {"structures", structures}, {"items", items}});
}

// GET /api/edit/square?x=&y=: the square's fields as the form edits them,
// and what the running editors hold of it unsaved.
Answer FieldsAnswer(Site& s, EditBoard& b, const Request& req) {
    int x, y;
    if (!SquareParams(s, req, &x, &y)) return TextAnswer(400, "x and y are the database coordinates of a square");
    // ReadSaved serves for a single square here; the empty value is a filler it doesn't look at.
    std::vector<SavedSquare> one{{x, y, {}}};
    std::vector<square> now;
    if (!ReadSaved(s.c.dbname, one, &now)) return TextAnswer(503, "The map cannot be read now");
    Json j = SquareFields(s, now[0]);
    Json notes = Json::array();
    // Each unsaved version of this square gives its own note, so two editors holding it give two.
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
    // Parameters and items are all checked before PageOf is called, so a malformed request neither
    // creates a page nor renews one.
    int x, y;
    int64_t terrain, structure, scouted;
    square shown, mine{};
    if (!SquareParams(s, req, &x, &y) || !HexSquare(ParamValue(req, "was"), &shown) ||
        !IntParam(req, "terrain", 0, TERRAIN_MAX - 1, &terrain) ||
        !IntParam(req, "structure", 0, STRUCT_MASK, &structure) || !IntParam(req, "scouted", 0, 1, &scouted))
        return TextAnswer(400, "A square is saved with its x, y, the value shown, terrain, structure and scouted");
    mine.ter = uint8_t(terrain);
    // The structure code is at most STRUCT_MASK, so it can't spill into the SCOUTED bit that
    // shares the byte. SquareFields takes the two apart again.
    mine.bui = uint8_t(structure | (scouted ? SCOUTED : 0));
    for (int n = 0; n < 3; n++) {
        const std::string text = ParamValue(req, ("item" + std::to_string(n + 1)).c_str());
        if (!ItemCode(s.c.names, text, &mine.item[n]))
            return TextAnswer(400, "Item " + std::to_string(n + 1) + " is no item: '" + text + "'");
    }
    Answer refused;
    const std::shared_ptr<EditingPage> page = PageOf(b, req, &refused);
    if (!page) return refused;
    // Held until the undo step is flushed, so no other change made by this server can come between
    // the write and its record in the history.
    std::lock_guard<std::mutex> hold(b.writing);
    square found;
    std::string error;
    if (!WriteSquareOver(s.c.dbname, x, y, shown, mine, &found, &error)) return TextAnswer(503, error);
    // The square was changed by someone else and nothing was written. The page gets both versions
    // with status 409 and can ask its user. A file that already held `mine` is no conflict and
    // goes on as a success.
    if (!SameSquare(found, shown) && !SameSquare(found, mine))
        return JsonAnswer(Json{{"x", x}, {"y", y}, {"theirs", SquareFields(s, found)}, {"mine", SquareFields(s, mine)}},
                          409);
    {
        // Taken inside `writing`. Code that needs both locks must keep this order, or two requests
        // could wait for each other forever.
        std::lock_guard<std::mutex> hold_pages(b.lock);
        Remember(*page, x, y, mine);
    }
    Json j = SquareFields(s, mine);
    j["x"] = x;
    j["y"] = y;
    // One step of the page's undo: its edit of this square, once it is on the disk.
    const std::vector<SquareChange> step{{x, y, found, mine}};
    // A step is recorded only if the file really changed; when it already held `mine` there is
    // nothing to take back. The square is on the disk by now, so a history failure adds a warning
    // to the answer instead of turning it into an error.
    if (!SameSquare(found, mine) &&
        !(HistoryOf(s, *page, &error) && RecordChanges(*page->history, SQUARE_EDIT, ALL_FIELDS, step, &error) &&
          FlushHistory(*page->history, &error)))
        j["undo"] = "Saved, but it cannot be undone: " + error;
    return JsonAnswer(j);
}

// POST /api/edit/here?page=&user=[&x=&y=&w=&h=]: the page is open, and what it marks.
Answer HereAnswer(Site& s, EditBoard& b, const Request& req) {
    Area marked;
    // Without w the area stays empty, so a page that sends no block clears its earlier mark.
    if (HasParam(req, "w") && !BlockParams(s, req, &marked))
        return TextAnswer(400, "x, y, w and h are a block of the map");
    Answer refused;
    const std::shared_ptr<EditingPage> page = PageOf(b, req, &refused);
    if (!page) return refused;
    // PageOf has released this lock again, so it can be taken here.
    std::lock_guard<std::mutex> hold(b.lock);
    page->marked = marked;
    return JsonAnswer(Json{{"pages", b.pages.size()}});
}

// An array of four numbers in the order x, y, width, height, not an object with names.
Json AreaJson(int x, int y, int w, int h) { return Json{x, y, w, h}; }

// GET /api/edit/who?page=&events=N: the terminal editors and the other
// pages, and this page's events after number N.
Answer WhoAnswer(Site& s, EditBoard& b, const Request& req) {
    // The page is not looked up through PageOf: asking who is there neither creates an entry nor
    // renews `heard`, so a page that only polls here still drops out after PAGE_GONE_MS.
    std::string id;
    int64_t after = 0;
    if (!PageId(req, &id) || !IntParam(req, "events", 0, INT64_MAX / 2, &after))
        return TextAnswer(400, "page names the page, events the last event it has");
    // Must run before `lock` is taken below, since it locks by itself. Replacements it finds now
    // go out in this same answer.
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
        // PageOf does the sweeping, so a page long silent may still be in the map; it is left out
        // here by its age.
        if (key == id || now - p->heard > std::chrono::milliseconds(PAGE_GONE_MS)) continue;
        const Area& a = p->marked;
        pages.push_back(
            Json{{"user", p->user}, {"area", IsEmpty(a) ? Json(nullptr) : AreaJson(a.x, a.y, a.width, a.height)}});
    }
    // Events stay in the queue after they are sent. A page that lost an answer asks again with the
    // same number and gets them again, unless newer ones pushed them out.
    if (auto p = b.pages.find(id); p != b.pages.end())
        for (const PageEvent& e : p->second->events)
            if (e.id > uint64_t(after)) events.push_back(Json{{"id", e.id}, {"line", Cp437(e.line)}});
    return JsonAnswer(Json{{"editors", editors}, {"pages", pages}, {"events", events}});
}

// The block operations a page asks for by name, and what its line calls them.
struct OpName {
    const char* name;
    BlockOpKind kind;
    const char* done;
};
// "copy" is not in the table because it changes nothing; BlockAnswer handles it apart. "cut" maps
// to the clear operation, which BlockAnswer runs after filling the copy buffer.
const OpName OP_NAMES[] = {
    {"fill_terrain", BlockOpKind::fill_terrain, "Filled with a terrain"},
    {"fill_structure", BlockOpKind::fill_structure, "Filled with a structure"},
    {"set_scouted", BlockOpKind::set_scouted, "Marked scouted"},
    {"clear_scouted", BlockOpKind::clear_scouted, "Marked not scouted"},
    {"empty_items", BlockOpKind::empty_items, "Items emptied"},
    {"replace_terrain", BlockOpKind::replace_terrain, "Terrain replaced"},
    {"replace_structure", BlockOpKind::replace_structure, "Structure replaced"},
    {"replace_item", BlockOpKind::replace_item, "Item replaced"},
    {"paste", BlockOpKind::paste, "Pasted"},
    {"merge_paste", BlockOpKind::merge_paste, "Pasted merged"},
    {"flood", BlockOpKind::flood, "Flood filled"},
    {"cut", BlockOpKind::clear, "Cut"},
};

// The fields a paste takes: "terrain,structure,scouted,items", any of them.
bool PasteFields(const std::string& text, uint8_t* fields) {
    static const std::pair<const char*, uint8_t> names[] = {
        {"terrain", TERRAIN_FIELD}, {"structure", STRUCTURE_FIELD}, {"scouted", SCOUTED_FIELD}, {"items", ITEMS_FIELD}};
    *fields = 0;
    // The `<=` gives the end of the text a turn too, so an empty list or a trailing comma yields
    // an empty word and is refused. "terrain,items" has 13 characters: the words start at 0 and 8,
    // then `at` is 14 and the loop ends.
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find(',', at), text.size());
        const std::string word = text.substr(at, end - at);
        auto f = std::find_if(std::begin(names), std::end(names), [&word](const auto& n) { return word == n.first; });
        if (f == std::end(names)) return false;
        *fields |= f->second;
        at = end + 1;
    }
    return *fields != 0;
}

// A code parameter, 0 to `top`.
bool CodeParam(const Request& req, const char* name, int top, int* code) {
    // IntParam works in 64 bits; the range check comes first, so the narrowing to int loses
    // nothing.
    int64_t v;
    if (!IntParam(req, name, 0, top, &v)) return false;
    *code = int(v);
    return true;
}

// An item parameter, as the form's texts give items.
bool ItemParam(const Site& s, const Request& req, const char* name, int* code) {
    // Empty text is accepted and gives 0. OpCodes must refuse that itself where an item is
    // required.
    int16_t item;
    if (!ItemCode(s.c.names, ParamValue(req, name), &item)) return false;
    *code = item;
    return true;
}

// The codes an operation sets or replaces.
bool OpCodes(const Site& s, const Request& req, BlockOp& op) {
    // Operations that take no codes fall to the default and pass. A new BlockOpKind that needs
    // codes must get its own case, or they would go unread.
    constexpr int TERRAINS = TERRAIN_MAX - 1, STRUCTURES = STRUCT_MASK;
    switch (op.kind) {
    case BlockOpKind::fill_terrain:
    case BlockOpKind::flood: return CodeParam(req, "code", TERRAINS, &op.code);
    case BlockOpKind::fill_structure: return CodeParam(req, "code", STRUCTURES, &op.code);
    case BlockOpKind::replace_terrain:
        return CodeParam(req, "code", TERRAINS, &op.code) && CodeParam(req, "by", TERRAINS, &op.by);
    case BlockOpKind::replace_structure:
        return CodeParam(req, "code", STRUCTURES, &op.code) && CodeParam(req, "by", STRUCTURES, &op.by);
    case BlockOpKind::replace_item:
        // The item looked for can't be empty, but its replacement can: an empty `by` gives 0 and
        // so takes the item away.
        return ItemParam(s, req, "code", &op.code) && op.code != 0 && ItemParam(s, req, "by", &op.by);
    default: return true;
    }
}

// The squares of `a` as the file holds them.
bool ReadArea(const std::string& db, const Area& a, SquareGrid* g, std::string* error) {
    // The area must hold at least one square, which BlockParams ensures. The grid is sized before
    // the reading, so after a failure it may be partly filled and must not be used.
    OpenedMap m;
    if (!OpenMapFor(MapUse::editor_scan, db, m)) {
        *error = m.error.empty() ? Reason("Can't read", db, m.open_errno) : m.error;
        return false;
    }
    g->area = a;
    g->squares.resize(size_t(SquaresIn(a)));
    // Squares with neighbouring y lie next to each other in the file, so one read fetches a whole
    // column of the block. A block 3 wide and 5 high takes 3 reads of 5 squares.
    std::vector<uint8_t> column(size_t(a.height) * SQUARE_BYTES);
    for (int i = 0; i < a.width; i++) {
        // The sizes are those in the header just opened, as the map may differ from the one the
        // parameters were checked against. With YY = 50, y = 45 and height 5 reach exactly 50 and
        // pass.
        if (a.x + i >= m.h.XX || a.y + a.height > m.h.YY ||
            ReadAt(m.fd, column.data(), column.size(), off_t(SquareOffset(a.x + i, a.y, m.h.YY))) != column.size()) {
            *error = Reason("Can't read", db, errno);
            return false;
        }
        for (int j = 0; j < a.height; j++) g->At(a.x + i, a.y + j) = DecodeSquare(column.data() + j * SQUARE_BYTES);
    }
    return true;
}

std::string Squares(int64_t n) { return std::to_string(n) + (n == 1 ? " square" : " squares"); }

// POST /api/edit/block?page=&user=&op=&x=&y=[&w=&h=][&code=][&by=][&fields=]:
// one of the terminal editor's block operations, or a copy into the page's
// buffer; a paste puts the buffer at (x, y).
Answer BlockAnswer(Site& s, EditBoard& b, const Request& req) {
    const std::string name = ParamValue(req, "op");
    auto known =
        std::find_if(std::begin(OP_NAMES), std::end(OP_NAMES), [&name](const OpName& n) { return name == n.name; });
    // After this check `known` is the table's end only for "copy", which returns before `known` is
    // used.
    if (name != "copy" && known == std::end(OP_NAMES))
        return TextAnswer(400, "No such block operation: '" + name + "'");
    // A paste's block is the buffer's, from (x, y).
    const bool paste = name == "paste" || name == "merge_paste";
    // For a paste only x and y are filled in; the 1 x 1 size is a placeholder until the buffer's
    // size replaces it.
    Area area{0, 0, 1, 1};
    if (!(paste ? SquareParams(s, req, &area.x, &area.y) : BlockParams(s, req, &area)))
        return TextAnswer(400, "x, y, w and h are a block of the map");
    Answer refused;
    const std::shared_ptr<EditingPage> page = PageOf(b, req, &refused);
    if (!page) return refused;
    // Also guards page->copied, so a copy and a paste of the same page can't overlap in time.
    std::lock_guard<std::mutex> hold(b.writing);
    std::string error;
    // A cut copies first and clears later. If the clearing fails, the buffer already holds the new
    // copy and the map's squares were at least not lost from it.
    if (name == "copy" || name == "cut") {
        if (SquaresIn(area) > COPY_SQUARES_MAX)
            return TextAnswer(400, "A copy holds at most " + Squares(COPY_SQUARES_MAX));
        SquareGrid g;
        if (!ReadArea(s.c.dbname, area, &g, &error)) return TextAnswer(503, error);
        page->copied = CopyArea(g, area);
        if (name == "copy")
            return JsonAnswer(Json{
                {"line", "Copied " + std::to_string(area.width) + " x " + std::to_string(area.height) + " squares"},
                {"changed", 0},
                {"copied", Json{area.width, area.height}}});
    }
    BlockOp op;
    op.kind = known->kind;
    op.block = area;
    if (paste) {
        if (page->copied.squares.empty()) return TextAnswer(400, "Copy a block first");
        if (!PasteFields(ParamValue(req, "fields"), &op.fields))
            return TextAnswer(400, "fields are some of terrain, structure, scouted and items");
        // The size is taken from the buffer, under `writing`, so it matches the squares `op.paste`
        // points at. The pointer is good for this call, as `page` keeps the buffer alive.
        op.block.width = page->copied.width;
        op.block.height = page->copied.height;
        op.paste = &page->copied;
    }
    if (!OpCodes(s, req, op)) return TextAnswer(400, "The operation's codes are missing or wrong");
    BlockResult r;
    // The history is opened before the operation runs; if that fails, the map is left untouched.
    if (!HistoryOf(s, *page, &error) || !RunBlockOp(TargetOf(s), op, *page->history, &r, &error))
        return TextAnswer(503, error);
    const MapTarget t = TargetOf(s);
    // The operation's area is cut to the map before saved squares are dropped: one starting at x =
    // 90 with width 20 on a map 100 wide comes to 10 columns.
    Forget(b, *page, Overlap(OpArea(op, t.XX, t.YY), Area{0, 0, t.XX, t.YY}));
    std::string line = std::string(known->done) + ": " + Squares(r.changed) + " changed";
    // Only a merging paste reports conflicts, the squares that kept their own content.
    if (op.kind == BlockOpKind::merge_paste && r.conflicts > 0)
        line += "; " + Squares(r.conflicts) + " kept something of their own";
    Json j{{"line", line}, {"changed", r.changed}};
    if (op.kind == BlockOpKind::clear) j["copied"] = Json{area.width, area.height};
    return JsonAnswer(j);
}

// POST /api/edit/undo and /api/edit/redo: the page's last step taken back
// or done again, but where another program changed a square since.
Answer UndoRedoAnswer(Site& s, EditBoard& b, const Request& req, bool undo) {
    Answer refused;
    const std::shared_ptr<EditingPage> page = PageOf(b, req, &refused);
    if (!page) return refused;
    std::lock_guard<std::mutex> hold(b.writing);
    std::string error;
    UndoResult r;
    if (!HistoryOf(s, *page, &error) ||
        !(undo ? UndoStep(TargetOf(s), *page->history, &r, &error) : RedoStep(TargetOf(s), *page->history, &r, &error)))
        return TextAnswer(503, error);
    // A step id of 0 means the history had no step in this direction, which is an ordinary answer
    // and no error.
    if (r.step.id == 0) return JsonAnswer(Json{{"line", undo ? "Nothing to undo" : "Nothing to redo"}, {"changed", 0}});
    // Goes through the step's chunks to drop the page's saved squares in each area. Otherwise its
    // own undo would later be told to it as another program's replacement.
    ForEachChunk(
        *page->history, r.step,
        [&](const StepChunk& c) {
            Forget(b, *page, c.area);
            return true;
        },
        &error);
    // The editor's words for the squares left as they are.
    std::string line = std::string(undo ? "Undone: " : "Redone: ") + Squares(r.restored);
    // `others` counts the squares left alone, of which one is named. With 3 of them the note names
    // the first given and adds "and 2 more were". If nothing was restored, the note stands alone
    // instead of following "0 squares".
    if (r.others > 0) {
        const std::string note = ShownSquare(s.c.xy, r.other_x, r.other_y) +
                                 (r.others > 1 ? " and " + std::to_string(r.others - 1) + " more were" : " was") +
                                 " changed by another program since; not " + (undo ? "undone" : "redone");
        line = r.restored > 0 ? line + "; " + note : note;
    }
    return JsonAnswer(Json{{"line", line}, {"changed", r.restored}});
}
// These two give undo and redo the three-parameter shape that EditRoute's function pointer needs.
Answer UndoAnswer(Site& s, EditBoard& b, const Request& req) { return UndoRedoAnswer(s, b, req, true); }
Answer RedoAnswer(Site& s, EditBoard& b, const Request& req) { return UndoRedoAnswer(s, b, req, false); }

// The editing routes: method, path, whether the answer is slow work (it
// reads or writes the file), and what answers.
struct EditRoute {
    const char* method;
    const char* path;
    bool slow;
    Answer (*answer)(Site&, EditBoard&, const Request&);
};

// A path may appear twice, once for GET and once for POST, as /api/edit/square does; EditRouteOf
// tells them apart by the method.
const EditRoute EDIT_ROUTES[] = {
    {"GET", "/api/edit/names", false, NamesAnswer}, {"GET", "/api/edit/square", true, FieldsAnswer},
    {"GET", "/api/edit/who", true, WhoAnswer},      {"POST", "/api/edit/square", true, SaveAnswer},
    {"POST", "/api/edit/here", false, HereAnswer},  {"POST", "/api/edit/block", true, BlockAnswer},
    {"POST", "/api/edit/undo", true, UndoAnswer},   {"POST", "/api/edit/redo", true, RedoAnswer},
};

}  // namespace

// HEAD counts as reading, like GET. Nothing is answered or checked against the right here; the
// caller gets both the route and the right it needs.
bool EditRouteOf(Site& site, EditBoard& board, const Request& req, Route* route, Right* needed) {
    const bool reading = req.method == "GET" || req.method == "HEAD";
    const EditRoute* found = nullptr;
    for (const EditRoute& r : EDIT_ROUTES) {
        if (req.path != r.path) continue;
        const bool change = std::strcmp(r.method, "POST") == 0;
        // A GET route fits reading requests only, a POST route any method, but a GET route wins
        // for a reader. So GET on /api/edit/square reads, PUT on it leads to the POST route, GET
        // on /api/edit/undo leads to the change and its edit right, and POST on /api/edit/who
        // finds nothing.
        if ((change || reading) && (!found || change != reading)) found = &r;
    }
    if (!found) return false;
    auto answer = found->answer;
    Site* s = &site;
    // The route's function keeps plain pointers to the site and the board, so both must outlive
    // it.
    EditBoard* b = &board;
    *route = Route{[s, b, answer](const Request& q) { return answer(*s, *b, q); }, found->slow};
    *needed = std::strcmp(found->method, "POST") == 0 ? Right::edit : Right::read;
    return true;
}

// Two lowercase digits for each byte, the high half first: byte 79 becomes "4f". HexSquare reads
// just this form.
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
    // The length is checked first, which keeps k / 2 within `bytes` below.
    if (text.size() != 2 * SQUARE_BYTES) return false;
    uint8_t bytes[SQUARE_BYTES];
    for (size_t k = 0; k < text.size(); k++) {
        const char c = text[k];
        // Capital letters are refused, as SquareHex never writes them. *s is left alone when any
        // character fails.
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        // An even position stores its digit, an odd one shifts it up and adds its own: "4f" gives
        // 4, then 4 * 16 + 15 = 79. The plain store also gives the byte its first value, as the
        // array starts uninitialized.
        bytes[k / 2] = uint8_t(k % 2 ? (bytes[k / 2] << 4) | d : d);
    }
    *s = DecodeSquare(bytes);
    return true;
}

bool WriteSquareOver(const std::string& db, int x, int y, const square& shown, const square& mine, square* found,
                     std::string* error) {
    // The comparison and the write use the same opened map, so the exclusive lock covers both and
    // no program that respects it can change the square in between.
    OpenedMap m;
    if (!OpenMapFor(MapUse::editor_write, db, m)) {
        *error = m.error.empty() ? Reason("Can't write", db, m.open_errno) : m.error;
        return false;
    }
    // The caller checked x and y against the map in memory; the file may have other sizes by now.
    // Only the upper bounds are tested, so x and y must not be negative.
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
    // Returns true without writing in two cases: a conflict, or a square that already is `mine`.
    // The caller must look at *found to tell them apart.
    if (!SameSquare(*found, shown) || SameSquare(*found, mine)) return true;
    EncodeSquare(mine, rec);
    // Closing is part of the write: success is reported only after the flush and the close have
    // both worked.
    if (!WriteAt(m.fd, rec, sizeof rec, at) || !FlushFile(m.fd) || !m.Close()) {
        *error = Reason("Can't write", db, errno);
        return false;
    }
    return true;
}

}  // namespace vexmoor
