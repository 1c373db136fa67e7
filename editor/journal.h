// The editor's own journal of the window's unsaved squares (the file is
// described in journalfile.h), so that an editor stopped by kill -9, a crash
// or a power cut loses no edit older than about a second; and the recovery
// of a stopped editor's journal at start-up. The database itself is written
// only by the window's write-backs, as before.
#pragma once

#include <cstdint>
#include <string>

#include "mapwindow.h"
#include "tables.h"

namespace vexmoor {

// Journals are flushed to the disk at most this often, however fast the
// keys come; an edit waits no longer than this for its flush.
constexpr int JOURNAL_FLUSH_MS = 1000;

struct Journal {
    bool on = false;  // main turns it on; tests of the screens keep none
    int fd = -1;      // created at the first edit, locked while it runs
    std::string path;
    bool failed = false;      // could not be created: said once, not tried again
    unsigned generation = 0;  // the window's generation `logged` belongs to
    // The screen window's squares as the journal has them: the window as
    // read, with every edit recorded since.
    square logged[SCREEN_COLS_SQ][SCREEN_ROWS_SQ] = {};
    // The window's squares as read when `logged` was last brought up to date:
    // a cell whose read value moved since took in another program's square
    // (the editor follows the file while it waits), which is no edit.
    square read[SCREEN_COLS_SQ][SCREEN_ROWS_SQ] = {};
    bool records = false;   // the file holds edits past its header and window
    bool unsynced = false;  // written since the last flush
    int64_t synced_ms = 0;  // when the last flush ran (monotonic clock)
};

// After each key: when the window was written back or read since the last
// call, the journal is emptied (what it held is on the map, or no longer in
// the window); then every square that differs from `logged` is appended and
// flushed when the last flush is a second old, else left for JournalTimer.
// False with a one-line reason, once, when the journal cannot be kept.
bool LogEdits(Journal& j, const MapWindow& w, std::string* error);

// The key wait's timer: flushes what is due; the milliseconds until the
// next flush falls due, -1 when nothing waits for one.
int JournalTimer(Journal& j);

// Flushes what was written, now.
void SyncJournal(Journal& j);

// The window holds no unsaved edits any more (a normal end, a signal's
// save): the journal goes.
void RemoveJournal(Journal& j);

// At start-up, after the first window has been read: the squares of the
// journals of stopped editors of this map are written into it wherever the
// map still holds the square they were edited from (of two journals' edits
// of one square, the one written last; the other journal is named); a
// square another program has changed since keeps that program's change and
// is named. Each journal applied is removed; one written on another machine
// or for another copy of the map is named and left alone. The line for the status line ("" when there
// was nothing), and `alert` set when it reports a problem.
std::string RecoverJournals(const std::string& dbname, const CoordSystems& xy, bool* alert);

}  // namespace vexmoor
