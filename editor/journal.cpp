#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "fileio.h"
#include "journalfile.h"
#include "maplock.h"
#include "sidefiles.h"

namespace vexmoor {

namespace {

// The process id's name, then nine more, when stopped editors of the same
// id left their journals there.
constexpr int NAME_TRIES = 10;

int64_t MonotonicMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The window's record: where this editor works, for the other editors of
// the map.
void PutWindow(const MapWindow& w, uint8_t* out) {
    EncodeJournalWindow(JournalWindow{w.orgx, w.orgy, SCREEN_COLS_SQ, SCREEN_ROWS_SQ, JournalClockMs()}, out);
}

// The record of the user's edit of window square (i, k).
void PutEdit(const MapWindow& w, int i, int k, uint8_t* out) {
    EncodeJournalRecord(JournalSquare{w.orgx + i, w.orgy + k, w.mapwin[i][k], w.readwin[i][k], JournalClockMs()}, out);
}

// The journal back to its header and the window's record.
bool TruncateToWindow(Journal& j, const MapWindow& w) {
    uint8_t window[JOURNAL_RECORD_BYTES];
    PutWindow(w, window);
    return ftruncate(j.fd, off_t(JOURNAL_HEADER_BYTES)) == 0 && WriteAll(j.fd, window, sizeof window);
}

// A new journal of its own for the window's map, its name flushed with the
// folder so that it is found after a power cut (its first records are
// flushed with the header); false with a reason.
bool CreateJournal(Journal& j, const MapWindow& w, std::string* error) {
    const std::string prefix = JournalPrefix(w.dbname);
    struct stat db;
    // The journal holds the map's squares: no one may read it who may not
    // read the map; its owner may always recover it.
    const mode_t mode = (stat(w.dbname.c_str(), &db) == 0 ? (db.st_mode & 0666) : 0) | 0600;
    int fd = -1;
    for (int k = 0; fd < 0 && k < NAME_TRIES; k++) {
        j.path = prefix + std::to_string(getpid()) + (k ? "-" + std::to_string(k) : "");
        fd = open(j.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = Reason("Can't create", BaseOf(j.path), errno);
        return false;
    }
    std::string header =
        JournalHeaderBytes(JournalHeader{w.XX, w.YY, getpid(), ThisMachine(), ThisUser(), MapRealPath(w.dbname)});
    header.resize(JOURNAL_HEADER_BYTES + JOURNAL_RECORD_BYTES);
    PutWindow(w, reinterpret_cast<uint8_t*>(header.data() + JOURNAL_HEADER_BYTES));
    bool ok = fchmod(fd, mode) == 0 && TryLockMap(fd, MapLock::exclusive) &&
              WriteAll(fd, reinterpret_cast<const uint8_t*>(header.data()), header.size()) && FlushFolderOf(j.path);
    if (!ok) {
        *error = Reason("Can't write", BaseOf(j.path), errno);
        unlink(j.path.c_str());
        close(fd);
        return false;
    }
    j.fd = fd;
    j.synced_ms = MonotonicMs() - JOURNAL_FLUSH_MS;  // the first edit is flushed at once
    return true;
}

// A write or flush failed: the journal no longer holds every unsaved square.
void JournalFailed(Journal& j, const std::string& error) {
    if (j.whole) j.told = false;  // a new failure, to be told
    j.whole = false;
    j.mended = false;
    j.error = error;
}

void FlushJournal(Journal& j) {
    if (j.fd < 0 || !j.unsynced) return;
    j.synced_ms = MonotonicMs();
    if (fdatasync(j.fd) != 0) {
        JournalFailed(j, Reason("Can't flush", BaseOf(j.path), errno));
        return;
    }
    j.unsynced = false;
}

// After a failure: the journal's records are the window's unsaved squares,
// written again from the header on and flushed; whole again when all of that
// succeeded.
void WriteJournalAgain(Journal& j, const MapWindow& w) {
    j.synced_ms = MonotonicMs();
    std::string records;
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int k = 0; k < SCREEN_ROWS_SQ; k++) {
            if (SameSquare(w.mapwin[i][k], w.readwin[i][k])) continue;
            uint8_t record[JOURNAL_RECORD_BYTES];
            PutEdit(w, i, k, record);
            records.append(reinterpret_cast<const char*>(record), sizeof record);
        }
    if (j.fd < 0 && records.empty()) {  // nothing unsaved: nothing to keep
        j.whole = true;
        return;
    }
    std::string error;
    if (j.fd < 0 && !CreateJournal(j, w, &error)) {
        JournalFailed(j, error);
        return;
    }
    const bool ok =
        TruncateToWindow(j, w) && WriteAll(j.fd, reinterpret_cast<const uint8_t*>(records.data()), records.size());
    if (!ok) {
        JournalFailed(j, Reason("Can't write", BaseOf(j.path), errno));
        return;
    }
    j.records = !records.empty();
    j.unsynced = true;
    FlushJournal(j);
    if (j.unsynced) return;  // the flush failed
    j.whole = true;
    j.mended = j.told;
}

}  // namespace

void StartJournal(Journal& j, const MapWindow& w) {
    if (!j.on || j.fd >= 0) return;
    std::string error;
    CreateJournal(j, w, &error);
}

void AppendToJournal(Journal& j, const MapWindow& w, int i, int k) {
    if (!j.on) return;
    if (!j.whole) {
        WriteJournalAgain(j, w);
        return;
    }
    std::string error;
    if (j.fd < 0 && !CreateJournal(j, w, &error)) {
        JournalFailed(j, error);
        return;
    }
    uint8_t record[JOURNAL_RECORD_BYTES];
    PutEdit(w, i, k, record);
    j.records = true;
    j.unsynced = true;
    if (!WriteAll(j.fd, record, sizeof record)) {
        JournalFailed(j, Reason("Can't write", BaseOf(j.path), errno));
        return;
    }
    if (MonotonicMs() - j.synced_ms >= JOURNAL_FLUSH_MS) FlushJournal(j);
}

void EmptyJournal(Journal& j, const MapWindow& w) {
    if (j.fd >= 0 && (j.records || !j.whole)) {
        if (!TruncateToWindow(j, w)) {
            JournalFailed(j, Reason("Can't write", BaseOf(j.path), errno));
            return;
        }
        j.records = false;
        j.unsynced = true;
    }
    // Nothing is unsaved now: an earlier failure put nothing at risk any more.
    j.whole = true;
    j.told = j.mended = false;
}

void JournalWindowMoved(Journal& j, const MapWindow& w) {
    // The window moves only once its edits are saved: the journal holds no
    // edit, and its one window record is rewritten.
    if (j.fd < 0 || !j.whole || j.records) return;
    if (TruncateToWindow(j, w)) j.unsynced = true;
    else JournalFailed(j, Reason("Can't write", BaseOf(j.path), errno));
}

int JournalTimer(Journal& j, const MapWindow& w) {
    if (j.whole && (j.fd < 0 || !j.unsynced)) return -1;
    const int64_t wait = j.synced_ms + JOURNAL_FLUSH_MS - MonotonicMs();
    if (wait > 0) return int(wait);
    if (j.whole) FlushJournal(j);
    else WriteJournalAgain(j, w);
    return j.whole ? -1 : JOURNAL_FLUSH_MS;
}

void KeepJournal(Journal& j, const MapWindow& w) {
    if (!j.whole) WriteJournalAgain(j, w);
    else FlushJournal(j);
}

void RemoveJournal(Journal& j) {
    if (j.fd < 0) return;
    // Removed while still locked, so no other editor takes it for a stopped one's.
    unlink(j.path.c_str());
    FlushFolderOf(j.path);
    close(j.fd);
    j.fd = -1;
    j.records = j.unsynced = false;
}

std::string JournalNews(Journal& j, bool* alert) {
    *alert = false;
    if (!j.whole && !j.told) {
        j.told = true;
        *alert = true;
        return "Edits not journaled: " + j.error;
    }
    if (!j.mended) return {};
    j.mended = false;
    return "Edits journaled again: the journal holds every unsaved square";
}

}  // namespace vexmoor
