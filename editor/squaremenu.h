// Changing the cursor square: quick terrain keys and the square menu, in
// which the square's six fields are texts; and going to a position typed
// in the goto menu.
#pragma once

#include <string>

#include "menu.h"
#include "settings.h"
#include "square.h"
#include "state.h"
#include "tables.h"

namespace vexmoor {

// Loads the square menu, then the goto menu, from vxmoor.mnu. False after
// the message when the file is missing, faulty, or its menus do not have the
// items the editor needs; the menu engine's abnormal faults end the editor
// abnormally (ProgramEnd) with their message.
bool LoadMenus(EditorState& st);

// The terrain type whose quick key `key` is (the last of them; a lower-case
// key letter answers to its capital too), -1 for none.
int TerrainOfKey(int key, const NameTables& names);

// Sets the terrain of `s` from a typed key; true when it changed the square.
// A terrain once set is changed only back to type 0, by type 0's key.
bool QuickKey(int key, square& s, const NameTables& names);

// The six texts of the square menu for `s`, with the box placed on the
// fields of cursor cell (curx, cury); and the square the texts give back.
void SquareToMenu(const square& s, const NameTables& names, int curx, int cury, menu& m);
void MenuToSquare(const menu& m, const NameTables& names, square& s);

// What a square-menu edit lost: the first text that matched no name and is
// no number form (so its field came back empty or as a bare mark), as one
// line for the status line; empty when every text was taken.
std::string LostText(const menu& m, const NameTables& names, const square& s);

// The window origin for shown coordinates (X, Y): the square asked for
// comes top left, unless that would put the window past the map.
struct Origin {
    int x, y;
};
Origin GotoOrigin(int X, int Y, const CoordSystems& xy, int XX, int YY);

// Enter: edits the cursor square through the square menu and redraws it.
void EditSquare(EditorState& st);
// Alt-G: moves the window to the position typed in the goto menu.
void GoTo(EditorState& st);

}  // namespace vexmoor
