#include "othereditors.h"

#include <algorithm>

#include "mapview.h"
#include "overview.h"
#include "state.h"

namespace vexmoor {

namespace {

bool SameWindow(const std::optional<JournalWindow>& a, const std::optional<JournalWindow>& b) {
    // Two absent windows count as equal, one absent and one present as a change.
    if (!a || !b) return !a && !b;
    return a->x == b->x && a->y == b->y && a->columns == b->columns && a->rows == b->rows;
}

// What an editor shows the others: its user, its window, its unsaved squares.
bool SameEditor(const RunningEditor& a, const RunningEditor& b) {
    // Lengths are compared too, so a square added or dropped is a change, as is a different order.
    return a.journal == b.journal && a.user == b.user && SameWindow(a.window, b.window) &&
           std::equal(a.unsaved.begin(), a.unsaved.end(), b.unsaved.begin(), b.unsaved.end(),
                      [](const JournalSquare& p, const JournalSquare& q) {
                          return p.x == q.x && p.y == q.y && SameSquare(p.now, q.now);
                      });
}

}  // namespace

// The result points into o.running, so it is valid only until the next look replaces that list;
// *value is untouched when the result is null.
const RunningEditor* UnsavedElsewhere(const OtherEditors& o, int x, int y, square* value) {
    for (const RunningEditor& e : o.running)
        for (const JournalSquare& s : e.unsaved)
            if (s.x == x && s.y == y) {
                *value = s.now;
                return &e;
            }
    return nullptr;
}

bool LookAtOtherEditors(OtherEditors& o, const std::string& dbname, const std::string& own_journal) {
    std::vector<RunningEditor> running = RunningEditors(dbname);
    std::erase_if(running, [&](const RunningEditor& e) { return e.journal == own_journal; });
    // Must come before the move, which overwrites the old list.
    const bool same = std::equal(running.begin(), running.end(), o.running.begin(), o.running.end(), SameEditor);
    o.running = std::move(running);
    return !same;
}

void ShowOtherEditorsNote(EditorState& st) {
    OtherEditors& o = st.others;
    const bool standing = o.noted && st.alert && st.status_messages == o.noted_at;
    if (st.alert && !standing) return;  // another message has line 25
    const int x = st.win.orgx + st.curx, y = st.win.orgy + st.cury;
    square theirs;
    const RunningEditor* e = UnsavedElsewhere(o, x, y, &theirs);
    if (standing && e && o.noted_x == x && o.noted_y == y && SameSquare(o.noted_value, theirs) &&
        o.noted_user == e->user)
        return;
    o.noted = false;
    if (!e) {
        if (standing) ClearAlert(st);
        return;
    }
    ShowNote(st, UnsavedElsewhereLine(st.xy, st.names, x, y, theirs, st.win.mapwin[st.curx][st.cury], e->user));
    o.noted = true;
    o.noted_x = x;
    o.noted_y = y;
    o.noted_value = theirs;
    o.noted_user = e->user;
    // Taken after ShowNote, so the count includes the note itself.
    o.noted_at = st.status_messages;
    MarkCursor(st, st.curx, st.cury, true);
}

void FollowOtherEditors(EditorState& st) {
    // A journal that could not be made has no path of this editor's.
    if (!LookAtOtherEditors(st.others, st.win.dbname, st.journal.fd >= 0 ? st.journal.path : "")) return;
    UpdateOverview(st);
    ShowOtherEditorsNote(st);
}

}  // namespace vexmoor
