/*
 * Keeps a map's undo steps as a log of framed, checksummed records, with an index of them in
 * memory. Sessions share the log: a writer takes the lock, calls Refresh to index what others
 * appended and to cut a torn tail, and then appends at h.end. A step is a BEGIN record, its chunks
 * and an END; the chunks of a step begun apart go to a file of its own, which its session writes
 * without the lock. Undo and redo append marks instead of changing records. Old steps leave the
 * index first, and their bytes leave the log at a later compaction.
 */
#include "undohistory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fileio.h"
#include "outputfile.h"
#include "sidefiles.h"
#include "statefolder.h"

namespace vexmoor {

namespace {

constexpr char MAGIC[] = "VXUNDO01";
constexpr size_t MAGIC_BYTES = sizeof MAGIC - 1;
// The mark (8 bytes), the last id given out (8) and the CRC-32 of those 16 bytes (4).
constexpr int64_t HEAD_BYTES = 20;
constexpr size_t FRAME_HEAD = 5;                   // the length and the type
constexpr size_t FRAME_BYTES = FRAME_HEAD + 4;     // and the CRC
constexpr uint32_t BODY_MAX = uint32_t(64) << 20;  // far more than a chunk holds
constexpr size_t READ_BLOCK = size_t(1) << 20;
constexpr int64_t COMPACT_SLACK = int64_t(1) << 20;  // dropped bytes that are left in place
constexpr size_t NAME_BASE_MAX = 100;                // of the map's name within the history's
constexpr off_t WRITER_BYTE = 0;                     // of the lock file: held while a session appends
constexpr off_t FIRST_SLOT = 1;                      // each running session holds a byte of its own
// Slots run from 1 to 0x7FFFFFFF, so a session's byte is never the writer's byte 0 and its offset
// fits in 31 bits.
constexpr uint64_t SLOTS = 0x7FFFFFFF;

// These values stand in the files, so a kind keeps its number; a new kind needs a new one, which
// IndexRecord passes over where it is not known.
enum RecordType : uint8_t { BEGIN = 1, CHUNK = 2, END = 3, UNDONE = 4, REDONE = 5 };

// The fields in the order the chunks keep them, and their sizes.
constexpr uint8_t FIELD_ORDER[] = {TERRAIN_FIELD, STRUCTURE_FIELD, SCOUTED_FIELD, ITEMS_FIELD};
constexpr size_t ITEM_BYTES = 6;

// The structure and the scouted mark take a whole byte each in a chunk, although they share bui in
// a square.
size_t FieldBytes(uint8_t field) { return field == ITEMS_FIELD ? ITEM_BYTES : 1; }

// Reads FieldBytes(field) bytes at `in`. The two parts of bui are masked in separately, so setting
// one keeps the other, whichever comes first.
void SetField(square& s, uint8_t field, const uint8_t* in) {
    switch (field) {
    case TERRAIN_FIELD: s.ter = in[0]; break;
    case STRUCTURE_FIELD: s.bui = uint8_t((s.bui & SCOUTED) | (in[0] & ~SCOUTED)); break;
    case SCOUTED_FIELD: s.bui = uint8_t((s.bui & ~SCOUTED) | (in[0] & SCOUTED)); break;
    default:
        for (int k = 0; k < 3; k++) s.item[k] = int16_t(GetLE16(in + 2 * k));
    }
}

void PutLE64(uint8_t* p, uint64_t v) {
    PutLE32(p, uint32_t(v));
    PutLE32(p + 4, uint32_t(v >> 32));
}

uint64_t GetLE64(const uint8_t* p) { return GetLE32(p) | uint64_t(GetLE32(p + 4)) << 32; }

void AddByte(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void AddLE32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    PutLE32(&out[out.size() - 4], v);
}
void AddLE64(std::vector<uint8_t>& out, uint64_t v) {
    out.resize(out.size() + 8);
    PutLE64(&out[out.size() - 8], v);
}

// A record of `type` begun at the end of `out`; FinishRecord fills in its
// length and CRC once its body follows.
size_t StartRecord(std::vector<uint8_t>& out, uint8_t type) {
    const size_t at = out.size();
    out.resize(at + FRAME_HEAD);
    out[at + 4] = type;
    // An offset and not a pointer, since the bytes move when `out` grows while the body is added.
    return at;
}

// The length counts the body alone, while the CRC covers length, type and body. An UNDONE record
// has a body of 16 bytes (id and session): its length says 16, the CRC is taken over 21 bytes, and
// the whole record is 25.
void FinishRecord(std::vector<uint8_t>& out, size_t at) {
    PutLE32(&out[at], uint32_t(out.size() - at - FRAME_HEAD));
    const uint32_t sum = Crc32(&out[at], out.size() - at);
    AddLE32(out, sum);
}

// Bytes of the body read in turn; a read past its end marks it bad.
struct BodyReader {
    const uint8_t* p;
    size_t left;
    // Stays set once a read has failed, so a caller can take several values, the missing ones
    // reading as 0, and test once before it uses them.
    bool bad = false;

    const uint8_t* Take(size_t n) {
        if (n > left) {
            bad = true;
            return nullptr;
        }
        const uint8_t* at = p;
        p += n;
        left -= n;
        return at;
    }
    uint8_t U8() {
        const uint8_t* b = Take(1);
        return b ? b[0] : 0;
    }
    uint32_t U32() {
        const uint8_t* b = Take(4);
        return b ? GetLE32(b) : 0;
    }
    uint64_t U64() {
        const uint8_t* b = Take(8);
        return b ? GetLE64(b) : 0;
    }
};

// The file's bytes through a buffer of a block or more.
struct FileReader {
    int fd;
    int64_t size;
    std::vector<uint8_t> buf;
    int64_t start = 0;
    size_t len = 0;

    // Bytes [at, at + n) of the file, or null when the file ends before.
    const uint8_t* Get(int64_t at, size_t n) {
        if (at < 0 || at + int64_t(n) > size) return nullptr;
        // The pointer given out is good until the next Get, which may read another block into the
        // same buffer.
        if (at >= start && at + int64_t(n) <= start + int64_t(len)) return &buf[size_t(at - start)];
        // At least a block is read, so that a run of small records costs few reads, but never past
        // the end of the file. A record longer than a block makes the buffer as long as it needs.
        const size_t want = size_t(std::min<int64_t>(std::max(n, READ_BLOCK), size - at));
        buf.resize(want);
        start = at;
        len = ReadAt(fd, buf.data(), want, off_t(at));
        return len >= n ? buf.data() : nullptr;
    }
};

// One whole record at `at`: its type and body; false where the history ends.
bool RecordAt(FileReader& r, int64_t at, uint8_t* type, const uint8_t** body, uint32_t* len) {
    const uint8_t* head = r.Get(at, FRAME_HEAD);
    if (!head) return false;
    // Copied out before the second Get, which may refill the buffer that `head` points into.
    const uint32_t n = GetLE32(head);
    if (n > BODY_MAX) return false;
    const uint8_t* rec = r.Get(at, FRAME_BYTES + n);
    // A record cut short, a wrong length and changed bytes all end here in the same way, and
    // callers take it as the end of what can be read.
    if (!rec || GetLE32(rec + FRAME_HEAD + n) != Crc32(rec, FRAME_HEAD + n)) return false;
    *type = rec[4];
    *body = rec + FRAME_HEAD;
    *len = n;
    return true;
}

// A binary search, which needs h.steps in rising order of id. The pointer holds until steps are
// added to or dropped from the index.
StepInfo* FindStep(History& h, uint64_t id) {
    auto it =
        std::lower_bound(h.steps.begin(), h.steps.end(), id, [](const StepInfo& s, uint64_t v) { return s.id < v; });
    return it != h.steps.end() && it->id == id ? &*it : nullptr;
}

// The first set bit of `count` bits, -1 when none is.
int64_t FirstBit(const uint8_t* bits, int64_t count) {
    // Goes byte by byte, lowest bit first, as AppendChunkRecord lays the bits out: the bytes 0x00
    // 0x04 give 8 + 2 = 10.
    for (int64_t k = 0; k < (count + 7) / 8; k++)
        if (bits[k]) return k * 8 + std::countr_zero(unsigned(bits[k]));
    return -1;
}

// Takes a whole record into the index; false for a body that makes no sense
// (which ends the history as a torn record does).
bool IndexRecord(History& h, uint8_t type, const uint8_t* body, uint32_t len, int64_t at) {
    BodyReader b{body, len};
    const uint64_t id = b.U64();
    if (b.bad) return false;
    // Raised by records of dropped steps too, so that their ids are not given out again.
    h.last_id = std::max(h.last_id, id);
    if (type == BEGIN) {
        StepInfo s;
        s.id = id;
        s.session = b.U64();
        s.kind = b.U8();
        s.fields = b.U8();
        s.apart = b.U8() & 1;
        s.begin = at;
        s.bytes = int64_t(FRAME_BYTES + len);
        if (b.bad) return false;
        // A step enters only with an id above the last one's, which keeps the order FindStep
        // searches by; BEGIN records of steps already dropped stay out.
        if (id >= h.dropped_below && (h.steps.empty() || h.steps.back().id < id)) h.steps.push_back(s);
        return true;
    }
    StepInfo* s = FindStep(h, id);
    if (!s) return true;  // of a dropped step
    // `bytes` is what the step takes up in the log, for CompactIfFull to weigh. The chunks of a
    // step apart lie in another file and are left out.
    if (type != CHUNK || !s->apart) s->bytes += int64_t(FRAME_BYTES + len);
    switch (type) {
    case CHUNK: {
        const uint32_t count = b.U32();
        Area a;
        a.x = int32_t(b.U32());
        a.y = int32_t(b.U32());
        a.width = int32_t(b.U32());
        a.height = int32_t(b.U32());
        b.U8();
        const int64_t squares = SquaresIn(a);
        const uint8_t* bits = b.Take(size_t((squares + 7) / 8));
        if (b.bad) return false;
        s->changes += count;
        // Only the first chunk with a change sets the place. Squares go column by column: in an
        // area at x 10, y 5 with height 4, bit 6 is the square x = 10 + 6 / 4 = 11, y = 5 + 6 % 4
        // = 7.
        if (s->first_x < 0 && count > 0) {
            const int64_t k = FirstBit(bits, squares);
            if (k >= 0) {
                s->first_x = a.x + int(k / a.height);
                s->first_y = a.y + int(k % a.height);
            }
        }
        return true;
    }
    case END:
        // The total replaces the sum of the chunks seen so far. For another session's step apart
        // it is the one count the log gives, as its chunks are not there.
        s->changes = int64_t(b.U64());
        s->first_x = int32_t(b.U32());
        s->first_y = int32_t(b.U32());
        s->ended = true;
        return !b.bad;
    case UNDONE:
    case REDONE: s->done = type == REDONE; return true;
    }
    return true;  // a kind of record this version does not know
}

// The records of `bytes` (whole, just written at `at`) into the index.
void IndexRecords(History& h, const std::vector<uint8_t>& bytes, int64_t at) {
    for (size_t p = 0; p + FRAME_BYTES <= bytes.size();) {
        const uint32_t n = GetLE32(&bytes[p]);
        IndexRecord(h, bytes[p + 4], &bytes[p + FRAME_HEAD], n, at + int64_t(p));
        // Steps on by the stated length with no CRC test, so `bytes` must hold whole records from
        // StartRecord and FinishRecord.
        p += FRAME_BYTES + n;
    }
}

// RemoveStrayApart reads the id back out of this name, so the two have to change together.
std::string ApartPath(const History& h, uint64_t id) { return h.path + "-" + std::to_string(id); }

// Steps dropped once those after them hold KEPT_CHANGES changes, with their
// files apart (under the writer's lock).
void DropOld(History& h) {
    int64_t later = 0;
    // Goes from the newest step back and tests before it adds. Were KEPT_CHANGES 100, steps of 50,
    // 60 and 70 changes (oldest first) would add up to 70, then 130, and the step of 50 would go.
    // The step that crosses the mark is itself kept.
    for (size_t k = h.steps.size(); k-- > 0;) {
        if (later >= KEPT_CHANGES) {
            // The records of these steps are still in the log; this mark keeps their ids out of
            // the index.
            h.dropped_below = h.steps[k].id + 1;
            for (size_t d = 0; d <= k; d++)
                if (h.steps[d].apart) unlink(ApartPath(h, h.steps[d].id).c_str());
            h.steps.erase(h.steps.begin(), h.steps.begin() + std::ptrdiff_t(k) + 1);
            return;
        }
        later += h.steps[k].changes;
    }
}

// Reads the records from h.end up to `size` into the index.
void IndexFileRecords(History& h, int64_t size) {
    FileReader r{h.fd, size, {}};
    int64_t at = h.end;
    uint8_t type;
    const uint8_t* body;
    uint32_t len;
    while (RecordAt(r, at, &type, &body, &len) && IndexRecord(h, type, body, len, at)) at += int64_t(FRAME_BYTES + len);
    // Just past the last good record: the place where Refresh cuts the file and the next append
    // begins.
    h.end = at;
}

// The header carries last_id because a compaction may remove the very records that showed it, and
// ids must go on rising after that.
std::vector<uint8_t> HeaderBytes(uint64_t last_id) {
    std::vector<uint8_t> head(HEAD_BYTES);
    std::memcpy(head.data(), MAGIC, MAGIC_BYTES);
    PutLE64(&head[MAGIC_BYTES], last_id);
    PutLE32(&head[16], Crc32(head.data(), 16));
    return head;
}

// A history of the header and `records`, in place of whatever the name held.
bool WriteWhole(const History& h, const std::vector<uint8_t>& records, std::string* error) {
    OutputFile out;
    if (!out.Begin(h.path, error)) return false;
    // The file under the name stays as it is until Finish, so a failed write does not cost the old
    // history.
    const std::vector<uint8_t> head = HeaderBytes(h.last_id);
    if (!WriteAll(out.fd(), head.data(), head.size()) || !WriteAll(out.fd(), records.data(), records.size())) {
        *error = Reason("Can't write", h.path, errno);
        return false;
    }
    return out.Finish(error);
}

// Opens the file at h.path, writing a new one when there is none or it is
// not a history (under the writer's lock); the index starts again.
bool OpenHistoryFile(History& h, std::string* error) {
    if (h.fd >= 0) close(h.fd);
    h.fd = -1;
    // Two tries: when the first finds no file, or one that is not a history, it writes an empty
    // history under the name, and the second opens that.
    for (int tries = 0; tries < 2; tries++) {
        const int fd = open(h.path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        // ELOOP is what O_NOFOLLOW gives for a symbolic link; like a missing file, it leads to a
        // new history in its place.
        if (fd < 0 && errno != ENOENT && errno != ELOOP) {
            *error = Reason("Can't open the undo history", h.path, errno);
            return false;
        }
        struct stat st;
        uint8_t head[HEAD_BYTES];
        const bool ours = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          ReadAt(fd, head, sizeof head, 0) == sizeof head &&
                          std::memcmp(head, MAGIC, MAGIC_BYTES) == 0 && GetLE32(head + 16) == Crc32(head, 16);
        if (ours) {
            h.fd = fd;
            h.dev = st.st_dev;
            h.ino = st.st_ino;
            h.end = HEAD_BYTES;
            // The larger of the two, so that ids this session has already seen are not used again
            // in a file that replaced the old one.
            h.last_id = std::max(h.last_id, GetLE64(head + MAGIC_BYTES));
            h.steps.clear();
            h.dropped_below = 0;
            return true;
        }
        if (fd >= 0) close(fd);
        if (!WriteWhole(h, {}, error)) return false;
    }
    *error = "Can't open the undo history '" + h.path + "': it keeps changing";
    return false;
}

// The writer's lock on the lock file, for as long as it lives.
struct WriterLock {
    // The lock belongs to the open descriptor, so two histories opened in one process still shut
    // each other out. It must not be nested on one History: the second lock would succeed at once,
    // and its destructor would free the byte while the first still counts on it.
    int fd;
    bool held;

    explicit WriterLock(const History& h) : fd(h.lock_fd) {
        // Zeroed because the F_OFD commands want l_pid to be 0.
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = WRITER_BYTE;
        l.l_len = 1;
        int r;
        // Waits as long as another session holds the byte; a signal that breaks the wait starts it
        // again.
        while ((r = fcntl(fd, F_OFD_SETLKW, &l)) != 0 && errno == EINTR) {}
        held = r == 0;
    }
    ~WriterLock() {
        if (!held) return;
        struct flock l {};
        l.l_type = F_UNLCK;
        l.l_whence = SEEK_SET;
        l.l_start = WRITER_BYTE;
        l.l_len = 1;
        fcntl(fd, F_OFD_SETLK, &l);
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
};

// Under the writer's lock: what others appended (or a new file that
// replaced this one), a torn tail cut off.
bool Refresh(History& h, std::string* error) {
    struct stat st;
    // A compaction in another session puts a new file under the name. This descriptor would then
    // still lead to the old one, and records appended there would be lost to everyone else, so
    // device and inode are compared each time.
    if (h.fd < 0 || stat(h.path.c_str(), &st) != 0 || st.st_dev != h.dev || st.st_ino != h.ino) {
        if (!OpenHistoryFile(h, error)) return false;
    }
    if (fstat(h.fd, &st) != 0) {
        *error = Reason("Can't read the undo history", h.path, errno);
        return false;
    }
    IndexFileRecords(h, st.st_size);
    // Bytes past h.end are no readable record. With the lock held no one is half-way through an
    // append to the log, so they can be cut, and the next record then follows straight on the last
    // good one.
    if (st.st_size > h.end && ftruncate(h.fd, off_t(h.end)) != 0) {
        *error = Reason("Can't write", h.path, errno);
        return false;
    }
    DropOld(h);
    return true;
}

// Reads the errno that the lock's constructor left, so it has to be called directly after it,
// before any other system call.
bool Locked(const WriterLock& lock, const History& h, std::string* error) {
    if (lock.held) return true;
    *error = Reason("Can't lock the undo history", h.lock_path, errno);
    return false;
}

// Appends whole records at the end (under the lock, after Refresh); a
// failed write leaves the file as it was.
bool AppendRecords(History& h, const std::vector<uint8_t>& bytes, std::string* error) {
    if (!WriteAt(h.fd, bytes.data(), bytes.size(), off_t(h.end))) {
        // Saved first, as the cut below may overwrite it and the reason should tell of the write.
        const int err = errno;
        if (ftruncate(h.fd, off_t(h.end)) != 0) {}
        *error = Reason("Can't write", h.path, err);
        return false;
    }
    // Indexes the same bytes at the place they were written, so the next Refresh starts behind
    // them and does not count them twice.
    IndexRecords(h, bytes, h.end);
    h.end += int64_t(bytes.size());
    return true;
}

// Removes the files apart of steps the history no longer holds (a session
// stopped between making one and recording its step).
void RemoveStrayApart(const History& h) {
    const std::string folder = FolderOf(h.path), prefix = BaseOf(h.path) + "-";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) continue;
        const std::string number = name.substr(prefix.size());
        // Only names that end in nothing but digits can be a step's file; others with the same
        // prefix are left alone.
        if (number.find_first_not_of("0123456789") != std::string::npos) continue;
        const StepInfo* s = FindStep(const_cast<History&>(h), std::stoull(number));
        // BeginStep makes a file apart and records its step under one hold of the writer's lock,
        // and this runs under that lock, so the new file of a running session is not taken for a
        // stray.
        if (!s || !s->apart) unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
}

// Writes the kept steps' records again when the dropped ones fill most of
// the file (under the lock, after Refresh).
bool CompactIfFull(History& h, std::string* error) {
    int64_t live = 0;
    for (const StepInfo& s : h.steps) live += s.bytes;
    // With 3 MiB of live records the log is written again once it holds more than 2 * 3 + 1 = 7
    // MiB. The slack keeps a small history from being rewritten over and over.
    if (h.end - HEAD_BYTES <= 2 * live + COMPACT_SLACK) return true;
    std::vector<uint8_t> kept;
    FileReader r{h.fd, h.end, {}};
    uint8_t type;
    const uint8_t* body;
    uint32_t len;
    for (int64_t at = HEAD_BYTES; at < h.end && RecordAt(r, at, &type, &body, &len); at += int64_t(FRAME_BYTES + len))
        if (len >= 8 && FindStep(h, GetLE64(body))) kept.insert(kept.end(), body - FRAME_HEAD, body + len + 4);
    const std::vector<uint64_t> redo = h.redo;
    if (!WriteWhole(h, kept, error) || !OpenHistoryFile(h, error)) return false;
    h.redo = redo;
    // Indexes the new file from its start, as each kept step's `begin` may have moved.
    if (!Refresh(h, error)) return false;
    RemoveStrayApart(h);
    return true;
}

std::string HistoryName(const std::string& real, dev_t dev, ino_t ino) {
    // The readable part is there for people: "my map" becomes "my_map", and long names are cut.
    // Two maps may share it.
    std::string base = BaseOf(real).substr(0, NAME_BASE_MAX);
    for (char& c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    // Device, inode and the CRC of the full path tell such maps apart. A map moved to another
    // path, or replaced by a new file, therefore gets a history of its own.
    char tag[64];
    std::snprintf(tag, sizeof tag, ".%ju-%ju-%08x", uintmax_t(dev), uintmax_t(ino),
                  unsigned(Crc32(reinterpret_cast<const uint8_t*>(real.data()), real.size())));
    return base + tag;
}

bool LockSlot(int fd, uint64_t session, short type, int cmd, struct flock* l) {
    *l = {};
    l->l_type = type;
    l->l_whence = SEEK_SET;
    // The session's number modulo SLOTS picks its byte, so two numbers can fall on one slot;
    // OpenHistory draws again when that happens with a running session.
    l->l_start = FIRST_SLOT + off_t(session % SLOTS);
    l->l_len = 1;
    return fcntl(fd, cmd, l) == 0;
}

uint64_t NewSession() {
    uint64_t v = 0;
    // Without random bytes, the process id in the upper half and the time in the lower still make
    // different numbers for programs running side by side.
    if (getrandom(&v, sizeof v, 0) != sizeof v) v = uint64_t(getpid()) << 32 ^ uint64_t(time(nullptr));
    return v ? v : 1;
}

// The records of one whole step made of `chunk`.
std::vector<uint8_t> EndRecord(uint64_t id, int64_t changes, int first_x, int first_y) {
    std::vector<uint8_t> out;
    const size_t at = StartRecord(out, END);
    AddLE64(out, id);
    AddLE64(out, uint64_t(changes));
    // A place of -1 (no change known) is stored as 0xFFFFFFFF and comes back as -1 through the
    // int32_t cast in IndexRecord.
    AddLE32(out, uint32_t(first_x));
    AddLE32(out, uint32_t(first_y));
    FinishRecord(out, at);
    return out;
}

// The records of a step's start and, with `chunk` (whose first change is
// at first_x, first_y), of the whole step.
std::vector<uint8_t> StepRecords(uint64_t id, uint64_t session, uint8_t kind, uint8_t fields, bool apart,
                                 const std::string& text, const StepChunk* chunk, int64_t changes, int first_x,
                                 int first_y) {
    std::vector<uint8_t> out;
    size_t at = StartRecord(out, BEGIN);
    AddLE64(out, id);
    AddLE64(out, session);
    AddByte(out, kind);
    AddByte(out, fields);
    AddByte(out, apart ? 1 : 0);
    // The length is kept in 16 bits, so a longer text is cut at 65535 bytes.
    const size_t n = std::min<size_t>(text.size(), UINT16_MAX);
    out.resize(out.size() + 2);
    PutLE16(&out[out.size() - 2], uint16_t(n));
    out.insert(out.end(), text.begin(), text.begin() + std::ptrdiff_t(n));
    FinishRecord(out, at);
    // With a chunk the whole step is built here and goes out in one append; without one, the
    // chunks and the END follow through AppendChunks and EndStep.
    if (chunk) {
        const std::vector<uint8_t> c = ChunkRecord(id, *chunk);
        out.insert(out.end(), c.begin(), c.end());
        const std::vector<uint8_t> e = EndRecord(id, changes, first_x, first_y);
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// Fills one field of the squares before and then after, whose vectors the caller has already sized
// to the number of changes. Tag 0 is one value for all of them, tag 1 a value for each: the items
// of 3 changed squares take 6 bytes or 18.
bool ReadPlanes(BodyReader& b, StepChunk& c, uint8_t field) {
    const size_t size = FieldBytes(field);
    for (std::vector<square>* plane : {&c.before, &c.after}) {
        const uint8_t tag = b.U8();
        const uint8_t* v = b.Take(tag == 0 ? size : size * plane->size());
        if (b.bad || tag > 1) return false;
        for (size_t k = 0; k < plane->size(); k++) SetField((*plane)[k], field, v + (tag == 0 ? 0 : k * size));
    }
    return true;
}

bool DecodeChunk(const uint8_t* body, uint32_t len, StepChunk& c) {
    BodyReader b{body, len};
    b.U64();
    const uint32_t count = b.U32();
    c.area.x = int32_t(b.U32());
    c.area.y = int32_t(b.U32());
    c.area.width = int32_t(b.U32());
    c.area.height = int32_t(b.U32());
    c.fields = b.U8() & ALL_FIELDS;
    const int64_t squares = SquaresIn(c.area);
    // Tested before the vectors are sized, so a wrong count cannot ask for more squares than the
    // area has.
    if (b.bad || count > squares) return false;
    const uint8_t* bits = b.Take(size_t((squares + 7) / 8));
    if (b.bad) return false;
    c.changed = SquareBits(squares);
    int64_t set = 0;
    for (int64_t k = 0; k < squares; k++)
        if ((bits[k >> 3] >> (k & 7)) & 1) {
            c.changed.Set(k);
            set++;
        }
    // Values are matched to squares by the order of the set bits, so a count that differs from
    // them would put values on the wrong squares.
    if (set != count) return false;
    c.before.assign(count, square{});
    c.after.assign(count, square{});
    // AppendChunkRecord writes no planes for a chunk without changes, so there is nothing more to
    // read.
    if (count == 0) return true;
    for (uint8_t field : FIELD_ORDER)
        if ((c.fields & field) && !ReadPlanes(b, c, field)) return false;
    return true;
}

std::string Damaged(const History& h) { return "The undo history '" + h.path + "' is damaged"; }

// A step's file apart, open to read for as long as it lives.
struct ApartFile {
    int fd = -1;
    int64_t size = 0;

    ApartFile(const History& h, const StepInfo& s) {
        // fd stays -1 for a step that is not apart, as it does when the file cannot be opened;
        // callers tell the two by s.apart.
        if (!s.apart) return;
        fd = open(ApartPath(h, s.id).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0) size = st.st_size;
    }
    ~ApartFile() {
        if (fd >= 0) close(fd);
    }
    ApartFile(const ApartFile&) = delete;
    ApartFile& operator=(const ApartFile&) = delete;
};

// What the whole records of another session's step apart, stopped before its
// end, changed.
void CountApart(History& h, StepInfo& s) {
    ApartFile apart(h, s);
    // Starts from zero because IndexRecord adds each chunk's count to the step, and StepToUndo may
    // come here for the same step more than once.
    s.changes = 0;
    s.first_x = s.first_y = -1;
    FileReader r{apart.fd, apart.size, {}};
    uint8_t type;
    const uint8_t* body;
    uint32_t len;
    for (int64_t at = 0; apart.fd >= 0 && RecordAt(r, at, &type, &body, &len); at += int64_t(FRAME_BYTES + len))
        if (len >= 8 && GetLE64(body) == s.id) IndexRecord(h, type, body, len, at);
}

}  // namespace

History::~History() {
    if (fd >= 0) close(fd);
    // Closing this descriptor frees the session's slot, after which other sessions see it as ended
    // and may undo its steps.
    if (lock_fd >= 0) close(lock_fd);
    if (apart_fd >= 0) close(apart_fd);
}

bool OpenHistory(const std::string& db, History& h, std::string* error, const std::string& folder) {
    MapPlace place;
    std::string undo = folder;
    if (!LocateMap(db, &place, error) || (undo.empty() && !StateFolder("undo", &undo, error))) return false;
    const std::string name = undo + "/" + HistoryName(place.real, place.dev, place.ino);
    h.path = name + ".undo";
    h.lock_path = name + ".lock";
    h.lock_fd = open(h.lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (h.lock_fd < 0) {
        *error = Reason("Can't open", h.lock_path, errno);
        return false;
    }
    struct flock l;
    // Draws a new number for as long as another session holds its slot. The byte then stays locked
    // until lock_fd is closed, a crash included, and that is how SessionRunning knows a live
    // session.
    do h.session = NewSession();
    while (!LockSlot(h.lock_fd, h.session, F_WRLCK, F_OFD_SETLK, &l) && errno == EAGAIN);
    // This first Refresh opens the log, or makes it, so the lock must be held by now.
    WriterLock lock(h);
    return Locked(lock, h, error) && Refresh(h, error);
}

bool RefreshHistory(History& h, std::string* error) {
    WriterLock lock(h);
    return Locked(lock, h, error) && Refresh(h, error);
}

bool BeginStep(History& h, uint8_t kind, uint8_t fields, const std::string& text, bool apart, uint64_t* id,
               std::string* error) {
    WriterLock lock(h);
    // Refresh comes first: the new id must be above those of other sessions, and the compaction
    // goes by the index.
    if (!Locked(lock, h, error) || !Refresh(h, error) || !CompactIfFull(h, error)) return false;
    *id = h.last_id + 1;
    // A history has one step apart open at a time; starting a step of either kind closes the file
    // of the one before.
    if (h.apart_fd >= 0) close(h.apart_fd);
    h.apart_fd = -1;
    h.apart_id = 0;
    if (apart) {
        const std::string path = ApartPath(h, *id);
        // Made before its BEGIN record is written, so a recorded step has had its file; a stop in
        // between leaves a stray that a later compaction removes. O_TRUNC empties such a stray
        // when its id is used again.
        h.apart_fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (h.apart_fd < 0) {
            *error = Reason("Can't write", path, errno);
            return false;
        }
        // From here on AppendChunks sends this step's records to its own file.
        h.apart_id = *id;
        h.apart_end = 0;
    }
    return AppendRecords(h, StepRecords(*id, h.session, kind, fields, apart, text, nullptr, 0, -1, -1), error);
}

void StartChunk(ChunkPlanes& c, const Area& area, uint8_t fields) {
    c.area = area;
    c.fields = fields;
    // One bit for each square, in words of 64: 130 squares take (130 + 63) / 64 = 3 words, all
    // cleared.
    c.changed.words.assign(size_t((SquaresIn(area) + 63) / 64), 0);
    c.count = 0;
    // clear() keeps the memory, so filling one ChunkPlanes again and again need not allocate each
    // time.
    for (auto& field : c.values)
        for (std::vector<uint8_t>& v : field) v.clear();
}

void AppendChunkRecord(std::vector<uint8_t>& out, uint64_t id, const ChunkPlanes& c) {
    const int64_t squares = SquaresIn(c.area);
    const size_t at = StartRecord(out, CHUNK);
    AddLE64(out, id);
    AddLE32(out, c.count);
    AddLE32(out, uint32_t(c.area.x));
    AddLE32(out, uint32_t(c.area.y));
    AddLE32(out, uint32_t(c.area.width));
    AddLE32(out, uint32_t(c.area.height));
    AddByte(out, c.fields);
    const size_t bits = out.size(), bytes = size_t((squares + 7) / 8);
    out.resize(bits + bytes);
    // Takes the bytes out of the words by shifts, so the file is the same whatever the machine's
    // byte order. Square 70 is bit 6 of word 1 and lands in byte 8, bit 6, where DecodeChunk looks
    // for it.
    for (size_t k = 0; k < bytes; k++) out[bits + k] = uint8_t(c.changed.words[k / 8] >> (8 * (k % 8)));
    // The test on count matters: on an empty plane v.size() - size would wrap round to a huge
    // length.
    for (int f = 0; c.count > 0 && f < 4; f++) {
        if (!(c.fields & FIELD_ORDER[f])) continue;
        const size_t size = FieldBytes(FIELD_ORDER[f]);
        for (const std::vector<uint8_t>& v : c.values[f]) {
            // All the same when each value equals the one after it.
            const bool same = std::memcmp(v.data(), v.data() + size, v.size() - size) == 0;
            AddByte(out, same ? 0 : 1);
            out.insert(out.end(), v.begin(), same ? v.begin() + std::ptrdiff_t(size) : v.end());
        }
    }
    FinishRecord(out, at);
}

std::vector<uint8_t> ChunkRecord(uint64_t id, const StepChunk& c) {
    ChunkPlanes p;
    StartChunk(p, c.area, c.fields);
    size_t n = 0;
    // `before` and `after` hold the changed squares alone, in the order of their bits, so n moves
    // on only at a set bit.
    for (int64_t k = 0; k < SquaresIn(c.area) && n < c.before.size(); k++)
        if (c.changed.Has(k)) {
            AddChange(p, k, c.before[n], c.after[n]);
            n++;
        }
    std::vector<uint8_t> out;
    AppendChunkRecord(out, id, p);
    return out;
}

bool AppendChunks(History& h, uint64_t id, const std::vector<uint8_t>& records, std::string* error) {
    return AppendChunks(h, id, std::vector<const std::vector<uint8_t>*>{&records}, error);
}

bool AppendChunks(History& h, uint64_t id, const std::vector<const std::vector<uint8_t>*>& parts, std::string* error) {
    // The test for 0 is needed because apart_id is 0 when no file apart is open.
    if (id != 0 && id == h.apart_id) {  // this session's alone: no lock
        for (const std::vector<uint8_t>* part : parts) {
            if (!WriteAt(h.apart_fd, part->data(), part->size(), off_t(h.apart_end))) {
                *error = Reason("Can't write", ApartPath(h, id), errno);
                return false;
            }
            IndexRecords(h, *part, h.apart_end);
            h.apart_end += int64_t(part->size());
        }
        return true;
    }
    // The lock is held for this call and not for the whole step, so records of other sessions may
    // come between a step's chunks; readers pick them out by id.
    WriterLock lock(h);
    if (!Locked(lock, h, error) || !Refresh(h, error)) return false;
    for (const std::vector<uint8_t>* part : parts)
        if (!part->empty() && !AppendRecords(h, *part, error)) return false;
    return true;
}

bool EndStep(History& h, uint64_t id, int64_t changes, std::string* error) {
    WriterLock lock(h);
    if (!Locked(lock, h, error) || !Refresh(h, error)) return false;
    // Looked up after Refresh, which may move or drop steps. For a step no longer in the index,
    // the place is written as -1, -1.
    const StepInfo* s = FindStep(h, id);
    if (!AppendRecords(h, EndRecord(id, changes, s ? s->first_x : -1, s ? s->first_y : -1), error)) return false;
    // A new change ends what could be done again; a step that changed nothing leaves the redo list
    // as it is.
    if (changes > 0) h.redo.clear();
    return true;
}

bool RecordChanges(History& h, uint8_t kind, uint8_t fields, const std::vector<SquareChange>& changes,
                   std::string* error) {
    if (changes.empty()) return true;
    std::vector<SquareChange> sorted = changes;
    // By column and then row, the order of the chunk's bits. The sort is stable, so changes of one
    // square stay in the order they were made, which the merging below relies on.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SquareChange& a, const SquareChange& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    // A square changed twice: from its first value to its last.
    std::vector<SquareChange> net;
    for (const SquareChange& c : sorted) {
        // Terrain that went from 3 to 5 and then from 5 to 7 becomes one change from 3 to 7.
        if (!net.empty() && net.back().x == c.x && net.back().y == c.y) net.back().after = c.after;
        else net.push_back(c);
    }
    int x0 = net[0].x, x1 = net[0].x, y0 = net[0].y, y1 = net[0].y;
    for (const SquareChange& c : net) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    StepChunk chunk;
    // The smallest area around all the changes. For x 4 to 6 and y 10 to 11 it is 3 wide and 2
    // high, and a change at (5, 11) gets bit (5 - 4) * 2 + 1 = 3.
    chunk.area = Area{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    chunk.fields = fields;
    chunk.changed = SquareBits(SquaresIn(chunk.area));
    for (const SquareChange& c : net) {
        chunk.changed.Set(int64_t(c.x - x0) * chunk.area.height + (c.y - y0));
        chunk.before.push_back(c.before);
        chunk.after.push_back(c.after);
    }
    WriterLock lock(h);
    if (!Locked(lock, h, error) || !Refresh(h, error) || !CompactIfFull(h, error)) return false;
    const uint64_t id = h.last_id + 1;
    if (!AppendRecords(
            h, StepRecords(id, h.session, kind, fields, false, "", &chunk, int64_t(net.size()), net[0].x, net[0].y),
            error))
        return false;
    h.redo.clear();
    return true;
}

bool FlushHistory(History& h, std::string* error) {
    if (!FlushFile(h.fd)) {
        *error = Reason("Can't write", h.path, errno);
        return false;
    }
    // The folder is flushed as well, since a new file's name is kept there and without it the
    // flushed records might not be found after a power cut.
    if (h.apart_fd >= 0 && (!FlushFile(h.apart_fd) || !FlushFolderOf(h.path))) {
        *error = Reason("Can't write", ApartPath(h, h.apart_id), errno);
        return false;
    }
    return true;
}

bool StepToUndo(History& h, StepInfo* step, std::string* error) {
    *step = StepInfo{};
    if (!RefreshHistory(h, error)) return false;
    for (size_t k = h.steps.size(); k-- > 0;) {
        StepInfo& s = h.steps[k];
        // Steps already undone are passed over, and so are those of other sessions still running;
        // the steps of sessions that have ended can be taken back by anyone.
        if (!s.done || (s.session != h.session && SessionRunning(h, s.session))) continue;
        // A stopped session's step apart tells its squares only in its own file.
        if (s.apart && !s.ended && s.session != h.session) CountApart(h, s);
        if (s.changes == 0) continue;
        *step = s;
        return true;
    }
    // Nothing to undo is no error: the step keeps id 0.
    return true;
}

bool StepToRedo(History& h, StepInfo* step, std::string* error) {
    *step = StepInfo{};
    if (!RefreshHistory(h, error)) return false;
    while (!h.redo.empty()) {
        const StepInfo* s = FindStep(h, h.redo.back());
        if (s && !s->done) {
            *step = *s;
            return true;
        }
        // Dropped from the history since, or already done again by another session; the entry
        // below it is tried next.
        h.redo.pop_back();
    }
    return true;
}

bool MarkStep(History& h, uint64_t id, bool done, std::string* error) {
    WriterLock lock(h);
    if (!Locked(lock, h, error) || !Refresh(h, error)) return false;
    std::vector<uint8_t> out;
    const size_t at = StartRecord(out, done ? REDONE : UNDONE);
    AddLE64(out, id);
    AddLE64(out, h.session);
    FinishRecord(out, at);
    // The append also indexes the mark, and that is what changes the step's `done`.
    if (!AppendRecords(h, out, error)) return false;
    // The last step undone is the first to come back: after undoing 7 and then 6, a redo gives 6
    // and then 7. The list lives in this session's memory alone.
    if (!done) h.redo.push_back(id);
    else if (!h.redo.empty() && h.redo.back() == id) h.redo.pop_back();
    return true;
}

bool StepText(const History& h, const StepInfo& s, std::string* text, std::string* error) {
    FileReader r{h.fd, h.end, {}};
    uint8_t type;
    const uint8_t* body;
    uint32_t len;
    // The index does not keep the text, so it is read from the log at s.begin. A compaction moves
    // records, so `s` must be taken from the index after the last one.
    if (!RecordAt(r, s.begin, &type, &body, &len) || type != BEGIN) {
        *error = Damaged(h);
        return false;
    }
    BodyReader b{body, len};
    // Skips the id, the session, the kind, the fields and the apart byte, 19 bytes in all, in the
    // order StepRecords writes them.
    b.Take(8 + 8 + 1 + 1 + 1);
    const uint8_t* n = b.Take(2);
    const uint8_t* t = n ? b.Take(GetLE16(n)) : nullptr;
    if (b.bad) {
        *error = Damaged(h);
        return false;
    }
    text->assign(reinterpret_cast<const char*>(t), GetLE16(n));
    return true;
}

bool ForEachChunk(const History& h, const StepInfo& s, const std::function<bool(const StepChunk&)>& f,
                  std::string* error) {
    ApartFile apart(h, s);
    if (s.apart && apart.fd < 0) {
        *error = Reason("Can't read", ApartPath(h, s.id), errno);
        return false;
    }
    FileReader r = s.apart ? FileReader{apart.fd, apart.size, {}} : FileReader{h.fd, h.end, {}};
    uint8_t type;
    const uint8_t* body;
    uint32_t len;
    // No chunk comes before its BEGIN, so the log is read from there; a file apart holds chunks
    // from its first byte.
    for (int64_t at = s.apart ? 0 : s.begin; at < r.size; at += int64_t(FRAME_BYTES + len)) {
        if (!RecordAt(r, at, &type, &body, &len) || len < 8) {
            if (s.apart) break;  // a step stopped half-way: its whole records count
            *error = Damaged(h);
            return false;
        }
        if (GetLE64(body) != s.id) continue;
        // This ends a step in the log. The END of a step apart is in the log too, so its own file
        // is read until the records run out.
        if (type == END) break;
        if (type != CHUNK) continue;
        StepChunk c;
        if (!DecodeChunk(body, len, c)) {
            *error = Damaged(h);
            return false;
        }
        // f stops the walk by returning false; *error is not touched here, so a reason has to come
        // from f.
        if (!f(c)) return false;
    }
    return true;
}

bool SessionRunning(const History& h, uint64_t session) {
    // A lock does not conflict with its own descriptor, so the query below would report this
    // session's slot as free.
    if (session == h.session) return true;
    struct flock l;
    // F_OFD_GETLK takes no lock: it overwrites l with the lock in the way, or sets l_type to
    // F_UNLCK when the slot is free.
    return LockSlot(h.lock_fd, session, F_WRLCK, F_OFD_GETLK, &l) && l.l_type != F_UNLCK;
}

}  // namespace vexmoor
