#include "recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cp437.h"
#include "fileio.h"
#include "journalfile.h"
#include "mapaccess.h"
#include "maplock.h"

namespace vexmoor {

namespace {

constexpr int STATUS_WIDTH = 80;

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
    std::vector<std::string> errors;
};

// Writes the journal's squares that the map still holds as they were read;
// false with a reason when the map could not be changed.
bool ApplyJournal(const std::string& dbname, const JournalContents& c, Recovery& r, std::string* error) {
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
    const std::string shown = "Not applied: '" + BaseOf(path) + "' ";
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        if (fd >= 0) close(fd);
        if (fd >= 0 || err == ELOOP || err == EISDIR || err == ENXIO)
            r.errors.push_back(shown + "is not a regular file");
        else if (err != ENOENT) r.errors.push_back(shown + "can't be opened: " + std::strerror(err));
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
        else r.errors.push_back(shown + why);
    } else if (c.base != base) {
        r.errors.push_back(shown + "is another map's journal ('" + Cp437Line(c.base) + "')");
    } else if (!ApplyJournal(dbname, c, r, &error)) {
        r.errors.push_back(shown + error);
    } else {
        r.torn = r.torn || c.torn > 0;
        unlink(path.c_str());
        FlushFolderOf(path);
    }
    close(fd);
}

}  // namespace

std::string RecoverJournals(const std::string& dbname, const CoordSystems& xy, bool* alert) {
    std::string base;
    JournalPrefix(dbname, &base);
    Recovery r;
    for (const std::string& path : JournalNames(dbname)) RecoverOne(dbname, base, path, r);
    *alert = !r.kept.empty() || r.torn || !r.errors.empty();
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
    for (const std::string& p : r.errors) line += (line.empty() ? "" : "; ") + p;
    return line;
}

}  // namespace vexmoor
