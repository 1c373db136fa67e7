#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "fileio.h"
#include "journalfile.h"
#include "maplock.h"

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

// A new journal of its own for the window's map, its name flushed with the
// folder so that it is found after a power cut (its first records are
// flushed with the header); false with a reason.
bool CreateJournal(Journal& j, const MapWindow& w, std::string* error) {
    std::string base;
    const std::string prefix = JournalPrefix(w.dbname, &base);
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
    const std::string header = JournalHeaderBytes(base, w.XX, w.YY, getpid());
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

}  // namespace

void JournalEdit(Journal& j, const MapWindow& w, int i, int k) {
    if (!j.on || j.failed) return;
    if (j.fd < 0 && !CreateJournal(j, w, &j.error)) {
        j.failed = true;
        return;
    }
    uint8_t record[JOURNAL_RECORD_BYTES];
    EncodeJournalRecord(JournalSquare{w.orgx + i, w.orgy + k, w.mapwin[i][k], w.readwin[i][k]}, record);
    if (!WriteAll(j.fd, record, sizeof record)) {
        j.failed = true;
        j.error = Reason("Can't write", BaseOf(j.path), errno);
        return;
    }
    j.records = true;
    j.unsynced = true;
    if (MonotonicMs() - j.synced_ms >= JOURNAL_FLUSH_MS) SyncJournal(j);
}

void EmptyJournal(Journal& j) {
    if (!j.records || ftruncate(j.fd, off_t(JOURNAL_HEADER_BYTES)) != 0) return;
    j.records = false;
    j.unsynced = true;
}

int JournalTimer(Journal& j) {
    if (j.fd < 0 || !j.unsynced) return -1;
    const int64_t wait = j.synced_ms + JOURNAL_FLUSH_MS - MonotonicMs();
    if (wait > 0) return int(wait);
    SyncJournal(j);
    return -1;
}

void SyncJournal(Journal& j) {
    if (j.fd < 0 || !j.unsynced) return;
    fdatasync(j.fd);
    j.unsynced = false;
    j.synced_ms = MonotonicMs();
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

std::string JournalNews(Journal& j) {
    if (j.error.empty()) return {};
    std::string line = "Edits not journaled: " + j.error;
    j.error.clear();
    return line;
}

}  // namespace vexmoor
