#include "conflicts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "conflictsfile.h"
#include "cp437.h"
#include "fileio.h"
#include "mapview.h"
#include "session.h"

namespace vexmoor {

namespace {

constexpr char KEYS_HINT[] = "Alt-J next, Alt-A ours, Alt-D theirs";

std::string ConflictsFileOf(const EditorState& st) { return ConflictsFileName(st.win.dbname); }

// The conflicts the file holds now, both sides still there, on squares of
// the map, in the map's order (column by column). False with the reason when
// the file is there but cannot be read; no file is no conflict.
bool ReadConflicts(const EditorState& st, std::vector<ConflictSquare>* conflicts, std::string* error) {
    conflicts->clear();
    const std::string name = ConflictsFileOf(st);
    struct stat s;
    if (stat(name.c_str(), &s) != 0) {
        // A stat that fails for another reason than a missing file is left to ReadConflictsFile
        // below to report.
        if (errno == ENOENT) return true;
    } else if (!S_ISREG(s.st_mode)) {  // a FIFO would keep the editor waiting
        *error = "Can't read '" + Cp437Line(name) + "': not a regular file";
        return false;
    }
    if (!ReadConflictsFile(name, conflicts, error)) {
        *error = Cp437Line(*error);
        return false;
    }
    const MapWindow& w = st.win;
    // The bounds must hold before index() is used: with YY = 100 a stray (2, 105) would get 305,
    // the index of (3, 5), and pass for that square's conflict.
    std::erase_if(*conflicts, [&](const ConflictSquare& c) {
        return !c.has_merged || !c.has_theirs || c.x < 0 || c.y < 0 || c.x >= w.XX || c.y >= w.YY;
    });
    auto index = [&](const ConflictSquare& c) { return int64_t(c.x) * w.YY + c.y; };
    std::stable_sort(conflicts->begin(), conflicts->end(),
                     [&](const ConflictSquare& a, const ConflictSquare& b) { return index(a) < index(b); });
    // std::unique drops equal neighbours, so it needs the sort before it; because that sort is
    // stable, the entry listed first in the file wins when a square is listed twice.
    conflicts->erase(
        std::unique(conflicts->begin(), conflicts->end(),
                    [&](const ConflictSquare& a, const ConflictSquare& b) { return index(a) == index(b); }),
        conflicts->end());
    return true;
}

std::string ConflictsRemain(size_t n) {
    return n == 1 ? "1 merge conflict remains" : std::to_string(n) + " merge conflicts remain";
}

// "Conflict 2 of 3 at (5 5): ours Fo,,*,1; theirs Sw,,*,2,3,Oak", with the
// keys where the line has room for them.
std::string ConflictNote(const EditorState& st, const ConflictSquare& c, size_t ordinal, size_t total) {
    const std::string line = "Conflict " + std::to_string(ordinal) + " of " + std::to_string(total) + " at " +
                             ShownSquare(st.xy, c.x, c.y) + ": ours " + WholeSquareName(st.names, c.merged) +
                             "; theirs " + WholeSquareName(st.names, c.theirs);
    const std::string with_keys = line + " (Alt-A, Alt-D)";
    return with_keys.size() <= size_t(SCREEN_WIDTH) ? with_keys : line;
}

}  // namespace

std::string ConflictsAtStart(const EditorState& st, bool* alert) {
    *alert = false;
    std::vector<ConflictSquare> conflicts;
    std::string error;
    if (!ReadConflicts(st, &conflicts, &error)) {
        *alert = true;
        return error;
    }
    if (conflicts.empty()) return {};
    return ConflictsRemain(conflicts.size()) + ": " + KEYS_HINT;
}

void NextConflict(EditorState& st) {
    std::vector<ConflictSquare> conflicts;
    std::string error;
    if (!ReadConflicts(st, &conflicts, &error)) {
        ShowAlert(st, error);
        return;
    }
    if (conflicts.empty()) {
        ShowNote(st, "No merge conflict remains");
        return;
    }
    const MapWindow& w = st.win;
    // The cursor's own square is passed over, so repeated keys move on. With YY = 100 and
    // conflicts at 305, 505 and 702, a cursor on (5, 5) has here = 505 and stops at k = 2, "3 of
    // 3"; from 702 the search runs off the end and wraps to 305. A lone conflict under the cursor
    // is found again by the wrap.
    const int64_t here = int64_t(w.orgx + st.curx) * w.YY + w.orgy + st.cury;
    size_t k = 0;
    while (k < conflicts.size() && int64_t(conflicts[k].x) * w.YY + conflicts[k].y <= here) k++;
    if (k == conflicts.size()) k = 0;  // wrapped round to the first
    const ConflictSquare& c = conflicts[k];
    if (!ShowSquareAt(st, c.x, c.y)) return;
    ShowNote(st, ConflictNote(st, c, k + 1, conflicts.size()));
}

void TakeConflictSide(EditorState& st, ConflictPick pick) {
    std::vector<ConflictSquare> conflicts;
    std::string error;
    if (!ReadConflicts(st, &conflicts, &error)) {
        ShowAlert(st, error);
        return;
    }
    const int x = st.win.orgx + st.curx, y = st.win.orgy + st.cury;
    const auto c =
        std::find_if(conflicts.begin(), conflicts.end(), [&](const ConflictSquare& s) { return s.x == x && s.y == y; });
    if (c == conflicts.end()) {
        ShowNote(st, "No merge conflict on " + ShownSquare(st.xy, x, y) +
                         (conflicts.empty() ? "" : ": Alt-J goes to the next"));
        return;
    }
    // Out of the file first: a square set but still listed would be offered again.
    bool removed = false;
    if (!DropConflicts(ConflictsFileOf(st), {ConflictPos{x, y}}, &removed, &error)) {
        ShowAlert(st, "Not taken: " + Cp437Line(error));
        return;
    }
    // For OURS this is the merged value from the file, so a square edited since the merge is set
    // back to it; a square that already holds the chosen value gets no edit.
    const square& value = pick == ConflictPick::ours ? c->merged : c->theirs;
    if (!SameSquare(st.win.mapwin[st.curx][st.cury], value)) SetSquare(st, st.curx, st.cury, value);
    // The list was read before the drop and has one entry for this square, hence the one less.
    // Entries ReadConflicts filtered out are not counted, so this can reach 0 while the file
    // stays; its removal is reported on the strength of `removed` alone.
    const size_t left = conflicts.size() - 1;
    std::string line = ShownSquare(st.xy, x, y) + (pick == ConflictPick::ours ? ": ours kept; " : ": theirs taken; ");
    if (left > 0) line += ConflictsRemain(left);
    else line += "no conflict left" + (removed ? ", '" + Cp437Line(BaseOf(ConflictsFileOf(st))) + "' removed" : "");
    ShowNote(st, line);
}

}  // namespace vexmoor
