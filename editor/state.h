// Everything the editor holds while it runs, in one place owned by main and
// passed by reference to the operations that use it: the session (the map
// window, its journal, undo log and overview, session.h) and what the map
// screen and its keys need beside it.
#pragma once

#include "blockops.h"
#include "keys.h"
#include "menu.h"
#include "othereditors.h"
#include "screen.h"
#include "session.h"
#include "tables.h"

namespace vexmoor {

// What the map screen has up over the window besides the cursor: a block
// marked from a corner to the cursor, or a paste that follows the cursor
// (editor/blocks.h).
struct Marks {
    enum class Mode { none, block, paste } mode = Mode::none;
    int corner_x = 0, corner_y = 0;  // the block's first corner, in database coordinates
    PasteBuffer paste;               // a paste's squares, its top-left one on the cursor
    bool merge = false;              // it merges by mergeblk's rule, else replaces
    uint8_t fields = ALL_FIELDS;     // the fields it takes
    bool pressed = false;            // the mouse's button went down on the map, not yet up
    bool drawn = false;              // the window shows them
};

struct EditorState : Session {
    Settings settings;       // from setup.txt and the command line
    NameTables names;        // from plants.dat and terrain.dat
    CoordSystems xy;         // coordinate systems, the active one
    int curx = 0, cury = 0;  // cursor within the 13 x 6 screen window
    Screen screen;
    KeyInput* keys = nullptr;      // the terminal, or a script in tests
    bool alert = false;            // a message covers the status line until the next key
    unsigned status_messages = 0;  // messages shown on line 25 so far, so a note knows it still stands
    OtherEditors others;           // the other editors on the map, as their journals say
    menu squaremenu;               // from vxmoor.mnu: the square's six fields as texts
    menu gotomenu;                 // from vxmoor.mnu: X and Y to go to
    menu findmenu;                 // Alt-F's text field, built when first used
    menu askmenu;                  // the block keys' one text field, built for each question
    Marks marks;                   // a block or a paste over the window (blocks.h)
};

}  // namespace vexmoor
