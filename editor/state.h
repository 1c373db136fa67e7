// Everything the editor holds while it runs, in one place owned by main and
// passed by reference to the operations that use it.
#pragma once

#include "journal.h"
#include "keys.h"
#include "mapwindow.h"
#include "menu.h"
#include "overview.h"
#include "screen.h"
#include "tables.h"
#include "undo.h"

namespace vexmoor {

struct EditorState {
    MapWindow win;           // mapwin, origin, map size, dbname, changed
    Settings settings;       // from setup.txt and the command line
    NameTables names;        // from plants.dat and terrain.dat
    CoordSystems xy;         // coordinate systems, the active one
    int curx = 0, cury = 0;  // cursor within the 13 x 6 screen window
    Screen screen;
    KeyInput* keys = nullptr;  // the terminal, or a script in tests
    bool alert = false;        // a message covers the status line until the next key
    menu squaremenu;           // from vxmoor.mnu: the square's six fields as texts
    menu gotomenu;             // from vxmoor.mnu: X and Y to go to
    menu findmenu;             // Alt-F's text field, built when first used
    UndoLog undo;              // square changes, for Alt-U and Alt-Y
    Overview overview;         // the whole island, where the terminal has room
    Journal journal;           // the window's unsaved squares, against a stopped editor
};

}  // namespace vexmoor
