#include "editmap.h"

#include <algorithm>
#include <string>
#include <vector>

#include "blocks.h"
#include "conflicts.h"
#include "find.h"
#include "help.h"
#include "history.h"
#include "journal.h"
#include "mapview.h"
#include "othereditors.h"
#include "overview.h"
#include "printer.h"
#include "printing.h"
#include "session.h"
#include "squaremenu.h"

namespace vexmoor {

namespace {

constexpr int LAST_COL = SCREEN_COLS_SQ - 1, LAST_ROW = SCREEN_ROWS_SQ - 1;
// Each step leaves one column or row of the old window in view.
constexpr int STEP_COLS = SCREEN_COLS_SQ - 1, STEP_ROWS = SCREEN_ROWS_SQ - 1;

constexpr char QUIT_NOTE[] = "F1 again quits without saving: ";

enum class Dir { up, down, left, right };

// Moves the origin as far as the map allows; at an edge the same window is
// written back and redrawn.
void Scroll(EditorState& st, Dir d) {
    const MapWindow& w = st.win;
    switch (d) {
    case Dir::up: ShowMap(st, w.orgx, std::max(w.orgy - STEP_ROWS, 0)); break;
    case Dir::down: ShowMap(st, w.orgx, std::min(w.orgy + STEP_ROWS, w.YY - SCREEN_ROWS_SQ)); break;
    case Dir::left: ShowMap(st, std::max(w.orgx - STEP_COLS, 0), w.orgy); break;
    case Dir::right: ShowMap(st, std::min(w.orgx + STEP_COLS, w.XX - SCREEN_COLS_SQ), w.orgy); break;
    }
}

// Alt-P and Alt-R: a port that cannot be opened, or a window that cannot be
// written back before the map printout, is one line on the status line; so
// are the squares whose other program's value the write-back replaced, as
// after a scroll.
void PrintKey(EditorState& st, int scan) {
    std::vector<SquarePos> replaced;
    std::string error;
    bool printed = scan == SCAN_ALT_P ? PrintMap(st, st.settings, st.names, st.xy, &replaced, &error)
                                      : PrintRefSheet(st.settings, st.names, &error);
    if (!printed) {
        ShowAlert(st, error);
        return;
    }
    if (!replaced.empty()) {
        ShowAlert(st, ReplacedNote(st.xy, replaced));
        return;
    }
    // With no printer set up nothing went out, and nothing is said.
    if (st.settings.printer != 1 && st.settings.printer != 2) return;
    ShowNote(st, std::string(scan == SCAN_ALT_P ? "Map printed to " : "Reference sheet printed to ") +
                     PortName(st.settings.lpt2));
}

void ActOnExtendedKey(EditorState& st, int scan) {
    switch (scan) {
    case SCAN_HOME: st.curx = 0; break;
    case SCAN_UP:
        if (st.cury > 0) st.cury--;
        break;
    case SCAN_PGUP: st.cury = 0; break;
    // clang-format off
    case SCAN_LEFT: if (st.curx > 0) st.curx--; break;
    case SCAN_RIGHT: if (st.curx < LAST_COL) st.curx++; break;
    // clang-format on
    case SCAN_END: st.curx = LAST_COL; break;
    case SCAN_DOWN:
        if (st.cury < LAST_ROW) st.cury++;
        break;
    case SCAN_PGDN: st.cury = LAST_ROW; break;
    case SCAN_CTRL_LEFT: Scroll(st, Dir::left); break;
    case SCAN_CTRL_RIGHT: Scroll(st, Dir::right); break;
    case SCAN_CTRL_UP: Scroll(st, Dir::up); break;
    case SCAN_CTRL_DOWN: Scroll(st, Dir::down); break;
    case SCAN_ALT_K:
        NextSystem(st.xy);
        ShowMap(st, st.win.orgx, st.win.orgy);
        break;
    case SCAN_ALT_C: SetSquare(st, st.curx, st.cury, square{}); break;
    case SCAN_ALT_G: GoTo(st); break;
    case SCAN_ALT_P:
    case SCAN_ALT_R: PrintKey(st, scan); break;
    case SCAN_ALT_F: Find(st); break;
    case SCAN_ALT_N: FindNext(st); break;
    case SCAN_ALT_U: Undo(st); break;
    case SCAN_ALT_Y: Redo(st); break;
    case SCAN_ALT_H: ShowHelpBox(st); break;
    case SCAN_ALT_J: NextConflict(st); break;
    case SCAN_ALT_A: TakeConflictSide(st, ConflictPick::ours); break;
    case SCAN_ALT_D: TakeConflictSide(st, ConflictPick::theirs); break;
    }
}

// The digit keys scroll like the Ctrl-arrows, in the keypad's directions;
// Enter edits the cursor square, any other key is tried as a quick key.
void ActOnOrdinaryKey(EditorState& st, int key) {
    switch (key) {
    case '8': Scroll(st, Dir::up); break;
    case '2': Scroll(st, Dir::down); break;
    case '4': Scroll(st, Dir::left); break;
    case '6': Scroll(st, Dir::right); break;
    case KEY_ENTER_CODE: EditSquare(st); return;
    default: {
        square s = st.win.mapwin[st.curx][st.cury];
        if (!QuickKey(key, s, st.names)) return;
        SetSquare(st, st.curx, st.cury, s);
        break;
    }
    }
    MarkCursor(st, st.curx, st.cury, true);
}

// The journal's news on line 25: a failure as an alert, its mending as a
// note; the cursor stays where its coordinates leave it.
void ShowJournalNews(EditorState& st) {
    bool alert = false;
    const std::string news = JournalNews(st.journal, &alert);
    if (news.empty()) return;
    alert ? ShowAlert(st, news) : ShowNote(st, news);
    MarkCursor(st, st.curx, st.cury, true);
}

// How often the key wait looks whether another program changed the map.
constexpr int LOOK_EVERY_MS = 1000;

// The map screen's wait for a key, the only one that follows other
// programs' changes and tells what became of the journal meanwhile: menus
// and help keep the screen under them as it is.
int WaitForKey(EditorState& st) {
    const IdleWork look{[&st] {
                            FollowOtherPrograms(st);
                            FollowOtherEditors(st);
                            ShowJournalNews(st);
                            ShowMarks(st);
                        },
                        LOOK_EVERY_MS};
    st.keys->idle = &look;
    struct Unset {
        KeyInput* keys;
        ~Unset() { keys->idle = nullptr; }
    } unset{st.keys};
    return st.keys->GetKey();
}

}  // namespace

bool EditMap(EditorState& st) {
    MarkCursor(st, st.curx, st.cury, true);
    bool quit_asked = false;  // the last key was an F1 whose write-back failed
    for (;;) {
        UpdateOverview(st);
        ShowJournalNews(st);
        ShowOtherEditorsNote(st);
        int key = WaitForKey(st);
        ClearAlert(st);
        if (key != 0) {
            quit_asked = false;
            if (!MarksKey(st, key, 0)) ActOnOrdinaryKey(st, key);
            ShowMarks(st);
            continue;
        }
        int scan = st.keys->GetKey();
        MarkCursor(st, st.curx, st.cury, false);
        if (scan == SCAN_F1) {
            if (WriteBack(st, QUIT_NOTE) || quit_asked) break;
            quit_asked = true;
        } else {
            quit_asked = false;
            if (!MarksKey(st, 0, scan)) ActOnExtendedKey(st, scan);
        }
        MarkCursor(st, st.curx, st.cury, true);
        ShowMarks(st);
    }
    MarkCursor(st, st.curx, st.cury, true);
    return !st.win.changed;
}

}  // namespace vexmoor
