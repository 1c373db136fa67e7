#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "fileio.h"
#include "journalfile.h"
#include "mapaccess.h"
#include "maplock.h"

namespace vexmoor {

namespace {

constexpr int STATUS_WIDTH = 80;
// The process id's name, then nine more, when stopped editors of the same
// id left their journals there.
constexpr int NAME_TRIES = 10;

int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string FileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name read from a file anyone who can write the folder may have put
// there: no control codes of it reach the screen.
std::string Printable(std::string text) {
    for (char& c : text)
        if (uint8_t(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

// A new journal of its own for the window's map, its name flushed with the
// folder so that it is found after a power cut (its first records are
// flushed with the header); false with a reason.
bool Create(Journal& j, const MapWindow& w, std::string* error) {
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
        *error = Reason("Can't create", FileName(j.path), errno);
        return false;
    }
    const std::string header = JournalHeaderBytes(base, w.XX, w.YY, getpid());
    bool ok = fchmod(fd, mode) == 0 && TryLockMap(fd, MapLock::exclusive) &&
              WriteAll(fd, reinterpret_cast<const uint8_t*>(header.data()), header.size()) && FlushFolderOf(j.path);
    if (!ok) {
        *error = Reason("Can't write", FileName(j.path), errno);
        unlink(j.path.c_str());
        close(fd);
        return false;
    }
    j.fd = fd;
    j.synced_ms = NowMs() - JOURNAL_FLUSH_MS;  // the first edit is flushed at once
    return true;
}

// "(12 7), (12 8), ..." in the shown coordinates, as many as fit in `room`.
std::string Positions(const std::vector<JournalSquare>& squares, const CoordSystems& xy, size_t room) {
    std::string text;
    for (size_t k = 0; k < squares.size(); k++) {
        std::string one =
            "(" + std::to_string(ShownX(xy, squares[k].x)) + " " + std::to_string(ShownY(xy, squares[k].y)) + ")";
        std::string sep = k ? ", " : "";
        const bool last = k + 1 == squares.size();
        if (text.size() + sep.size() + one.size() + (last ? 0 : 5) > room) return text + sep + "...";
        text += sep + one;
    }
    return text;
}

struct Recovery {
    std::vector<JournalSquare> written, kept;  // kept: another program's change
    bool torn = false;
    std::vector<std::string> problems;
};

// Writes the journal's squares that the map still holds as they were read;
// false with a reason when the map could not be changed.
bool Apply(const std::string& dbname, const JournalContents& c, Recovery& r, std::string* error) {
    const std::vector<JournalSquare> edits = NetEdits(c.records);
    if (edits.empty()) return true;
    OpenedMap m;
    if (!OpenMapFor(MapUse::editor_write, dbname, m)) {
        *error = "kept for the next start: " + (m.problem.empty() ? Reason("Can't write", dbname, m.err) : m.problem);
        return false;
    }
    if (m.h.XX != c.XX || m.h.YY != c.YY) {
        *error = "is another map's journal (" + std::to_string(c.XX) + " x " + std::to_string(c.YY) + " squares)";
        return false;
    }
    std::vector<JournalSquare> written, kept;
    for (const JournalSquare& e : edits) {
        const off_t at = off_t(SquareOffset(e.x, e.y, c.YY));
        uint8_t disk[SQUARE_BYTES];
        if (ReadAt(m.fd, disk, SQUARE_BYTES, at) != SQUARE_BYTES) {
            *error = "kept for the next start: " + Reason("Can't read", dbname, errno);
            return false;
        }
        const square now = DecodeSquare(disk);
        if (SameSquare(now, e.now)) continue;  // saved before the editor stopped
        if (!SameSquare(now, e.read)) {
            kept.push_back(e);
            continue;
        }
        uint8_t mine[SQUARE_BYTES];
        EncodeSquare(e.now, mine);
        if (!WriteAt(m.fd, mine, SQUARE_BYTES, at)) {
            *error = "kept for the next start: " + Reason("Can't write", dbname, errno);
            return false;
        }
        written.push_back(e);
    }
    if (!FlushFile(m.fd) || !m.Close()) {
        *error = "kept for the next start: " + Reason("Can't write", dbname, errno);
        return false;
    }
    r.written.insert(r.written.end(), written.begin(), written.end());
    r.kept.insert(r.kept.end(), kept.begin(), kept.end());
    return true;
}

// One stopped editor's journal: applied and removed, refused, or left to
// its running editor.
void RecoverOne(const std::string& dbname, const std::string& base, const std::string& path, Recovery& r) {
    const std::string shown = "Not applied: '" + FileName(path) + "' ";
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        if (fd >= 0) close(fd);
        if (fd >= 0 || err == ELOOP || err == EISDIR || err == ENXIO)
            r.problems.push_back(shown + "is not a regular file");
        else if (err != ENOENT) r.problems.push_back(shown + "can't be opened: " + std::strerror(err));
        return;
    }
    if (!TryLockMap(fd, MapLock::exclusive)) {  // its editor runs, or another recovers it
        close(fd);
        return;
    }
    JournalContents c;
    std::string why, error;
    if (!ReadJournal(fd, &c, &why)) {
        // Cut short in its header: the editor had written no square yet.
        if (st.st_size <= off_t(JOURNAL_HEADER_BYTES)) unlink(path.c_str());
        else r.problems.push_back(shown + why);
    } else if (c.base != base) {
        r.problems.push_back(shown + "is another map's journal ('" + Printable(c.base) + "')");
    } else if (!Apply(dbname, c, r, &error)) {
        r.problems.push_back(shown + error);
    } else {
        r.torn = r.torn || c.torn > 0;
        unlink(path.c_str());
        FlushFolderOf(path);
    }
    close(fd);
}

}  // namespace

bool LogEdits(Journal& j, const MapWindow& w, std::string* error) {
    if (!j.on) return true;
    if (j.generation != w.generation) {
        // The window was written back (its journal's squares are on the map)
        // or read anew (they left it): the journal starts again.
        if (j.records && ftruncate(j.fd, off_t(JOURNAL_HEADER_BYTES)) == 0) {
            j.records = false;
            j.unsynced = true;
        }
        for (int i = 0; i < SCREEN_COLS_SQ; i++)
            for (int k = 0; k < SCREEN_ROWS_SQ; k++) j.logged[i][k] = j.read[i][k] = w.readwin[i][k];
        j.generation = w.generation;
    }
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int k = 0; k < SCREEN_ROWS_SQ; k++)
            if (!SameSquare(w.readwin[i][k], j.read[i][k])) {
                j.read[i][k] = w.readwin[i][k];
                if (SameSquare(w.mapwin[i][k], w.readwin[i][k])) j.logged[i][k] = w.mapwin[i][k];
            }
    uint8_t buf[SCREEN_COLS_SQ * SCREEN_ROWS_SQ * JOURNAL_RECORD_BYTES];
    size_t len = 0;
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int k = 0; k < SCREEN_ROWS_SQ; k++)
            if (!SameSquare(w.mapwin[i][k], j.logged[i][k])) {
                EncodeJournalRecord(JournalSquare{w.orgx + i, w.orgy + k, w.mapwin[i][k], w.readwin[i][k]}, buf + len);
                len += JOURNAL_RECORD_BYTES;
            }
    if (len == 0 || j.failed) return true;
    std::string why;
    if (j.fd < 0 && !Create(j, w, &why)) {
        j.failed = true;
        *error = "Edits not journaled: " + why;
        return false;
    }
    if (!WriteAll(j.fd, buf, len)) {
        j.failed = true;
        *error = "Edits not journaled: " + Reason("Can't write", FileName(j.path), errno);
        return false;
    }
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int k = 0; k < SCREEN_ROWS_SQ; k++) j.logged[i][k] = w.mapwin[i][k];
    j.records = true;
    j.unsynced = true;
    if (NowMs() - j.synced_ms >= JOURNAL_FLUSH_MS) SyncJournal(j);
    return true;
}

int JournalTimer(Journal& j) {
    if (j.fd < 0 || !j.unsynced) return -1;
    const int64_t wait = j.synced_ms + JOURNAL_FLUSH_MS - NowMs();
    if (wait > 0) return int(wait);
    SyncJournal(j);
    return -1;
}

void SyncJournal(Journal& j) {
    if (j.fd < 0 || !j.unsynced) return;
    fdatasync(j.fd);
    j.unsynced = false;
    j.synced_ms = NowMs();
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

std::string RecoverJournals(const std::string& dbname, const CoordSystems& xy, bool* alert) {
    std::string base;
    JournalPrefix(dbname, &base);
    Recovery r;
    for (const std::string& path : JournalNames(dbname)) RecoverOne(dbname, base, path, r);
    *alert = !r.kept.empty() || r.torn || !r.problems.empty();
    std::string line;
    if (!r.written.empty() || !r.kept.empty()) {
        // One line of 80: when another program's changes were kept, their
        // squares are named rather than the recovered ones.
        const size_t n = r.written.size();
        const bool plain = r.kept.empty() && !r.torn;
        line = "Recovered " + (n ? std::to_string(n) : std::string("no")) + (n == 1 ? " square" : " squares") +
               (plain ? " of an editor that was stopped" : " of a stopped editor") +
               (r.torn ? ", a torn record ignored" : "");
        line += r.kept.empty() ? ": " : "; another program's kept: ";
        const std::vector<JournalSquare>& named = r.kept.empty() ? r.written : r.kept;
        line += Positions(named, xy, STATUS_WIDTH - std::min<size_t>(line.size(), STATUS_WIDTH));
    }
    for (const std::string& p : r.problems) line += (line.empty() ? "" : "; ") + p;
    return line;
}

}  // namespace vexmoor
