#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "cp437.h"
#include "fileio.h"
#include "journalfile.h"
#include "mapaccess.h"
#include "maplock.h"
#include "sidefiles.h"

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

// The window's record: where this editor works, for the other editors of
// the map.
void PutWindow(const MapWindow& w, uint8_t* out) {
    EncodeJournalWindow(JournalWindow{w.orgx, w.orgy, SCREEN_COLS_SQ, SCREEN_ROWS_SQ, JournalClockMs()}, out);
}

// A new journal of its own for the window's map, its name flushed with the
// folder so that it is found after a power cut (its first records are
// flushed with the header); false with a reason.
bool Create(Journal& j, const MapWindow& w, std::string* error) {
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

// The stopped editors' journals of the map, each locked against another
// recovering editor; the journals left alone are named in r.problems, and
// those cut short in their headers (the editor had written no square yet)
// are removed.
std::vector<FoundJournal> TakeJournals(const std::string& dbname, Recovery& r) {
    using State = FoundJournal::State;
    const std::string real = MapRealPath(dbname);
    std::vector<FoundJournal> taken;
    for (const std::string& path : JournalNames(dbname)) {
        FoundJournal j = ExamineJournal(path, real, true);
        const std::string shown = "'" + BaseOf(path) + "' ";
        switch (j.state) {
        case State::gone:
        case State::running: break;  // its editor runs, or another recovers it
        case State::empty: unlink(path.c_str()); break;
        case State::other_machine: r.problems.push_back(shown + "was written on another machine: left alone"); break;
        case State::other_copy:
            r.problems.push_back(shown + "was written for '" + j.contents.header.path + "': left alone");
            break;
        case State::unopened:
        case State::refused: r.problems.push_back("Not applied: " + shown + j.error); break;
        case State::stopped: taken.push_back(std::move(j)); break;
        }
    }
    return taken;
}

// Writes the latest edit of each square of `nets` (the journals' net edits)
// where the map still holds the square it was edited from; a journal of
// other sizes is refused (its edits cleared). False with a reason when the
// map could not be changed.
bool Apply(const std::string& dbname, std::vector<FoundJournal>& journals,
           std::vector<std::vector<JournalSquare>>& nets, std::vector<JournalEdit>& older, Recovery& r,
           std::string* error) {
    OpenedMap m;
    if (!OpenMapFor(MapUse::editor_write, dbname, m)) {
        *error =
            "kept for the next start: " + (m.error.empty() ? Reason("Can't write", dbname, m.open_errno) : m.error);
        return false;
    }
    for (size_t k = 0; k < journals.size(); k++) {
        std::string other;
        if (nets[k].empty() || JournalFitsMap(journals[k].contents, m.h, &other)) continue;
        r.problems.push_back("Not applied: '" + BaseOf(journals[k].path) + "' " + other);
        journals[k].state = FoundJournal::State::refused;
        nets[k].clear();
    }
    std::vector<JournalSquare> written, kept;
    for (const JournalEdit& latest : LatestEdits(nets, &older)) {
        const JournalSquare& e = latest.square;
        const off_t at = off_t(SquareOffset(e.x, e.y, m.h.YY));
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

// The stopped editors' journals applied together and removed: of two edits
// of one square, the one written last; the journals whose older edits gave
// way are named.
void RecoverAll(const std::string& dbname, const CoordSystems& xy, Recovery& r) {
    std::vector<FoundJournal> journals = TakeJournals(dbname, r);
    std::vector<std::vector<JournalSquare>> nets;
    bool edits = false;
    for (const FoundJournal& j : journals) {
        nets.push_back(NetEdits(j.contents.records));
        edits = edits || !nets.back().empty();
    }
    std::vector<JournalEdit> older;
    std::string error;
    if (edits && !Apply(dbname, journals, nets, older, r, &error)) {
        for (size_t k = 0; k < journals.size(); k++)
            if (!nets[k].empty()) r.problems.push_back("Not applied: '" + BaseOf(journals[k].path) + "' " + error);
        return;
    }
    for (size_t k = 0; k < journals.size(); k++) {
        if (journals[k].state == FoundJournal::State::refused) continue;  // another map's: left
        r.torn = r.torn || journals[k].contents.torn > 0;
        unlink(journals[k].path.c_str());
        FlushFolderOf(journals[k].path);
        std::vector<JournalSquare> lost;
        for (const JournalEdit& e : older)
            if (e.journal == k) lost.push_back(e.square);
        if (!lost.empty())
            r.problems.push_back((lost.size() == 1 ? "older edit in '" : "older edits in '") +
                                 BaseOf(journals[k].path) + "' not applied: " + Positions(lost, xy, STATUS_WIDTH));
    }
}

}  // namespace

bool LogEdits(Journal& j, const MapWindow& w, std::string* error) {
    if (!j.on) return true;
    if (j.generation != w.generation) {
        // The window was written back (its journal's squares are on the map)
        // or read anew (they left it): the journal starts again from where
        // the window now is.
        if (j.fd >= 0 && ftruncate(j.fd, off_t(JOURNAL_HEADER_BYTES)) == 0) {
            j.unsynced = j.unsynced || j.records;
            j.records = false;
            uint8_t window[JOURNAL_RECORD_BYTES];
            PutWindow(w, window);
            WriteAll(j.fd, window, sizeof window);  // a hint for the other editors, not flushed for its own sake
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
    const int64_t now = JournalClockMs();
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int k = 0; k < SCREEN_ROWS_SQ; k++)
            if (!SameSquare(w.mapwin[i][k], j.logged[i][k])) {
                EncodeJournalRecord(JournalSquare{w.orgx + i, w.orgy + k, w.mapwin[i][k], w.readwin[i][k], now},
                                    buf + len);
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
        *error = "Edits not journaled: " + Reason("Can't write", BaseOf(j.path), errno);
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
    Recovery r;
    RecoverAll(dbname, xy, r);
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
    for (const std::string& p : r.problems) line += (line.empty() ? "" : "; ") + Cp437Line(p);
    return line;
}

}  // namespace vexmoor
