#include "session.h"

#include "mapview.h"
#include "state.h"

namespace vexmoor {

void SetSquare(EditorState& st, int i, int j, const square& s, Logged how) {
    MapWindow& w = st.win;
    const square before = w.mapwin[i][j];
    const bool differs = !SameSquare(before, s);
    const int x = w.orgx + i, y = w.orgy + j;
    w.mapwin[i][j] = s;
    w.changed = true;
    switch (how) {
    case Logged::step:
        if (differs) RecordStep(st.undo, SquareEdit{x, y, before, s});
        break;
    case Logged::undone: st.undo.done--; break;
    case Logged::redone: st.undo.done++; break;
    }
    if (differs) {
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
    if (!Save(s, &move->replaced, error)) return false;
    s.win.orgx = x0;
    s.win.orgy = y0;
    if (!ReadMap(s.win, x0, y0, columns, rows, &move->locked))
        throw AbnormalEnd("\rCan't find '" + Cp437Line(s.win.dbname) + "'\n");
    JournalWindowMoved(s.journal, s.win);
    return true;
}

void FinishSession(Session& s, Leave how) {
    if (s.finished) return;
    s.finished = true;
    std::vector<SquarePos> replaced;
    std::string error;
    if (how == Leave::saving) Save(s, &replaced, &error);  // what is not saved stays in the journal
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
