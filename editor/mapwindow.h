// The editor's window of squares, read from the database and written back:
// the print window, whose 13 x 6 corner is the screen window the user edits.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "filestamp.h"
#include "square.h"
#include "squarenote.h"
#include "window.h"

namespace vexmoor {

// The database as the window last saw it, so that a stat notices another
// program's change. `sure` is false when a change right after it could keep
// these times (the file system's clock ticks coarsely), or when the window
// was read without the lock: then the next look reads the window again.
struct MapStamp {
    FileStamp file;
    bool sure = false;
};

// A square of the map by its database coordinates.
struct SquarePos {
    int x, y;
};

// mapwin[i][j] holds square (orgx + i, orgy + j).
struct MapWindow {
    square mapwin[WIN_COLS][WIN_ROWS] = {};
    int orgx = 0, orgy = 0;
    int YY = 0, XX = 0;  // as read by the last window read
    std::string dbname = "vxmap.dat";
    bool changed = false;
    // The screen window as the last read or write-back left it: the squares
    // that differ from it are the user's edits.
    square readwin[SCREEN_COLS_SQ][SCREEN_ROWS_SQ] = {};
    // The file's squares of the screen window as the last read, write-back
    // or look saw them: a look tells another program's new change from one
    // it already took in.
    square diskwin[SCREEN_COLS_SQ][SCREEN_ROWS_SQ] = {};
    // The screen window's squares whose value on the file this editor wrote.
    std::vector<SavedSquare> saved;
    MapStamp stamp;
};

// What a look at the file found in the screen window.
struct WindowChanges {
    bool looked = false;        // the window was read again, under the shared lock
    bool file_changed = false;  // the file's stat moved since the window last saw it
    // Cells that now show another program's value.
    bool cells[SCREEN_COLS_SQ][SCREEN_ROWS_SQ] = {};
    int count = 0;
    // Squares the user edited and another program changed too: the user's
    // value stays (the write-back will write it), the first is named.
    int kept = 0;
    int kept_i = -1, kept_j = -1;
    // Squares this editor had saved that another program has written since
    // (w.saved): the first is named, with the value saved.
    int lost = 0;
    int lost_i = -1, lost_j = -1;
    square lost_value{};
};

// Reads the header into w.YY/w.XX, then `rows` squares of each of `columns`
// columns from (x0, y0) into w.mapwin, and keeps the screen window's corner
// as read in w.readwin; of w.saved it keeps the squares of that corner that
// still hold the value saved. Records past the end of the file leave their cells
// as they were. False when the file cannot be opened. It reads under a shared
// lock, or after about two seconds without one (then *locked, when given, is
// false, and the stamp is not sure, so the next look reads the window
// again): the write-back compares with what was read, so a read beside
// another program's write loses nothing.
bool ReadMap(MapWindow& w, int x0, int y0, int columns, int rows, bool* locked = nullptr);

// Writes the user's edits of the 13 x 6 screen window at (x0, y0) back into
// the database: under an exclusive lock it reads the window again and
// writes only the squares that differ from w.readwin, so squares another
// program changed meanwhile keep its change unless the user edited them too
// (*replaced, when given, names those squares). The squares are flushed to
// the disk; the window then holds what the file holds, and w.saved the
// squares written. Clears `changed` only
// when all of that succeeded; otherwise leaves it set and returns a one-line
// reason, so the caller can keep and show the edits (the lock is waited for
// about two seconds).
bool WriteMap(MapWindow& w, int x0, int y0, std::vector<SquarePos>* replaced, std::string* error);

// The look of the key wait, about once a second: when the file's stat
// differs from w.stamp (or the stamp is not sure), the screen window is read
// again under the shared lock, never waiting for it (a busy writer is seen
// at a later look). Squares the user has not edited take the file's value
// (a saved one that took another program's is no longer in w.saved); an
// edited one keeps the user's, as the write-back will write it. Nothing
// is written; a file that cannot be read or has changed shape is left to the
// next window read or write-back, which say so.
WindowChanges LookAtMap(MapWindow& w);

}  // namespace vexmoor
