/*
 * Turns journal headers and records into bytes and back, merges edits into one per square, and
 * judges a journal found beside a map. The encoders only fill buffers; writing them out is left to
 * the caller. On the way in, ExamineJournal opens a file, takes or queries its lock, has
 * ReadJournal decode it and then compares the header with this machine and map. ReadJournal fills
 * in the header before any record, since each record's coordinates are checked against the
 * header's map sizes. RunningEditors runs that path over every journal of a map and reduces the
 * records with NetEdits.
 */
#include "journalfile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <utility>

#include "fileio.h"
#include "maplock.h"
#include "sidefiles.h"

namespace vexmoor {

namespace {

// Both magics have the same length, so one eight-byte compare tells the formats apart; the arrays'
// closing NUL is neither written nor compared.
constexpr char MAGIC[] = "VXJRNL02";
constexpr char FIRST_MAGIC[] = "VXJRNL01";
constexpr size_t MAGIC_BYTES = 8;
// The header's fields after the magic, the sizes and the process id.
constexpr size_t MACHINE_AT = 16, USER_AT = MACHINE_AT + JOURNAL_MACHINE_BYTES, PATH_AT = USER_AT + JOURNAL_USER_BYTES;
constexpr size_t HEADER_CRC_AT = PATH_AT + JOURNAL_PATH_BYTES;
// 16 + 64 + 64 + 4096 puts the checksum at 4240, and its 4 bytes end the header at 4244. Changing
// one field's size alone stops the build here.
static_assert(HEADER_CRC_AT + 4 == JOURNAL_HEADER_BYTES);
constexpr size_t RECORD_CRC_AT = JOURNAL_RECORD_BYTES - 4;
constexpr uint8_t EDIT_KIND = 'S', WINDOW_KIND = 'W';
// The first format's sizes.
constexpr size_t FIRST_HEADER_BYTES = 276, FIRST_NAME_BYTES = 256, FIRST_RECORD_BYTES = 24;
// More than any session writes (a record per edit), so that a huge file
// someone put there is not read whole.
constexpr size_t JOURNAL_MAX = size_t(64) << 20;

// Lowest byte first: 0x0123456789AB is stored as AB 89 67 45 23 01. Bits from 48 up are dropped,
// and GetLE48 does not extend the sign, so only values from 0 to 2^48 - 1 survive the round trip.
void PutLE48(uint8_t* p, int64_t v) {
    for (int k = 0; k < 6; k++) p[k] = uint8_t(uint64_t(v) >> (8 * k));
}

int64_t GetLE48(const uint8_t* p) {
    uint64_t v = 0;
    for (int k = 5; k >= 0; k--) v = (v << 8) | p[k];
    return int64_t(v);
}

// Copies at most bytes - 1 characters and writes no NUL itself: the field must already be zeroed,
// as JournalHeaderBytes does for its whole buffer.
void PutText(uint8_t* field, size_t bytes, const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), bytes - 1));
}

// The length is bounded by the field, so text that fills it without a NUL does not run into the
// next one.
std::string GetText(const uint8_t* field, size_t bytes) {
    return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), bytes));
}

// One record of this format into `c`; false when it is torn or damaged, or
// no record of this map.
bool ReadRecord(const uint8_t* r, JournalContents* c) {
    // The checksum comes first, so no field of a half-written record is interpreted.
    if (GetLE32(r + RECORD_CRC_AT) != Crc32(r, RECORD_CRC_AT)) return false;
    const int x = GetLE16(r + 2), y = GetLE16(r + 4);
    const int64_t time_ms = GetLE48(r + 6);
    const int XX = c->header.XX, YY = c->header.YY;
    if (r[0] == EDIT_KIND) {
        if (x >= XX || y >= YY) return false;
        c->records.push_back(JournalSquare{x, y, DecodeSquare(r + 12), DecodeSquare(r + 20), time_ms});
        return true;
    }
    if (r[0] == WINDOW_KIND) {
        const int columns = GetLE16(r + 12), rows = GetLE16(r + 14);
        // The window must lie wholly inside the map: with XX = 100, x = 90 allows 10 columns,
        // while 11 would reach 101 and end the reading.
        if (columns < 1 || rows < 1 || x + columns > XX || y + rows > YY) return false;
        c->window = JournalWindow{x, y, columns, rows, time_ms};
        return true;
    }
    return false;
}

// Returns the offset of the first byte not accepted, from which ReadJournal gets the torn count.
// With 70 bytes after the header, two good records end at 4244 + 64 = 4308 and 6 bytes are left
// over.
size_t ReadRecords(const uint8_t* p, size_t size, JournalContents* c) {
    size_t at = JOURNAL_HEADER_BYTES;
    while (at + JOURNAL_RECORD_BYTES <= size && ReadRecord(p + at, c)) at += JOURNAL_RECORD_BYTES;
    return at;
}

// The first format's records from its header on; their time is the file's.
size_t ReadFirstRecords(const uint8_t* p, size_t size, int64_t time_ms, JournalContents* c) {
    size_t at = FIRST_HEADER_BYTES;
    for (; at + FIRST_RECORD_BYTES <= size; at += FIRST_RECORD_BYTES) {
        const uint8_t* r = p + at;
        if (GetLE32(r + 20) != Crc32(r, 20)) break;
        const int x = GetLE16(r), y = GetLE16(r + 2);
        if (x >= c->header.XX || y >= c->header.YY) break;  // no square of this map: not a record of ours
        c->records.push_back(JournalSquare{x, y, DecodeSquare(r + 4), DecodeSquare(r + 12), time_ms});
    }
    return at;
}

// Returns the first line up to its first space, tab or newline, looking at no more than 255
// characters. A file that can't be opened or is empty gives "", which ThisMachine takes as the cue
// to use the host name.
std::string FirstWordOfFile(const char* path) {
    FILE* f = std::fopen(path, "re");
    if (!f) return "";
    char buf[256] = {};
    const bool got = std::fgets(buf, sizeof buf, f) != nullptr;
    std::fclose(f);
    std::string line = got ? buf : "";
    line.erase(std::find_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == ' ' || c == '\t'; }),
               line.end());
    return line;
}

}  // namespace

std::string JournalHeaderBytes(const JournalHeader& h) {
    // Zeroed first, because PutText relies on it for the padding and the checksum covers the
    // padding too.
    uint8_t b[JOURNAL_HEADER_BYTES] = {};
    std::memcpy(b, MAGIC, MAGIC_BYTES);
    PutLE16(b + 8, uint16_t(h.YY));
    PutLE16(b + 10, uint16_t(h.XX));
    PutLE32(b + 12, uint32_t(h.pid));
    PutText(b + MACHINE_AT, JOURNAL_MACHINE_BYTES, h.machine);
    PutText(b + USER_AT, JOURNAL_USER_BYTES, h.user);
    PutText(b + PATH_AT, JOURNAL_PATH_BYTES, h.path);
    PutLE32(b + HEADER_CRC_AT, Crc32(b, HEADER_CRC_AT));
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// Clearing the record sets byte 1 to zero before the checksum is taken. The edited square goes to
// bytes 12 to 19, the one read to 20 to 27, and the checksum over those 28 bytes must be written
// last.
void EncodeJournalRecord(const JournalSquare& s, uint8_t* out) {
    std::memset(out, 0, JOURNAL_RECORD_BYTES);
    out[0] = EDIT_KIND;
    PutLE16(out + 2, uint16_t(s.x));
    PutLE16(out + 4, uint16_t(s.y));
    PutLE48(out + 6, s.time_ms);
    EncodeSquare(s.now, out + 12);
    EncodeSquare(s.read, out + 20);
    PutLE32(out + RECORD_CRC_AT, Crc32(out, RECORD_CRC_AT));
}

void EncodeJournalWindow(const JournalWindow& w, uint8_t* out) {
    std::memset(out, 0, JOURNAL_RECORD_BYTES);
    out[0] = WINDOW_KIND;
    PutLE16(out + 2, uint16_t(w.x));
    PutLE16(out + 4, uint16_t(w.y));
    PutLE48(out + 6, w.time_ms);
    PutLE16(out + 12, uint16_t(w.columns));
    PutLE16(out + 14, uint16_t(w.rows));
    PutLE32(out + RECORD_CRC_AT, Crc32(out, RECORD_CRC_AT));
}

// Wall-clock time, so that LatestEdits can compare records written by different processes. The
// nanoseconds are cut, not rounded: 1 s and 5999999 ns give 1005.
int64_t JournalClockMs() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool ReadJournal(int fd, JournalContents* c, std::string* error) {
    struct stat st;
    if (fstat(fd, &st) != 0 || size_t(st.st_size) > JOURNAL_MAX) {
        *error = "is damaged";
        return false;
    }
    std::string bytes(size_t(st.st_size), '\0');
    // Shrinks the buffer to what was actually read, so the size checks below hold even when fewer
    // bytes arrive than fstat promised.
    bytes.resize(ReadAt(fd, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const bool first = bytes.size() >= MAGIC_BYTES && std::memcmp(p, FIRST_MAGIC, MAGIC_BYTES) == 0;
    const bool known = first || (bytes.size() >= MAGIC_BYTES && std::memcmp(p, MAGIC, MAGIC_BYTES) == 0);
    // An unknown magic is measured against the smaller header: up to 276 such bytes count as "has
    // no header", more as damaged.
    const size_t header = first || !known ? FIRST_HEADER_BYTES : JOURNAL_HEADER_BYTES;
    const size_t crc_at = header - 4;
    // The size test must stand before the checksum test, which would otherwise read past the end
    // of a short file.
    if (!known || bytes.size() < header || GetLE32(p + crc_at) != Crc32(p, crc_at)) {
        *error = bytes.size() <= header ? "has no header" : "is damaged";
        return false;
    }
    *c = JournalContents{};
    c->first_format = first;
    c->header.YY = int16_t(GetLE16(p + 8));
    c->header.XX = int16_t(GetLE16(p + 10));
    c->header.pid = int(GetLE32(p + 12));
    size_t end;
    if (first) {
        c->header.path = GetText(p + 16, FIRST_NAME_BYTES);
        const int64_t mtime_ms = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        end = ReadFirstRecords(p, bytes.size(), mtime_ms, c);
    } else {
        c->header.machine = GetText(p + MACHINE_AT, JOURNAL_MACHINE_BYTES);
        c->header.user = GetText(p + USER_AT, JOURNAL_USER_BYTES);
        c->header.path = GetText(p + PATH_AT, JOURNAL_PATH_BYTES);
        end = ReadRecords(p, bytes.size(), c);
    }
    // Counts everything from the first rejected record on, including whole records that may follow
    // it.
    c->torn = bytes.size() - end;
    return true;
}

bool JournalFitsMap(const JournalContents& c, const MapHeader& h, std::string* error) {
    if (c.header.XX == h.XX && c.header.YY == h.YY) return true;
    *error =
        "is another map's journal (" + std::to_string(c.header.XX) + " x " + std::to_string(c.header.YY) + " squares)";
    return false;
}

std::vector<JournalSquare> NetEdits(const std::vector<JournalSquare>& records) {
    // Maps a square to its index in `last`, so a later edit replaces the earlier one in place and
    // keeps its position. If a square read as A is edited to B and then back to A, the final
    // record has equal squares and is left out below.
    std::map<std::pair<int, int>, size_t> at;
    std::vector<JournalSquare> last;  // in the order of the squares' first edits
    for (const JournalSquare& r : records) {
        auto [it, first] = at.try_emplace({r.x, r.y}, last.size());
        if (first) last.push_back(r);
        else last[it->second] = r;
    }
    std::vector<JournalSquare> net;
    for (const JournalSquare& s : last)
        if (!SameSquare(s.now, s.read)) net.push_back(s);
    return net;
}

// Equal times keep the edit from the journal given first. For one square with times 10, 30 and 20
// in three journals, the 30 wins and `older` receives the 10, then the 20.
std::vector<JournalEdit> LatestEdits(const std::vector<std::vector<JournalSquare>>& nets,
                                     std::vector<JournalEdit>* older) {
    std::map<std::pair<int, int>, size_t> at;
    std::vector<JournalEdit> latest;
    for (size_t j = 0; j < nets.size(); j++)
        for (const JournalSquare& s : nets[j]) {
            const JournalEdit e{s, j};
            auto [it, first] = at.try_emplace({s.x, s.y}, latest.size());
            if (first) {
                latest.push_back(e);
                continue;
            }
            JournalEdit& held = latest[it->second];
            const bool later = s.time_ms > held.square.time_ms;
            // The loser must be saved before `held` is overwritten on the next step, since `held`
            // refers to the entry in `latest` itself.
            if (older) older->push_back(later ? held : e);
            if (later) held = e;
        }
    return latest;
}

std::string ThisMachine() {
    std::string id = FirstWordOfFile("/etc/machine-id");
    char host[256] = {};
    if (id.empty() && gethostname(host, sizeof host - 1) == 0) id = host;
    // Cut to the same 63 characters that PutText stores, so a long name still equals the one read
    // back from a header.
    return id.substr(0, JOURNAL_MACHINE_BYTES - 1);
}

std::string ThisUser() {
    passwd pw, *found = nullptr;
    char buf[4096];
    const uid_t uid = geteuid();
    // A failed lookup, a buffer too small or a user without an entry gives the numeric id instead.
    // The name points into `buf`, so it is copied into the string before returning.
    std::string name = getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found ? pw.pw_name : std::to_string(uid);
    return name.substr(0, JOURNAL_USER_BYTES - 1);
}

// A length of zero covers the whole file, and asking for a write lock conflicts with shared and
// exclusive locks alike. The kernel sets F_UNLCK when nothing conflicts; if the query itself
// fails, the journal counts as in use.
bool JournalInUse(int fd) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_GETLK, &l) != 0 || l.l_type != F_UNLCK;
}

// The source's descriptor becomes -1, so just one of the two objects closes the file. Closing it
// also gives up a lock taken through it.
FoundJournal::FoundJournal(FoundJournal&& o) noexcept
    : path(std::move(o.path)),
      state(o.state),
      contents(std::move(o.contents)),
      error(std::move(o.error)),
      fd(std::exchange(o.fd, -1)) {}

FoundJournal& FoundJournal::operator=(FoundJournal&& o) noexcept {
    if (this != &o) {
        if (fd >= 0) close(fd);
        path = std::move(o.path);
        state = o.state;
        contents = std::move(o.contents);
        error = std::move(o.error);
        fd = std::exchange(o.fd, -1);
    }
    return *this;
}

FoundJournal::~FoundJournal() {
    if (fd >= 0) close(fd);
}

FoundJournal ExamineJournal(const std::string& path, const std::string& real, bool take) {
    using State = FoundJournal::State;
    FoundJournal j;
    j.path = path;
    j.fd = open(path.c_str(), (take ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (j.fd < 0 || fstat(j.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Saved at once, before later calls can change it. It only matters when open failed; with
        // a descriptor in hand, the file is refused whatever its value. ENOENT falls through both
        // branches and leaves the state `gone`.
        const int err = errno;
        if (j.fd >= 0 || err == ELOOP || err == EISDIR || err == ENXIO) {
            j.state = State::refused;
            j.error = "is not a regular file";
        } else if (err != ENOENT) {
            j.state = State::unopened;
            j.error = std::string("can't be opened: ") + std::strerror(err);
        }
        return j;
    }
    // The lock is settled before the contents are read, so a journal taken here is read with its
    // lock already held. That lock stays with j.fd in the returned object.
    const bool running = take ? !TryLockMap(j.fd, MapLock::exclusive) : JournalInUse(j.fd);
    const bool read = ReadJournal(j.fd, &j.contents, &j.error);
    // A reference into j, filled in only if the read succeeded; the comparisons with it below come
    // after the `!read` case. A held lock outranks a read error, but `error` stays set beside
    // `running`.
    const JournalHeader& h = j.contents.header;
    if (running) j.state = State::running;
    else if (!read) j.state = j.error == "has no header" ? State::empty : State::refused;
    else if (j.contents.first_format && h.path != BaseOf(real)) {
        // The first format stores only a file name, so it is compared with the last part of the
        // real path, and neither machine nor directory can be checked.
        j.state = State::refused;
        j.error = "is another map's journal ('" + h.path + "')";
    } else if (j.contents.first_format) j.state = State::stopped;
    else if (h.machine != ThisMachine()) j.state = State::other_machine;
    else if (h.path != real) j.state = State::other_copy;
    else j.state = State::stopped;
    return j;
}

std::vector<RunningEditor> RunningEditors(const std::string& db) {
    const std::string real = MapRealPath(db);
    std::vector<RunningEditor> editors;
    for (const std::string& name : JournalNames(db)) {
        const FoundJournal j = ExamineJournal(name, real, false);
        // A running editor whose header could not be read, for instance while still being written,
        // is passed over, as its process and user are unknown.
        if (j.state != FoundJournal::State::running || !j.error.empty()) continue;
        const JournalHeader& h = j.contents.header;
        editors.push_back(
            RunningEditor{name, h.pid, h.machine, h.user, j.contents.window, NetEdits(j.contents.records)});
    }
    return editors;
}

}  // namespace vexmoor
