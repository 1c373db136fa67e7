// The editing half of drawgrid's server (drawgrid --serve --edit). A page
// saves a square as the editor's write-back does: under the exclusive lock,
// only that square, and only where the file still holds the value the page
// showed; where another program changed it since, the page is told both
// values and asked. Each page gives its user's name and what it has marked;
// every page hears of the others, of the terminal editors running on the map
// (their windows and unsaved squares, from their journals) and of its own
// saved squares that another program replaced since. A page marks a block
// and runs the terminal editor's block operations on it (mapedit/), each
// written as the tools write and each one step of the page's own undo
// history, which never takes back another program's later change.
//
// Every request passes the server's gate (web/access.h): the routes that
// change the map need the editing right (a POST carrying the editing token,
// from a page of the server's own origin), the others the right to read
// the whole map.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "access.h"
#include "area.h"
#include "blockops.h"
#include "connections.h"
#include "journalfile.h"
#include "site.h"
#include "squarenote.h"
#include "undohistory.h"

namespace vexmoor {

constexpr int EDIT_PAGES_MAX = 64;                      // pages editing at once
constexpr int PAGE_GONE_MS = 30000;                     // a page not heard from for this long has gone
constexpr size_t PAGE_SAVED_MAX = 4096;                 // squares a page saved that it hears about when replaced
constexpr size_t PAGE_EVENTS_MAX = 32;                  // events kept for a page to fetch
constexpr int EDITORS_FRESH_MS = 500;                   // the running editors' journals are read again after this
constexpr size_t EDITOR_SQUARES_MAX = 2000;             // unsaved squares told of one editor
constexpr int64_t COPY_SQUARES_MAX = int64_t(1) << 20;  // a page's copy, in squares (8 MiB)

struct PageEvent {
    uint64_t id = 0;
    std::string line;
};

// A page that edits: its user, what it has marked (a square or a block;
// none when empty), what it saved, and what it has yet to hear (under the
// board's `lock`); its undo history, a session of the map's, and what it
// copied (under the board's `writing`).
struct EditingPage {
    std::string user;
    Area marked;
    std::chrono::steady_clock::time_point heard;
    std::vector<SavedSquare> saved;  // to tell it when another program replaces one
    uint64_t checked = 0;            // the map's version its saved squares were last compared with
    std::deque<PageEvent> events;

    std::unique_ptr<History> history;  // opened with its first change
    PasteBuffer copied;
};

struct EditBoard {
    std::mutex writing;  // one change of the map at a time, so none waits on another's lock

    std::mutex lock;  // the pages and the event numbers
    // A page that has gone is forgotten here; a change under way keeps it
    // until it ends.
    std::map<std::string, std::shared_ptr<EditingPage>> pages;
    uint64_t last_event = 0;

    std::mutex editors_lock;  // the running editors, as last read
    std::vector<RunningEditor> editors;
    std::chrono::steady_clock::time_point editors_read;
};

// The route of an editing request (a path under /api/edit/) in *route and
// the right it needs in *needed; false when the path is none of them. A
// path of a change asked with another method than POST is the change's, for
// the gate to refuse.
bool EditRouteOf(Site& site, EditBoard& board, const Request& req, Route* route, Right* needed);

// A square as the page holds it between reading and saving: its 8 bytes in
// hexadecimal, and back (false when the text is not 16 hexadecimal digits).
std::string SquareHex(const square& s);
bool HexSquare(const std::string& text, square* s);

// Square (x, y) of `db` takes `mine` where it holds `shown`, under the
// exclusive lock, flushed before it returns. *found gets what the file held
// before: when it is neither `shown` nor `mine`, another program changed the
// square since it was shown, and nothing is written. False with a one-line
// reason when the map cannot be written (busy, gone, too small for x, y).
bool WriteSquareOver(const std::string& db, int x, int y, const square& shown, const square& mine, square* found,
                     std::string* error);

}  // namespace vexmoor
