// The running editor's journal of the window's unsaved squares (the file is
// described in journalfile.h), so that an editor stopped by kill -9, a crash
// or a power cut loses no edit older than about a second. Each edit is
// appended as it is made; the database itself is written only by the
// window's write-backs, as before. A stopped editor's journal is recovered
// at start-up (recovery.h).
//
// A write or flush that fails (a full disk, say) is told on line 25 and
// tried again at the next edit and at the next flush, every second: the
// journal is then written again whole from the window's unsaved squares, so
// that once a try succeeds it holds every one of them again, and line 25
// says so.
#pragma once

#include <cstdint>
#include <string>

#include "mapwindow.h"

namespace vexmoor {

// Journals are flushed to the disk at most this often, however fast the
// keys come; an edit waits no longer than this for its flush, and a journal
// that failed is tried again this often.
constexpr int JOURNAL_FLUSH_MS = 1000;

struct Journal {
    bool on = false;  // main turns it on; tests of the screens keep none
    int fd = -1;      // created at the start or the first edit, locked while it runs
    std::string path;
    // Holds every unsaved square of the window: false from a failed write or
    // flush until a try to write it again whole succeeds.
    bool whole = true;
    std::string error;      // why it is not whole
    bool told = false;      // line 25 has shown that failure
    bool mended = false;    // whole again after a failure that was told: line 25 is yet to say so
    bool records = false;   // the file holds edits past its header and window
    bool unsynced = false;  // written since the last flush
    int64_t synced_ms = 0;  // when the last flush, or try, ran (monotonic clock)
};

// The editor is on its map: the journal is made now, holding the window's
// place, so that the other editors of the map see where this one works
// before its first edit. One that cannot be made is said, and tried again,
// at the first edit.
void StartJournal(Journal& j, const MapWindow& w);

// The user's edit of window square (i, k), as w now holds it beside the
// square as read: one record appended (or, after a failure, the whole
// journal written again), flushed when the last flush is a second old, else
// left for JournalTimer.
void AppendToJournal(Journal& j, const MapWindow& w, int i, int k);

// The window holds no unsaved edit (written back, or read anew): the
// journal keeps its header and the window's record only, which also mends an
// earlier failure.
void EmptyJournal(Journal& j, const MapWindow& w);

// The window moved: its new place is recorded for the other editors of the
// map (once the journal exists).
void JournalWindowMoved(Journal& j, const MapWindow& w);

// The key wait's timer: flushes what is due, and tries a journal that failed
// again; the milliseconds until it is due again, -1 when nothing waits.
int JournalTimer(Journal& j, const MapWindow& w);

// The last chance before the editor ends with unsaved edits: the journal is
// written whole again if it must be, and flushed now.
void KeepJournal(Journal& j, const MapWindow& w);

// The window holds no unsaved edits any more (a normal end, a signal's
// save): the journal goes.
void RemoveJournal(Journal& j);

// What line 25 has to say of the journal since it was last asked, once: a
// failure (*alert set), or that the journal holds every unsaved square
// again; "" for nothing.
std::string JournalNews(Journal& j, bool* alert);

}  // namespace vexmoor
