// The lines that tell a user what became of a square beside other programs
// and other editors: the editor's line 25 says them, and the browser map's
// panel says the same events in the same words.
//
// A value is named beside the one it meets: by its terrain's abbreviation
// when the terrains differ ("Me", "Wa"), else by the whole square in the
// square menu's texts, terrain, structure, scouted mark and the three items
// joined by commas with the empty fields at the end left out ("Fo,,*,1"
// beside "Fo,,,1"). A code without a name, or an item whose text would be
// read as another code, is "#n", as the map as text writes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "square.h"
#include "tables.h"

namespace vexmoor {

// A square that a program wrote (the editor's write-back, a page's save),
// and the value it wrote: as long as the file holds that value it is that
// program's, and a look that finds another one there says so.
struct SavedSquare {
    int x, y;
    square value;
};

// Square (x, y) was written with `value`: the last value written counts.
void NoteSaved(std::vector<SavedSquare>& saved, int x, int y, const square& value);

// Square (x, y) of the database as the user reads it: "(12 7)" in the active
// system.
std::string ShownSquare(const CoordSystems& xy, int x, int y);

// `s` as a line names it beside `other` (see above).
std::string SquareValueName(const NameTables& names, const square& s, const square& other);

// The whole square in that compact form ("Fo,,*,1"), where every field
// counts (a merge's two sides).
std::string WholeSquareName(const NameTables& names, const square& s);

// "(1 3): your saved Me was replaced by another program's Wa": the editor
// had written `mine` there, another program has since written `theirs`.
std::string SavedReplacedLine(const CoordSystems& xy, const NameTables& names, int x, int y, const square& mine,
                              const square& theirs);

// "(1 3) was also changed by another program to Wa; your Me stays": an
// unsaved edit of the editor beside another program's change.
std::string AlsoChangedLine(const CoordSystems& xy, const NameTables& names, int x, int y, const square& theirs,
                            const square& mine);

// "(3 5): unsaved Wa in another editor (user NAME)": another editor holds
// `theirs` there, not yet saved, where this one has `mine`. The user's name
// comes from that editor's journal and is made one safe line.
std::string UnsavedElsewhereLine(const CoordSystems& xy, const NameTables& names, int x, int y, const square& theirs,
                                 const square& mine, std::string_view user);

}  // namespace vexmoor
