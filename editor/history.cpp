#include "history.h"

#include <string>

#include "mapview.h"

namespace vexmoor {

namespace {

// Sets square (x, y) to `s` through the window, which moves there first.
bool PutSquare(EditorState& st, int x, int y, const square& s) {
    if (!ShowSquareAt(st, x, y)) return false;  // the alert says why; the step stays
    square& here = st.win.mapwin[st.curx][st.cury];
    OverviewChange(st.overview, x, y, here.ter, s.ter);
    here = s;
    st.win.changed = true;
    ShowSquare(st, st.curx, st.cury);
    return true;
}

std::string SquareNote(const EditorState& st, const char* what, const SquareEdit& e) {
    return std::string(what) + ": square (" + std::to_string(ShownX(st.xy, e.x)) + " " +
           std::to_string(ShownY(st.xy, e.y)) + ")";
}

}  // namespace

void SquareChanged(EditorState& st, int i, int j, const square& before) {
    const square& after = st.win.mapwin[i][j];
    if (SameSquare(before, after)) return;
    const int x = st.win.orgx + i, y = st.win.orgy + j;
    RecordStep(st.undo, SquareEdit{x, y, before, after});
    OverviewChange(st.overview, x, y, before.ter, after.ter);
}

void Undo(EditorState& st) {
    UndoLog& log = st.undo;
    if (log.done == 0) {
        ShowNote(st, "Nothing to undo");
        return;
    }
    const SquareEdit e = log.steps[log.done - 1];
    if (!PutSquare(st, e.x, e.y, e.before)) return;
    log.done--;
    ShowNote(st, SquareNote(st, "Undone", e));
}

void Redo(EditorState& st) {
    UndoLog& log = st.undo;
    if (log.done == log.steps.size()) {
        ShowNote(st, "Nothing to redo");
        return;
    }
    const SquareEdit e = log.steps[log.done];
    if (!PutSquare(st, e.x, e.y, e.after)) return;
    log.done++;
    ShowNote(st, SquareNote(st, "Redone", e));
}

}  // namespace vexmoor
