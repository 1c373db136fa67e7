// The running editor's journal of the window's unsaved squares (the file is
// described in journalfile.h), so that an editor stopped by kill -9, a crash
// or a power cut loses no edit older than about a second. Each edit is
// appended as it is made; the database itself is written only by the
// window's write-backs, as before. A stopped editor's journal is recovered
// at start-up (recovery.h).
#pragma once

#include <cstdint>
#include <string>

#include "mapwindow.h"

namespace vexmoor {

// Journals are flushed to the disk at most this often, however fast the
// keys come; an edit waits no longer than this for its flush.
constexpr int JOURNAL_FLUSH_MS = 1000;

struct Journal {
    bool on = false;  // main turns it on; tests of the screens keep none
    int fd = -1;      // created at the first edit, locked while it runs
    std::string path;
    bool failed = false;    // could not be kept: said once, not tried again
    std::string error;      // why, until line 25 has shown it
    bool records = false;   // the file holds records past its header
    bool unsynced = false;  // written since the last flush
    int64_t synced_ms = 0;  // when the last flush ran (monotonic clock)
};

// The user's edit of window square (i, k), as w now holds it beside the
// square as read: one record appended, flushed when the last flush is a
// second old, else left for JournalTimer. A journal that cannot be created
// or written keeps its reason for line 25 (JournalNews).
void JournalEdit(Journal& j, const MapWindow& w, int i, int k);

// The window holds no unsaved edit (written back, or read anew): the
// journal keeps its header only.
void EmptyJournal(Journal& j);

// The key wait's timer: flushes what is due; the milliseconds until the
// next flush falls due, -1 when nothing waits for one.
int JournalTimer(Journal& j);

// Flushes what was written, now.
void SyncJournal(Journal& j);

// The window holds no unsaved edits any more (a normal end, a signal's
// save): the journal goes.
void RemoveJournal(Journal& j);

// The journal's failure that line 25 has not shown yet, once; "" for none.
std::string JournalNews(Journal& j);

}  // namespace vexmoor
