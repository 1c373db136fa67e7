/*
 * Finds the merge records and editor journals beside a map and turns them into one-line warnings.
 * The map's name is resolved to its real path, then that folder is listed and filtered by name.
 * MergeRecordName and JournalPrefix spell the names that the filters recognise, so both sides must
 * change together. A record is read as text and worded by the command on its second line; journals
 * are examined against the map, and their edits merged to count the squares it lacks.
 */
#include "sidefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <functional>
#include <string_view>

#include "cli.h"
#include "fileio.h"
#include "gitclone.h"
#include "journalfile.h"
#include "mapaccess.h"

namespace vexmoor {

namespace {

constexpr char RECORD_SUFFIX[] = ".merging";
constexpr size_t RECORD_SUFFIX_LEN = sizeof RECORD_SUFFIX - 1;
// Keeps a record's name within the usual 255 bytes of NAME_MAX: 150 for the base, 3 separators,
// two numbers of at most 20 digits, 16 hash digits and the 8 of the suffix make 217.
constexpr size_t BASE_MAX = 150;  // of the map's name within a record's, below NAME_MAX
constexpr size_t HASH_DIGITS = 16;
constexpr char JOURNAL_SUFFIX[] = ".orvane-";
constexpr size_t QUOTE_MAX = 200;

// The names in `folder` that `keep` takes, as paths in name order (the same
// every time).
std::vector<std::string> NamesIn(const std::string& folder, const std::function<bool(const std::string&)>& keep) {
    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as one without matches.
    if (!dir) return found;
    while (const dirent* e = readdir(dir))
        if (keep(e->d_name)) found.push_back(folder + "/" + e->d_name);
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

// The closing dash ends the inode number, so that "2049-12-" does not match a name made with inode
// 123.
std::string IdOf(const MapPlace& p) {
    return std::to_string(uintmax_t(p.dev)) + "-" + std::to_string(uintmax_t(p.ino)) + "-";
}

// "BASE.DEV-INO-HASH.merging" of the file whose device and inode make `id`
// (IdOf), whatever BASE.
bool IsRecordOf(const std::string& name, const std::string& id) {
    if (name.size() <= RECORD_SUFFIX_LEN ||
        name.compare(name.size() - RECORD_SUFFIX_LEN, RECORD_SUFFIX_LEN, RECORD_SUFFIX) != 0)
        return false;
    const std::string stem = name.substr(0, name.size() - RECORD_SUFFIX_LEN);
    // The tag holds no dot, so the last one separates it even when BASE has dots of its own. In
    // "a.map.2049-12-0123456789abcdef.merging" the tag has 24 characters, 8 of id and 16 of hash.
    // The hash digits are counted, not checked.
    const size_t dot = stem.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string tag = stem.substr(dot + 1);
    return tag.size() == id.size() + HASH_DIGITS && tag.compare(0, id.size(), id) == 0;
}

// "START" followed by a process id, and a number of its own when that name
// was taken.
bool IsJournalName(const std::string& name, const std::string& start) {
    if (name.size() <= start.size() || name.compare(0, start.size(), start) != 0) return false;
    const std::string tail = name.substr(start.size());
    // The length test above leaves at least one character, so tail[0] exists. "4711" and "4711-2"
    // pass; "-2" and "4711.bak" do not.
    return tail.find_first_not_of("0123456789-") == std::string::npos && tail[0] != '-';
}

// A side file's text as a warning quotes it: one safe line of at most
// QUOTE_MAX characters, its end cut off and "..." in its place when longer.
std::string QuotedText(std::string_view text) {
    const std::string line = SafeLine(text);
    // A safe line is whole UTF-8: its characters begin at the bytes that are
    // no continuation bytes.
    size_t chars = 0, cut = 0;
    // The cut falls at the start of character 198, so a longer line keeps 197 characters and the
    // dots bring it to 200. Only character 201 proves a line too long; one of exactly 200 comes
    // back whole.
    for (size_t i = 0; i < line.size(); i++) {
        if ((uint8_t(line[i]) & 0xC0) == 0x80) continue;
        if (++chars == QUOTE_MAX - 2) cut = i;
        if (chars > QUOTE_MAX) return line.substr(0, cut) + "...";
    }
    return line;
}

std::string LineFor(const std::string& db, const std::string& path) {
    std::string text, error;
    const std::string head = "'" + SafeLine(db) + "' holds an unfinished ";
    const std::string of = ": its record '" + SafeLine(path) + "' ";
    // An empty error means the record vanished after it was found; the empty line tells
    // UnfinishedMergeLines to leave it out.
    if (!ReadSideFile(path, MERGE_RECORD_MAX, &text, &error)) return error.empty() ? "" : head + "merge" + of + error;
    // The command is the second line; the first is the folder it ran in.
    const std::string command = RecordLine(text, 1);
    if (text.empty()) return head + "merge" + of + "is empty";
    if (command.empty()) return head + "merge" + of + "names no command";
    if (command.rfind("orvane ", 0) == 0)
        return head + "block operation (" + QuotedText(command) + "): undo it in orvane or do it again to finish it";
    const char* what = command.rfind("loadgrid ", 0) == 0 ? "load" : "merge";
    return head + what + " (" + QuotedText(command) + "): run it again to finish it";
}

// Whether the map holds `s` as edited already.
bool MapHolds(const OpenedMap& map, const JournalSquare& s) {
    uint8_t now[SQUARE_BYTES];
    // A short or failed read counts as not held, so the square is reported as unsaved rather than
    // passed over.
    return ReadAt(map.fd, now, SQUARE_BYTES, off_t(SquareOffset(s.x, s.y, map.h.YY))) == SQUARE_BYTES &&
           SameSquare(DecodeSquare(now), s.now);
}

std::string RefusedLine(const std::string& db, const std::string& path, const std::string& error) {
    return "'" + SafeLine(db) + "' has a stopped editor's journal orvane cannot recover: '" + SafeLine(BaseOf(path)) +
           "' " + SafeLine(error);
}

// Every record that may belong to the map: this version's beside its real
// path, then an older one beside the name or the real path.
std::vector<std::string> MergeRecordsOf(const std::string& db) {
    std::vector<std::string> found;
    MapPlace p;
    std::string unlocated;
    const bool located = LocateMap(db, &p, &unlocated);
    if (located) {
        const std::string id = IdOf(p);
        found = NamesIn(FolderOf(p.real), [&](const std::string& name) { return IsRecordOf(name, id); });
    }
    std::vector<std::string> older{OlderMergeRecordName(db)};
    // The comparison keeps a map named by its real path from having its older record listed twice.
    if (located && OlderMergeRecordName(p.real) != older[0]) older.push_back(OlderMergeRecordName(p.real));
    for (const std::string& name : older) {
        struct stat ls;
        // lstat finds a symbolic link even when its target is missing; ReadSideFile then refuses
        // to follow it, and the warning says it is not a regular file.
        if (lstat(name.c_str(), &ls) == 0) found.push_back(name);
    }
    return found;
}

}  // namespace

std::string MapRealPath(const std::string& db) {
    struct stat st;
    return stat(db.c_str(), &st) == 0 ? Canonical(db) : Canonical(FolderOf(db)) + "/" + BaseOf(db);
}

bool LocateMap(const std::string& db, MapPlace* place, std::string* error) {
    struct stat st;
    if (stat(db.c_str(), &st) != 0) {
        *error = Reason("Can't find the folder of", db, errno);
        return false;
    }
    *place = MapPlace{Canonical(db), st.st_dev, st.st_ino};
    return true;
}

std::string MergeRecordName(const MapPlace& place, uint64_t hash) {
    char digits[HASH_DIGITS + 1];
    // Leading zeros keep the hash at 16 digits: IsRecordOf accepts a tag only at that length, so a
    // shorter one would never be found.
    std::snprintf(digits, sizeof digits, "%016" PRIx64, hash);
    // Cutting the base does not hinder the search, which ignores BASE and goes by device and
    // inode.
    return FolderOf(place.real) + "/" + BaseOf(place.real).substr(0, BASE_MAX) + "." + IdOf(place) + digits +
           RECORD_SUFFIX;
}

std::string OlderMergeRecordName(const std::string& db) {
    // Only the folder is resolved, not a link in the last part, so two names of one map can have
    // different older records.
    return Canonical(FolderOf(db)) + "/" + BaseOf(db) + RECORD_SUFFIX;
}

std::string JournalPrefix(const std::string& db) { return MapRealPath(db) + JOURNAL_SUFFIX; }

std::vector<std::string> JournalNames(const std::string& db) {
    const std::string prefix = JournalPrefix(db);
    const std::string start = BaseOf(prefix);
    return NamesIn(FolderOf(prefix), [&](const std::string& name) { return IsJournalName(name, start); });
}

bool ReadSideFile(const std::string& path, size_t max, std::string* text, std::string* error) {
    error->clear();
    // O_NONBLOCK keeps a FIFO without a writer from stalling the open, O_NOFOLLOW makes a link
    // fail with ELOOP, and O_NOCTTY keeps a terminal from becoming the process's controlling one.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    if (fd < 0) {
        // Saved first, because the lstat below can overwrite errno.
        const int err = errno;
        if (err == ENOENT) return false;
        struct stat ls;
        // A socket, for one, cannot be opened at all; lstat finds its type, so the reason names
        // that instead of the open's error.
        if (err == ELOOP || (lstat(path.c_str(), &ls) == 0 && !S_ISREG(ls.st_mode))) *error = "is not a regular file";
        else *error = std::string("cannot be read (") + std::strerror(err) + ")";
        return false;
    }
    // Asked of the descriptor, so the type checked is that of the very file read below, even if
    // the name has since come to mean another.
    if (fstat(fd, &st) != 0) *error = std::string("cannot be read (") + std::strerror(errno) + ")";
    else if (!S_ISREG(st.st_mode)) *error = "is not a regular file";
    else {
        std::string buf(max, '\0');
        // A count of 0 alone cannot tell an empty file from a failed read. Clearing errno keeps an
        // earlier error from making an empty file look unreadable.
        errno = 0;
        const size_t got = ReadAll(fd, reinterpret_cast<uint8_t*>(buf.data()), buf.size());
        if (errno != 0 && got == 0) *error = std::string("cannot be read (") + std::strerror(errno) + ")";
        buf.resize(got);
        *text = buf;
    }
    close(fd);
    return error->empty();
}

std::string RecordLine(const std::string& text, int number) {
    size_t start = 0;
    // Each round moves past one line break. In "/home\norvane x\n", number 1 starts at 6 and gives
    // "orvane x"; number 2 starts at 15, the end of the text, and gives an empty string.
    for (int k = 0; k < number && start != std::string::npos; k++) {
        start = text.find('\n', start);
        if (start != std::string::npos) start++;
    }
    if (start == std::string::npos || start >= text.size()) return "";
    const size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> UnfinishedMergeLines(const std::string& db) {
    std::vector<std::string> lines;
    for (const std::string& path : MergeRecordsOf(db)) {
        std::string line = LineFor(db, path);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::string UnfinishedMergeLine(const std::string& db) {
    // Takes the first line, not the first record, since a record that has vanished yields no line.
    std::vector<std::string> lines = UnfinishedMergeLines(db);
    return lines.empty() ? "" : lines[0];
}

std::vector<std::string> JournalLines(const std::string& db) {
    using State = FoundJournal::State;
    std::vector<std::string> lines;
    const std::vector<std::string> names = JournalNames(db);
    if (names.empty()) return lines;
    const std::string real = MapRealPath(db);
    OpenedMap map;
    // A map that cannot be opened does not end the work: the fit test is skipped and each merged
    // edit counts as unsaved.
    const bool have_map = OpenMapFor(MapUse::hint_read, db, map);
    std::vector<std::vector<JournalSquare>> nets;
    for (const std::string& name : names) {
        const FoundJournal j = ExamineJournal(name, real, false);
        const std::string shown = "'" + SafeLine(BaseOf(name)) + "' ";
        std::string error;
        switch (j.state) {
        case State::gone:
        case State::unopened:  // perhaps a running editor's that this user may not read
        case State::running:
        case State::empty: break;
        case State::other_machine: lines.push_back(shown + "was written on another machine: left alone"); break;
        case State::other_copy:
            lines.push_back(shown + "was written for '" + QuotedText(j.contents.header.path) + "': left alone");
            break;
        case State::refused: lines.push_back(RefusedLine(db, name, j.error)); break;
        case State::stopped:
            // MapHolds computes file offsets from a journal's coordinates and the map's height, so
            // a journal that does not fit is refused here and its squares are not looked up.
            if (have_map && !JournalFitsMap(j.contents, map.h, &error)) lines.push_back(RefusedLine(db, name, error));
            else nets.push_back(NetEdits(j.contents.records));
            break;
        }
    }
    size_t squares = 0;
    // Merging comes before counting because two journals may edit the same square: if both hold
    // (3, 4), it adds one at most.
    for (const JournalEdit& e : LatestEdits(nets, nullptr)) squares += !(have_map && MapHolds(map, e.square));
    // The count is known only after the last journal, yet its line goes in front of those
    // collected above.
    if (squares > 0)
        lines.insert(lines.begin(), "'" + SafeLine(db) + "' has " + std::to_string(squares) +
                                        (squares == 1 ? " unsaved square" : " unsaved squares") +
                                        " of a stopped editor: open it in orvane to recover them");
    return lines;
}

std::vector<std::string> MapWarningLines(const std::string& db) {
    std::vector<std::string> lines = UnfinishedMergeLines(db);
    // The returned vector lives until the loop ends, so its strings can be moved out instead of
    // copied.
    for (std::string& line : JournalLines(db)) lines.push_back(std::move(line));
    return lines;
}

void ReportMapWarnings(const std::string& db, FILE* out) {
    for (const std::string& line : MapWarningLines(db)) std::fprintf(out, "%s\n", line.c_str());
    // Called even when the map itself has no warnings.
    ReportMissingMergeDriver(out);
}

}  // namespace vexmoor
