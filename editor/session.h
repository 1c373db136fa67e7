// The editor session: the window of squares, the journal of its unsaved
// edits, the map's undo history and the overview of the whole island,
// changed only by the operations below. A change of a square is set in one place
// (SetSquare), and the window is written back in one (Save), whether a
// scroll, a map printout, F1 or a signal asks for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "journal.h"
#include "mapwindow.h"
#include "overview.h"
#include "undohistory.h"

namespace vexmoor {

struct Session {
    MapWindow win;               // mapwin, origin, map size, dbname, changed
    Journal journal;             // the window's unsaved squares, against a stopped editor
    History history;             // the map's steps, for Alt-U and Alt-Y (OpenedHistory)
    std::string history_folder;  // a folder of the session's own, when the state folder cannot be had
    Overview overview;           // the whole island, where the terminal has room
    bool finished = false;       // FinishSession has run: later ways out find it done
};

// How a change of a square enters the undo history: as a step of its own,
// or as part of a step the history holds already (a block operation, an
// undo, a redo).
enum class Logged { step, recorded };

// Sets window square (i, j) to `s`: the window is marked changed (also when
// `s` is the square it holds, as a square menu left as it was does), and a
// square that differs is logged for undo, appended to the journal and
// counted in the overview; then the cell is drawn again. A history that
// cannot be written is said on line 25.
struct EditorState;
void SetSquare(EditorState& st, int i, int j, const square& s, Logged how = Logged::step);

// The session's undo history, opened at the first need: in the user's state
// folder, else in a folder of the session's own (removed at its end), so
// that undo works until the editor ends; line 25 says why, once. False, said
// on line 25, when neither can be had.
bool HistoryReady(EditorState& st);

// The window takes the value the file held when last looked at for square
// (i, j), as an unedited square: what an undo leaves where the user's
// unsaved value went and another program's stands on the map.
void TakeFileSquare(EditorState& st, int i, int j);

// Writes the screen window's edits back when it holds any (WriteMap); once
// they are on the map the journal is emptied. False with the reason when
// they could not be written: they stay in the window and the journal.
// *replaced gets the squares where the user's value replaced one another
// program had written since the window was read.
bool Save(Session& s, std::vector<SquarePos>* replaced, std::string* error);

// What a window move found besides its failure.
struct WindowMove {
    std::vector<SquarePos> replaced;  // by the save before it, as Save says
    bool locked = true;               // false: read without the lock, beside a busy writer
};

// Saves, then reads `columns` x `rows` squares from (x0, y0), which becomes
// the origin: the screen window, or the print window of a map printout.
// False with the reason when the save failed: the window stays, with its
// edits. A database that can no longer be opened ends the program
// abnormally (ProgramEnd).
bool MoveWindow(Session& s, int x0, int y0, int columns, int rows, WindowMove* move, std::string* error);

// How the editor leaves its map: saving the window's edits, or keeping them
// unsaved (the user's second F1 after a failed write-back).
enum class Leave { saving, keeping_edits };

// The end of the session, on every way out (the first call counts): the
// window is saved unless the edits are kept; then the journal goes when the
// window holds no unsaved edit, else it is flushed and stays for the next
// start to recover.
void FinishSession(Session& s, Leave how);

// Runs `work`, the editor from its start-up on, to its end: the end it
// returns, or one thrown from deep in a key or a printout (ProgramEnd); the
// session is finished, saving, before the end goes back to main.
ProgramEnd RunSession(Session& s, const std::function<ProgramEnd()>& work);

}  // namespace vexmoor
