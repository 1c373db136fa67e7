// Database files as a whole (creation) and the editor's window of squares.
#pragma once

#include <string>

#include "square.h"

constexpr int WIN_COLS = 24;     // the print window
constexpr int WIN_ROWS = 30;
constexpr int SCREEN_COLS_SQ = 13;  // the screen window, its corner
constexpr int SCREEN_ROWS_SQ = 6;

// The editor's square window: mapwin[i][j] holds square (orgx + i, orgy + j).
struct MapWindow {
    square mapwin[WIN_COLS][WIN_ROWS] = {};
    int orgx = 0, orgy = 0;
    int YY = 0, XX = 0;              // as read by the last window read
    std::string dbname = "vxmap.dat";
    bool changed = false;
};

// Creates (truncating) a database of height x width zero squares. On a
// failure the partial file is removed and the reason is put in *error.
// `exclusive` fails instead when the name exists, so nothing is ever
// overwritten, whatever appears between a check and the creation.
bool CreateMap(const std::string& name, int height, int width, std::string* error,
               bool exclusive = false);

// Reads the header into w.YY/w.XX, then `rows` squares of each of `columns`
// columns from (x0, y0) into w.mapwin. Records past the end of the file leave
// their cells as they were. False when the file cannot be opened.
bool ReadMap(MapWindow& w, int x0, int y0, int columns, int rows);

// Writes the 13 x 6 screen window at (x0, y0) back into the database.
// Clears `changed` only when every byte was written; otherwise leaves it set
// and returns a one-line reason, so the caller can keep and show the edits.
bool WriteMap(MapWindow& w, int x0, int y0, std::string* error);
