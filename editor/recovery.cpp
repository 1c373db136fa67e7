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
#include "sidefiles.h"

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

// The stopped editors' journals of the map, each locked against another
// recovering editor; the journals left alone are named in r.errors, and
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
        case State::other_machine: r.errors.push_back(shown + "was written on another machine: left alone"); break;
        case State::other_copy:
            r.errors.push_back(shown + "was written for '" + j.contents.header.path + "': left alone");
            break;
        case State::unopened:
        case State::refused: r.errors.push_back("Not applied: " + shown + j.error); break;
        case State::stopped: taken.push_back(std::move(j)); break;
        }
    }
    return taken;
}

// Writes the latest edit of each square of `nets` (the journals' net edits)
// where the map still holds the square it was edited from; a journal of
// other sizes is refused (its edits cleared). False with a reason when the
// map could not be changed.
bool ApplyJournals(const std::string& dbname, std::vector<FoundJournal>& journals,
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
        r.errors.push_back("Not applied: '" + BaseOf(journals[k].path) + "' " + other);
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
    if (edits && !ApplyJournals(dbname, journals, nets, older, r, &error)) {
        for (size_t k = 0; k < journals.size(); k++)
            if (!nets[k].empty()) r.errors.push_back("Not applied: '" + BaseOf(journals[k].path) + "' " + error);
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
            r.errors.push_back((lost.size() == 1 ? "older edit in '" : "older edits in '") + BaseOf(journals[k].path) +
                               "' not applied: " + Positions(lost, xy, STATUS_WIDTH));
    }
}

}  // namespace

std::string RecoverJournals(const std::string& dbname, const CoordSystems& xy, bool* alert) {
    Recovery r;
    RecoverAll(dbname, xy, r);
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
    for (const std::string& p : r.errors) line += (line.empty() ? "" : "; ") + Cp437Line(p);
    return line;
}

}  // namespace vexmoor
