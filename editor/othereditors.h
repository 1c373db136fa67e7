// The other editors running on the same map, as their journals tell it
// (journalfile.h): where each one's window stands and which squares it holds
// unsaved. The key wait's look reads them about once a second; the overview
// frames their windows, and line 25 names a square under the cursor that
// another editor holds unsaved. Nothing of theirs is written: the database
// changes only through each editor's own write-back.
#pragma once

#include <string>
#include <vector>

#include "journalfile.h"

namespace vexmoor {

struct OtherEditors {
    std::vector<RunningEditor> running;  // in the journals' name order, this editor left out
    // The note on line 25 that names another editor's unsaved square, while
    // it stands there: the square, its value and user, and the count of line
    // 25's messages when it was shown.
    bool noted = false;
    int noted_x = 0, noted_y = 0;
    square noted_value{};
    std::string noted_user;
    unsigned noted_at = 0;
};

// Another editor's unsaved square (x, y), the first in the journals' order:
// its value and that editor; null when none holds it.
const RunningEditor* UnsavedElsewhere(const OtherEditors& o, int x, int y, square* value);

// The key wait's look: the other editors' journals read again (this one's
// own, `own_journal`, left out). True when what they say has changed.
bool LookAtOtherEditors(OtherEditors& o, const std::string& dbname, const std::string& own_journal);

// After each key and each look: line 25 names the cursor square when
// another editor holds it unsaved and no other message stands there, and
// the note goes when the square is no longer so.
struct EditorState;
void ShowOtherEditorsNote(EditorState& st);

// The look and what follows from it: the overview's frames and the note.
void FollowOtherEditors(EditorState& st);

}  // namespace vexmoor
