// The editor's window of squares, read from the database and written back:
// the print window, whose 13 x 6 corner is the screen window the user edits.
#pragma once

#include <string>

#include "square.h"
#include "window.h"

namespace vexmoor {

// mapwin[i][j] holds square (orgx + i, orgy + j).
struct MapWindow {
    square mapwin[WIN_COLS][WIN_ROWS] = {};
    int orgx = 0, orgy = 0;
    int YY = 0, XX = 0;              // as read by the last window read
    std::string dbname = "vxmap.dat";
    bool changed = false;
    // The screen window as the last read or write-back left it: the squares
    // that differ from it are the user's edits.
    square readwin[SCREEN_COLS_SQ][SCREEN_ROWS_SQ] = {};
    // Set by a write-back that wrote an edit over a square another program
    // had also changed: how many squares of the window that program changed.
    int others = 0;
    // Counts the window reads and the successful write-backs: after either
    // the window holds no edit the file lacks.
    unsigned generation = 0;
};

// Reads the header into w.YY/w.XX, then `rows` squares of each of `columns`
// columns from (x0, y0) into w.mapwin, and keeps the screen window's corner
// as read in w.readwin. Records past the end of the file leave their cells
// as they were. False when the file cannot be opened. It reads under a shared
// lock, or after about two seconds without one: the write-back compares with
// what was read, so a read beside another program's write loses nothing.
bool ReadMap(MapWindow& w, int x0, int y0, int columns, int rows);

// Writes the user's edits of the 13 x 6 screen window at (x0, y0) back into
// the database: under an exclusive lock it reads the window again and
// writes only the squares that differ from w.readwin, so squares another
// program changed meanwhile keep its change unless the user edited them too
// (then w.others says how many of the window it had changed). The squares
// are flushed to the disk; the window then holds what the file holds.
// Clears `changed` only when all of that succeeded; otherwise leaves it set
// and returns a one-line reason, so the caller can keep and show the edits
// (the lock is waited for about two seconds).
bool WriteMap(MapWindow& w, int x0, int y0, std::string* error);

}  // namespace vexmoor
