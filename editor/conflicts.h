// A merge's conflicts resolved where the map is: the conflicts file of the
// map (conflictsfile.h), read afresh at each key, its squares stepped to as
// find steps to its matches, each taken from OURS (the merged value the map
// holds) or THEIRS with one key, which also takes it out of the file; the
// file goes once no conflict is left in it.
#pragma once

#include <string>

#include "state.h"

namespace vexmoor {

// The start's line for line 25: "3 merge conflicts remain: Alt-J next, Alt-A
// ours, Alt-D theirs"; "" when the map has none. *alert is set when the
// file cannot be read, and the line says why.
std::string ConflictsAtStart(const EditorState& st, bool* alert);

// Alt-J: the cursor to the next conflicting square after it, column by
// column, wrapping at the end of the map; line 25 says which of how many
// and both values.
void NextConflict(EditorState& st);

// Alt-A and Alt-D: the cursor square's conflict resolved. OURS keeps the
// merged value, THEIRS sets THEIRS' (SetSquare: written back as any edit);
// the square leaves the conflicts file, and line 25 says how many remain.
enum class ConflictPick { ours, theirs };
void TakeConflictSide(EditorState& st, ConflictPick pick);

}  // namespace vexmoor
