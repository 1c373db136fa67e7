#include "history.h"

#include <string>

#include "blocks.h"
#include "mapview.h"
#include "overview.h"
#include "session.h"

namespace vexmoor {

namespace {

const char* StepName(uint8_t kind) {
    switch (BlockOpKind(kind)) {
    case BlockOpKind::fill_terrain:
    case BlockOpKind::fill_structure:
    case BlockOpKind::set_scouted:
    case BlockOpKind::clear_scouted:
    case BlockOpKind::empty_items: return "fill";
    case BlockOpKind::clear: return "cut";
    case BlockOpKind::replace_terrain:
    case BlockOpKind::replace_structure:
    case BlockOpKind::replace_item: return "replace";
    case BlockOpKind::paste:
    case BlockOpKind::merge_paste: return "paste";
    case BlockOpKind::flood: return "flood fill";
    }
    return "change";
}

// Takes the last step back (or does it again) under the undo rule: a square
// goes back only where it still holds what the step left there. A step of
// one square edit goes through the window, which moves there first; the
// squares of a block beyond the window are written on the map.
void UndoOrRedo(EditorState& st, bool redo) {
    if (!HistoryReady(st)) return;
    StepInfo s;
    std::string error;
    if (!(redo ? StepToRedo(st.history, &s, &error) : StepToUndo(st.history, &s, &error))) {
        ShowAlert(st, error);
        return;
    }
    if (s.id == 0) {
        ShowNote(st, redo ? "Nothing to redo" : "Nothing to undo");
        return;
    }
    const bool square_edit = s.kind == SQUARE_EDIT && s.changes == 1;
    if (square_edit && !ShowSquareAt(st, s.first_x, s.first_y)) return;  // the alert says why; the step stays
    UndoResult r;
    if (!(redo ? RedoStep(WindowTarget(st), st.history, &r, &error)
               : UndoStep(WindowTarget(st), st.history, &r, &error))) {
        ShowAlert(st, error);
        return;
    }
    MapWindow& w = st.win;
    int64_t others = r.others;
    int other_x = r.other_x, other_y = r.other_y;
    auto other = [&](int x, int y) {
        if (others++ > 0) return;  // the first is named
        other_x = x;
        other_y = y;
    };
    for (const SquareChange& c : r.window) {
        const int i = c.x - w.orgx, j = c.y - w.orgy;
        const square now = w.mapwin[i][j];
        switch (JudgeSquare(now, c.before, c.after, r.step.fields)) {
        case Verdict::restore: {
            const square back = WithFields(now, c.after, r.step.fields);
            SetSquare(st, i, j, back, Logged::recorded);
            // Back as read, the square is no edit: where another program has
            // changed it since, the window shows theirs, as the map holds it.
            if (SameSquare(back, w.readwin[i][j]) && !SameSquare(w.diskwin[i][j], w.readwin[i][j])) {
                TakeFileSquare(st, i, j);
                other(c.x, c.y);
            }
            break;
        }
        case Verdict::other: other(c.x, c.y); break;
        case Verdict::already: break;
        }
    }
    if (r.restored > 0) RecountOverview(st);  // squares beyond the window
    if (others > 0) {
        ShowNote(st, ShownSquare(st.xy, other_x, other_y) +
                         (others > 1 ? " and " + std::to_string(others - 1) + " more were" : " was") +
                         " changed by another program since; not " + (redo ? "redone" : "undone"));
        return;
    }
    const char* what = redo ? "Redone" : "Undone";
    if (square_edit) {
        ShowNote(st, std::string(what) + ": square " + ShownSquare(st.xy, s.first_x, s.first_y));
        return;
    }
    ShowNote(st, std::string(what) + ": " + StepName(s.kind) + ", " + std::to_string(s.changes) +
                     (s.changes == 1 ? " square" : " squares"));
}

}  // namespace

void Undo(EditorState& st) { UndoOrRedo(st, false); }

void Redo(EditorState& st) { UndoOrRedo(st, true); }

}  // namespace vexmoor
