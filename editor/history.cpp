#include "history.h"

#include <string>

#include "mapview.h"
#include "session.h"

namespace vexmoor {

namespace {

// Sets square (x, y) to `s` through the window, which moves there first.
bool PutSquare(EditorState& st, int x, int y, const square& s, Logged how) {
    if (!ShowSquareAt(st, x, y)) return false;  // the alert says why; the step stays
    SetSquare(st, st.curx, st.cury, s, how);
    return true;
}

std::string SquareNote(const EditorState& st, const char* what, const SquareEdit& e) {
    return std::string(what) + ": square (" + std::to_string(ShownX(st.xy, e.x)) + " " +
           std::to_string(ShownY(st.xy, e.y)) + ")";
}

}  // namespace

void Undo(EditorState& st) {
    UndoLog& log = st.undo;
    if (log.done == 0) {
        ShowNote(st, "Nothing to undo");
        return;
    }
    const SquareEdit e = log.steps[log.done - 1];
    if (!PutSquare(st, e.x, e.y, e.before, Logged::undone)) return;
    ShowNote(st, SquareNote(st, "Undone", e));
}

void Redo(EditorState& st) {
    UndoLog& log = st.undo;
    if (log.done == log.steps.size()) {
        ShowNote(st, "Nothing to redo");
        return;
    }
    const SquareEdit e = log.steps[log.done];
    if (!PutSquare(st, e.x, e.y, e.after, Logged::redone)) return;
    ShowNote(st, SquareNote(st, "Redone", e));
}

}  // namespace vexmoor
