#include "journalfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "cli.h"
#include "fileio.h"

namespace vexmoor {

namespace {

constexpr char MAGIC[] = "VXJRNL01";
constexpr size_t MAGIC_BYTES = 8;
constexpr char SUFFIX[] = ".orvane-";
// More than any session writes (a record per edit), so that a huge file
// someone put there is not read whole.
constexpr size_t JOURNAL_MAX = size_t(64) << 20;

// The map as the tools' line looks at it: its size, and its squares to
// leave out the edits that are on it already (saved before the editor
// stopped). Read without a lock: the line is a hint, the editor's recovery
// decides.
struct MapLook {
    int fd = -1;
    MapHeader h{};
    explicit MapLook(const std::string& db) {
        fd = open(db.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        uint8_t header[HEADER_BYTES];
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ReadAt(fd, header, sizeof header, 0) == sizeof header) {
            h = DecodeHeader(header);
            return;
        }
        if (fd >= 0) close(fd);
        fd = -1;
    }
    ~MapLook() {
        if (fd >= 0) close(fd);
    }
    bool Holds(const JournalSquare& s) const {
        uint8_t now[SQUARE_BYTES];
        return fd >= 0 && ReadAt(fd, now, SQUARE_BYTES, off_t(SquareOffset(s.x, s.y, h.YY))) == SQUARE_BYTES &&
               SameSquare(DecodeSquare(now), s.now);
    }
};

}  // namespace

std::string JournalPrefix(const std::string& db, std::string* base) {
    char resolved[PATH_MAX];
    std::string path = realpath(db.c_str(), resolved) ? std::string(resolved) : db;
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base) *base = name;
    return path + SUFFIX;
}

std::string JournalHeaderBytes(const std::string& base, int XX, int YY, int pid) {
    uint8_t h[JOURNAL_HEADER_BYTES] = {};
    std::memcpy(h, MAGIC, MAGIC_BYTES);
    PutLE16(h + 8, uint16_t(YY));
    PutLE16(h + 10, uint16_t(XX));
    PutLE32(h + 12, uint32_t(pid));
    std::memcpy(h + 16, base.data(), std::min(base.size(), JOURNAL_NAME_BYTES - 1));
    PutLE32(h + 16 + JOURNAL_NAME_BYTES, Crc32(h, 16 + JOURNAL_NAME_BYTES));
    return std::string(reinterpret_cast<const char*>(h), sizeof h);
}

void EncodeJournalRecord(const JournalSquare& s, uint8_t* out) {
    PutLE16(out, uint16_t(s.x));
    PutLE16(out + 2, uint16_t(s.y));
    EncodeSquare(s.now, out + 4);
    EncodeSquare(s.read, out + 12);
    PutLE32(out + 20, Crc32(out, 20));
}

bool ReadJournal(int fd, JournalContents* c, std::string* why) {
    struct stat st;
    if (fstat(fd, &st) != 0 || size_t(st.st_size) > JOURNAL_MAX) {
        *why = "is damaged";
        return false;
    }
    std::string bytes(size_t(st.st_size), '\0');
    bytes.resize(ReadAt(fd, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() < JOURNAL_HEADER_BYTES) {
        *why = "has no header";
        return false;
    }
    if (std::memcmp(p, MAGIC, MAGIC_BYTES) != 0 ||
        GetLE32(p + 16 + JOURNAL_NAME_BYTES) != Crc32(p, 16 + JOURNAL_NAME_BYTES)) {
        *why = "is damaged";
        return false;
    }
    *c = JournalContents{};
    c->YY = int16_t(GetLE16(p + 8));
    c->XX = int16_t(GetLE16(p + 10));
    c->base.assign(reinterpret_cast<const char*>(p + 16),
                   strnlen(reinterpret_cast<const char*>(p + 16), JOURNAL_NAME_BYTES));
    size_t at = JOURNAL_HEADER_BYTES;
    for (; at + JOURNAL_RECORD_BYTES <= bytes.size(); at += JOURNAL_RECORD_BYTES) {
        const uint8_t* r = p + at;
        if (GetLE32(r + 20) != Crc32(r, 20)) break;
        JournalSquare s;
        s.x = GetLE16(r);
        s.y = GetLE16(r + 2);
        if (s.x >= c->XX || s.y >= c->YY) break;  // no square of this map: not a record of ours
        s.now = DecodeSquare(r + 4);
        s.read = DecodeSquare(r + 12);
        c->records.push_back(s);
    }
    c->torn = bytes.size() - at;
    return true;
}

std::vector<JournalSquare> NetEdits(const std::vector<JournalSquare>& records) {
    std::map<std::pair<int, int>, JournalSquare> last;
    std::vector<std::pair<int, int>> order;
    for (const JournalSquare& r : records) {
        auto [it, first] = last.try_emplace({r.x, r.y}, r);
        if (first) order.push_back({r.x, r.y});
        else it->second.now = r.now;  // keeps the square as read before the first edit
    }
    std::vector<JournalSquare> net;
    for (const auto& pos : order) {
        const JournalSquare& s = last[pos];
        if (!SameSquare(s.now, s.read)) net.push_back(s);
    }
    return net;
}

std::vector<std::string> JournalNames(const std::string& db) {
    const std::string prefix = JournalPrefix(db);
    size_t slash = prefix.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
    const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n.size() <= start.size() || n.substr(0, start.size()) != start) continue;
        std::string_view tail = n.substr(start.size());
        // The process id, and a number of its own when that name was taken.
        if (tail.find_first_not_of("0123456789-") != std::string_view::npos || tail[0] == '-') continue;
        names.push_back((slash == std::string::npos ? "" : dir) + std::string(n));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool JournalInUse(int fd) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    // Asking, not taking: a look from a tool never gets in a recovering editor's way.
    return fcntl(fd, F_OFD_GETLK, &l) != 0 || l.l_type != F_UNLCK;
}

std::string StoppedEditorLine(const std::string& db) {
    std::string base;
    JournalPrefix(db, &base);
    const MapLook map(db);
    size_t squares = 0;
    for (const std::string& name : JournalNames(db)) {
        int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        JournalContents c;
        std::string why;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !JournalInUse(fd) && ReadJournal(fd, &c, &why) &&
            c.base == base && (map.fd < 0 || (c.XX == map.h.XX && c.YY == map.h.YY)))
            for (const JournalSquare& s : NetEdits(c.records)) squares += !map.Holds(s);
        close(fd);
    }
    if (squares == 0) return "";
    return "'" + SafeLine(db) + "' has " + std::to_string(squares) +
           (squares == 1 ? " unsaved square" : " unsaved squares") +
           " of a stopped editor: open it in orvane to recover them";
}

void ReportStoppedEditor(const std::string& db, FILE* out) {
    const std::string line = StoppedEditorLine(db);
    if (!line.empty()) std::fprintf(out, "%s\n", line.c_str());
}

}  // namespace vexmoor
