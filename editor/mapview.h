// The map screen: 13 x 6 cells of 6 x 4 characters, one per square of the
// screen window, and the status line on line 25.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "squarenote.h"
#include "state.h"
#include "tercolor.h"

namespace vexmoor {

// Colour and text of codes as drawn. A code past the loaded names but within
// its table (terrain 14 with 14 types loaded, plant 937 with 32 names) shows
// its slot's empty text, as blanks. Codes outside the tables show as "??"
// (terrain, structure) or "???" (item: a plant code of 940 or more, 3000 and
// more, a number below -99 that does not fit), so a damaged or foreign map
// is visibly marked. Texts are always exactly as wide as their
// field, blank-filled, so a redrawn field never keeps a piece of the old one.
int TerrainColor(int ter);
std::string_view TerrainText(const NameTables& names, int ter, char (&buf)[3]);
std::string_view StructureText(const NameTables& names, int bui, char (&buf)[3]);
int ItemColor(int code);
std::string_view ItemText(const NameTables& names, int code, char (&buf)[4]);

// Writes the window back when it holds edits (Save). On a failure the edits
// stay in the window (`changed` still set), `note` and the reason are shown
// on the status line and the result is false.
inline constexpr char KEPT_NOTE[] = "Edits kept, not saved: ";
bool WriteBack(EditorState& st, std::string_view note = KEPT_NOTE);

// The line that names the squares where a write-back's values replaced
// another program's: up to three as they fit the line, then how many more.
std::string ReplacedNote(const CoordSystems& xy, const std::vector<SquarePos>& replaced);

// Makes (x0, y0) the window origin and redraws the whole screen, after
// writing back the old window (MoveWindow). When that write-back fails the
// window does not move: the result is false, the screen and origin are kept
// (redrawn in place when (x0, y0) is the present origin) and the reason is
// shown. Squares whose other program's value the write-back replaced are
// named on line 25 (ReplacedNote). A database that cannot be opened ends the
// program abnormally (ProgramEnd).
bool ShowMap(EditorState& st, int x0, int y0);

void ShowSquare(EditorState& st, int i, int j);
// The cell of window square (i, j) drawn as holding `s`, and its inside
// (all but the borders) in reverse video: a marked block, a paste.
void ShowSquareOf(EditorState& st, int i, int j, const square& s);
void ReverseCell(EditorState& st, int i, int j);
void ShowItem(EditorState& st, int code);
void ShowSysName(EditorState& st);
void MarkCursor(EditorState& st, int i, int j, bool on);

// A message over the whole status line, until the next key (ClearAlert):
// an alert says what went wrong, a note what was done.
void ShowAlert(EditorState& st, std::string_view text);
void ShowNote(EditorState& st, std::string_view text);
void ClearAlert(EditorState& st);

// The key wait's look at the database (LookAtMap): the cells another program
// changed are drawn again, with the overview, and line 25 names the first
// square the user had edited too, whose value stays. Nothing when nobody
// else wrote.
void FollowOtherPrograms(EditorState& st);

// Puts the cursor on map square (x, y), moving the window to it first when
// it is outside: the square then stands in the window's middle, as near it
// as the map's edges allow, so the squares around it are in view.
// False when the window could not be written back and stayed.
bool ShowSquareAt(EditorState& st, int x, int y);

}  // namespace vexmoor
