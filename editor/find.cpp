/*
 * Asks for a target in a one-field box, searches the whole map for it and moves the cursor to the
 * next match. Find and FindNext both end in Go, which takes the target from the box's field, so
 * the menu in the editor state doubles as the memory of the last search. SearchFrom does the
 * counting: it scans the map file for the squares outside the window and the editor's own squares
 * for those inside, then picks the match after the starting square or wraps to the first.
 */
#include "find.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "hunt.h"
#include "mapaccess.h"
#include "mapview.h"
#include "textfile.h"

namespace vexmoor {

namespace {

constexpr char FIND_LABEL[] = "Find:";
constexpr int FIELD = MENU_TEXT - 1;

// huntgrid's own reading of terrain.dat and plants.dat: the same names give
// the same codes (its 50 structures and 48 plants, not the editor's tables).
bool ReadTargetTables(HuntTables& t, std::string* error) {
    if (!ReadHuntTerrain("terrain.dat", t)) {
        *error = "Can't find file 'terrain.dat'";
        return false;
    }
    switch (ReadHuntPlants("plants.dat", t)) {
    case PlantsLoad::missing: *error = "Can't find file 'plants.dat'"; return false;
    case PlantsLoad::too_many: *error = "Error in plants.dat: Too many plant names"; return false;
    case PlantsLoad::ok: break;
    }
    return true;
}

// The box must have been made before this is asked; FindNext checks its count first for that
// reason.
std::string FindTarget(const EditorState& st) { return std::string(FieldText(st.findmenu.items[0].text)); }

void Go(EditorState& st) {
    const std::string text = FindTarget(st);
    if (AllBlanks(text)) {
        ShowNote(st, "Type what to find");
        return;
    }
    const MapWindow& w = st.win;
    Match found;
    std::string error;
    if (!SearchFrom(st, text, w.orgx + st.curx, w.orgy + st.cury, &found, &error)) {
        ShowAlert(st, error);
        return;
    }
    if (found.total == 0) {
        ShowNote(st, "Nothing on the map matches '" + text + "'");
        return;
    }
    // The index is x * YY + y, so division and remainder give the square back: with YY = 100, 505
    // is (5, 5).
    if (!ShowSquareAt(st, int(found.index / w.YY), int(found.index % w.YY))) return;
    ShowNote(st, "Match " + std::to_string(found.ordinal) + " of " + std::to_string(found.total));
}

}  // namespace

int EnterFinishes::GetKey() {
    // An extended key reaches the reader as two codes, a 0 and then the scan code. Enter is
    // answered with the 0, and the scan code waits in scan_ for the next call; the exchange sets
    // it back to -1 so that it is given out once.
    if (scan_ >= 0) return std::exchange(scan_, -1);
    const int key = keys_.GetKey();
    if (key != KEY_ENTER_CODE) return key;
    scan_ = SCAN_F1;
    return 0;
}

void MakeTextBox(menu& m, const menu& looks, std::string_view label) {
    // This wipes the field's text too, so Find makes its box once and keeps it; making it again
    // would lose the last target.
    m = menu{};
    m.count = 1;
    m.framed = 1;
    m.width = int16_t(label.size() + 1 + FIELD);
    m.height = 1;
    m.x = int16_t((SCREEN_WIDTH - m.width) / 2);
    m.y = 12;
    m.color = looks.color;  // as the goto menu of vxmoor.mnu looks
    m.hilite = looks.hilite;
    m.enabled[0] = 1;
    mitem& it = m.items[0];
    CopyField(it.label, MENU_TEXT, label);
    it.type = TEXT_ITEM;
    it.vcol = int16_t(label.size() + 1);  // after the label and a blank
    it.vlen = FIELD;
}

bool SearchFrom(const EditorState& st, const std::string& text, int x, int y, Match* found, std::string* error) {
    HuntTables tables;
    if (!ReadTargetTables(tables, error)) return false;
    const HuntTarget target = TargetCode(text, tables);
    if (target.code < 1) {  // huntgrid searches nothing below 1 either
        *error = "Error - Unrecognized parameter: '" + text + "'";
        return false;
    }
    const MapWindow& w = st.win;
    OpenedMap m;
    if (!OpenMapFor(MapUse::editor_scan, w.dbname, m)) {
        *error = m.error.empty() ? "Can't find file " + w.dbname : m.error;
        return false;
    }
    // The indexes and the window test below use the window's sizes, so a file with other
    // dimensions would give matches on the wrong squares.
    if (m.h.XX != w.XX || m.h.YY != w.YY) {
        *error = "Not searched: '" + w.dbname + "' is no longer the map that was opened";
        return false;
    }
    const int64_t here = int64_t(x) * w.YY + y;
    *found = Match{};
    // With here = 505 and matches at 305, 505 and 702, total is 3, up_to_here 2 and the answer is
    // 702 as match 3. From 702 nothing lies after, so index stays -1 and first, 305, becomes match
    // 1. Both are kept as minima because the window's squares are counted after the file's, out of
    // map order.
    int64_t first = -1, up_to_here = 0;
    auto count = [&](int64_t index) {
        found->total++;
        if (index <= here) up_to_here++;
        else if (found->index < 0 || index < found->index) found->index = index;
        if (first < 0 || index < first) first = index;
    };
    auto in_window = [&](int c, int r) {
        return c >= w.orgx && c < w.orgx + SCREEN_COLS_SQ && r >= w.orgy && r < w.orgy + SCREEN_ROWS_SQ;
    };
    bool read = ScanMap(m.fd, m.h, target, [&](int c, int r) {
        // The file may lack the window's edits; counting its copy of those squares as well would
        // count a match twice.
        if (!in_window(c, r)) count(int64_t(c) * w.YY + r);
    });
    m.Close();
    if (!read) {
        *error = "Error while reading '" + w.dbname + "'";
        return false;
    }
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int j = 0; j < SCREEN_ROWS_SQ; j++) {
            // SquareMatches takes a square in its encoded form, so the held one is encoded first
            // and both sources go through the same target test.
            uint8_t record[SQUARE_BYTES];
            EncodeSquare(w.mapwin[i][j], record);
            if (SquareMatches(record, target)) count(int64_t(w.orgx + i) * w.YY + w.orgy + j);
        }
    if (found->index >= 0) {
        found->ordinal = up_to_here + 1;
    } else if (found->total > 0) {  // wrapped round to the first
        found->index = first;
        found->ordinal = 1;
    }
    return true;
}

void Find(EditorState& st) {
    if (st.findmenu.count == 0) MakeTextBox(st.findmenu, st.gotomenu, FIND_LABEL);
    menu& m = st.findmenu;
    // The walk edits the field in place, so the old item is copied first and put back when the box
    // is left without a search.
    const mitem kept = m.items[0];
    OpenMenu(st.screen, m);
    EnterFinishes keys(*st.keys);
    const int way_out = WalkMenu(st.screen, keys, m);
    CloseMenu(st.screen, m);
    if (way_out != 1) {  // Esc or Tab: nothing searched, the last target stays
        m.items[0] = kept;
        return;
    }
    Go(st);
}

void FindNext(EditorState& st) {
    if (st.findmenu.count == 0 || AllBlanks(FindTarget(st))) {
        Find(st);
        return;
    }
    Go(st);
}

}  // namespace vexmoor
