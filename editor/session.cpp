/*
 * Carries a square's edit from the window to the undo history, the journal and the overview, and
 * later to the map. The flag win.changed links the steps: SetSquare raises it, Save does nothing
 * without it, and FinishSession reads it to keep or remove the journal. RunSession turns a thrown
 * ProgramEnd into a returned one, so both ways out pass through FinishSession.
 */
#include "session.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "mapview.h"
#include "state.h"

namespace vexmoor {

bool HistoryReady(EditorState& st) {
    if (st.history.fd >= 0) return true;
    std::string error, kept;
    // A history_folder already set means the state folder failed earlier, so it is not tried
    // again.
    if (st.history_folder.empty() && OpenHistory(st.win.dbname, st.history, &error)) return true;
    if (st.history_folder.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-undo-XXXXXX";
        if (mkdtemp(folder.data())) st.history_folder = folder;
        kept = "Undo keeps this session's steps only: " + error;  // what it means first: a long name may be cut
    }
    if (!st.history_folder.empty() && OpenHistory(st.win.dbname, st.history, &error, st.history_folder)) {
        if (!kept.empty()) ShowAlert(st, kept);
        return true;
    }
    ShowAlert(st, error);
    return false;
}

void SetSquare(EditorState& st, int i, int j, const square& s, Logged how) {
    MapWindow& w = st.win;
    const square before = w.mapwin[i][j];
    const bool differs = !SameSquare(before, s);
    const int x = w.orgx + i, y = w.orgy + j;
    w.mapwin[i][j] = s;
    w.changed = true;
    std::string error;
    if (how == Logged::step && differs && HistoryReady(st) &&
        !RecordChanges(st.history, SQUARE_EDIT, ALL_FIELDS, {SquareChange{x, y, before, s}}, &error))
        ShowAlert(st, error);
    if (differs) {
        // The new value reaches the journal only through w, so mapwin must be set before this
        // call.
        AppendToJournal(st.journal, w, i, j);
        OverviewChange(st.overview, x, y, before.ter, s.ter);
    }
    ShowSquare(st, i, j);
}

bool Save(Session& s, std::vector<SquarePos>* replaced, std::string* error) {
    replaced->clear();
    if (!s.win.changed) return true;
    if (!WriteMap(s.win, s.win.orgx, s.win.orgy, replaced, error)) return false;
    EmptyJournal(s.journal, s.win);
    return true;
}

bool MoveWindow(Session& s, int x0, int y0, int columns, int rows, WindowMove* move, std::string* error) {
    *move = WindowMove{};
    // Must come before the origin changes: Save writes the squares at win.orgx, win.orgy, and
    // edits made at origin 40 would otherwise land at the new one.
    if (!Save(s, &move->replaced, error)) return false;
    s.win.orgx = x0;
    s.win.orgy = y0;
    if (!ReadMap(s.win, x0, y0, columns, rows, &move->locked))
        throw AbnormalEnd("\rCan't find '" + Cp437Line(s.win.dbname) + "'\n");
    JournalWindowMoved(s.journal, s.win);
    return true;
}

// Uses Logged::recorded so that an undo adds no step of its own, while journal, overview and
// screen still follow.
void TakeFileSquare(EditorState& st, int i, int j) {
    SetSquare(st, i, j, st.win.diskwin[i][j], Logged::recorded);
    st.win.readwin[i][j] = st.win.diskwin[i][j];  // as read: no edit to write back
}

void FinishSession(Session& s, Leave how) {
    if (s.finished) return;
    s.finished = true;
    if (!s.history_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(s.history_folder, ignored);
    }
    std::vector<SquarePos> replaced;
    std::string error;
    if (how == Leave::saving) Save(s, &replaced, &error);  // what is not saved stays in the journal
    // Decided by the flag, not by Save's result, so edits left by a failed save or by
    // keeping_edits both stay in the journal.
    if (s.win.changed) KeepJournal(s.journal, s.win);
    else RemoveJournal(s.journal);
}

ProgramEnd RunSession(Session& s, const std::function<ProgramEnd()>& work) {
    ProgramEnd end;
    try {
        end = work();
    } catch (const ProgramEnd& thrown) {
        end = thrown;
    }
    FinishSession(s, Leave::saving);
    return end;
}

}  // namespace vexmoor
