// The editor's two windows onto the map, in squares: the screen window it
// shows and edits, the corner of the print window that a map printout shows.
// The editor holds them (editor/mapwindow.h); the printouts take a copy.
#pragma once

namespace vexmoor {

constexpr int WIN_COLS = 24;  // the print window
constexpr int WIN_ROWS = 30;
constexpr int SCREEN_COLS_SQ = 13;  // the screen window, its corner
constexpr int SCREEN_ROWS_SQ = 6;

}  // namespace vexmoor
