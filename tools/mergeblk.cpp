#include "mergeblk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "fileio.h"
#include "mapcheck.h"
#include "mapshare.h"
#include "number.h"
#include "toolsetup.h"
#include "worker.h"

namespace {

constexpr int64_t CHUNK_RECORDS = int64_t(1) << 20 >> 3;  // 1 MiB of squares per buffer
constexpr size_t CHUNK_BYTES = size_t(CHUNK_RECORDS) * SQUARE_BYTES;
constexpr int LIFT_BELOW = 100;

struct BlockArgs {
    std::string source, dest;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, width = 0, height = 0;
    bool over = false, crck = false;
    std::string command;  // as typed, for the record of the merge under way
};

void PrintUsage() {
    std::fputs("Usage:\n", stdout);
    std::fputs("mergeblk <source dbase> <dest.dbase> <x0> <y0> <x1> <y1> <width> <height> {over}\n", stdout);
    std::fputs("Copies a block which have a <widht> x <height> size, from upper-left\n", stdout);
    std::fputs("corner (x0,y0) in source to (x1,y1) in destination.\n", stdout);
    std::fputs("over switch on: direct overwrite to destination\n", stdout);
    std::fputs("('COPY' means intelligent merging of data, see doc file for details)\n", stdout);
    std::fputs("Warning: make a backup of the destination database before use\n", stdout);
}

// One open database: its descriptor and header.
struct Database {
    const std::string* name = nullptr;
    int fd = -1;
    MapHeader h{};
    int64_t Offset(int x, int y) const { return SquareOffset(x, y, h.YY); }
};

// Conflict lines go to the screen and to error.lst alike.
struct ConflictList {
    FILE* file = nullptr;
    const ToolSetup* setup = nullptr;
    void Report(int x, int y, const char* what) const {
        char line[96];
        size_t n = 0;
        std::memcpy(line, "Error (", 7);
        n = 7;
        n += FormatInt(ShownColumn(*setup, x), line + n);
        line[n++] = ',';
        n += FormatInt(ShownRow(*setup, y), line + n);
        line[n++] = ')';
        line[n++] = ':';
        line[n++] = ' ';
        size_t len = std::strlen(what);
        std::memcpy(line + n, what, len);
        n += len;
        line[n++] = '\n';
        std::fwrite(line, 1, n, stdout);
        std::fwrite(line, 1, n, file);
    }
};

// The `count` column runs of `run` records that start `stride` records apart
// from byte `first`; one transfer when the runs touch.
bool ReadRuns(int fd, uint8_t* buf, int64_t first, int64_t stride, int run, int count) {
    size_t bytes = size_t(run) * SQUARE_BYTES;
    if (stride == run) bytes *= size_t(count), count = 1;
    for (int k = 0; k < count; k++, buf += bytes, first += stride * SQUARE_BYTES)
        if (ReadAt(fd, buf, bytes, off_t(first)) != bytes) return false;
    return true;
}

bool WriteRuns(int fd, const uint8_t* buf, int64_t first, int64_t stride, int run, int count) {
    size_t bytes = size_t(run) * SQUARE_BYTES;
    if (stride == run) bytes *= size_t(count), count = 1;
    for (int k = 0; k < count; k++, buf += bytes, first += stride * SQUARE_BYTES)
        if (!WriteAt(fd, buf, bytes, off_t(first))) return false;
    return true;
}

// A record as one 64-bit word: terrain and structure in the low 16-bit lane,
// the three items in lanes 1 to 3.
[[gnu::always_inline]] inline uint64_t Record(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

[[gnu::always_inline]] inline void StoreRecord(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

constexpr uint64_t LANE_HIGH = 0x8000800080008000ULL, LANE_LOW = 0x7FFF7FFF7FFF7FFFULL;

// The high bit of each nonzero 16-bit lane, with no carry between lanes.
[[gnu::always_inline]] inline uint64_t NonZeroLanes(uint64_t x) { return (((x & LANE_LOW) + LANE_LOW) | x) & LANE_HIGH; }

// Item slots that a merge leaves as they are: packed to the front, and none
// a repeat of an earlier one (the same code, or the earlier one being it
// with 1000 added). Zero for such slots. Worked out on all lanes at once
// with no branch, so that a run of squares is worked out many at a time.
[[gnu::always_inline]] inline uint64_t Unsettled(uint64_t v) {
    constexpr uint64_t B = 0x0000800000000000ULL, C = 0x8000000000000000ULL;  // lanes of items 1, 2
    uint64_t nonzero = NonZeroLanes(v);
    uint64_t gaps = (nonzero >> 16) & ~nonzero & 0x0000800080000000ULL;  // an item after an empty slot
    uint64_t lifted = ((v & LANE_LOW) + 0x03E803E803E803E8ULL) ^ (v & LANE_HIGH);  // each lane + 1000
    uint64_t prev = NonZeroLanes(v ^ (v << 16));              // B: b != a, C: c != b
    uint64_t first = NonZeroLanes(v ^ (v << 32));             // C: c != a
    uint64_t prev_lifted = NonZeroLanes(lifted ^ (v << 16));  // B: b + 1000 != a, C: c + 1000 != b
    uint64_t first_lifted = NonZeroLanes(lifted ^ (v << 32)); // C: c + 1000 != a
    uint64_t fresh = prev & prev_lifted & (first | B) & (first_lifted | B);
    return gaps | (nonzero & (B | C) & ~fresh);
}

// The common squares of a merge: an empty source, an empty destination, or
// the same square on both sides, with settled items. Then there is no
// conflict and the result is one of the two squares with bit 6 of the
// structure byte cleared. False leaves d to MergeSquare.
[[gnu::always_inline]] inline bool QuickMerge(const uint8_t* s, uint8_t* d, uint64_t s_unsettled,
                                              uint64_t d_unsettled, bool crck) {
    uint64_t sv = Record(s), dv = Record(d);
    bool s_settled = s_unsettled == 0, d_settled = d_unsettled == 0;
    // With crck the source's codes may change, unless it has none.
    bool quick = ((sv == 0) & d_settled) | ((!crck) & (((dv == 0) & s_settled) | ((sv == dv) & d_settled)));
    if (!quick) return false;
    StoreRecord(d, (dv == 0 ? sv : dv) & ~(uint64_t{0x40} << 8));
    return true;
}

enum class Failure { none, read_source, read_dest, write_dest };

struct Copier {
    Copier(const BlockArgs& args, const Database& s, const Database& d, const ConflictList& c)
        : a(args), src(s), dst(d), conflicts(c) {}

    const BlockArgs& a;
    const Database& src;
    const Database& dst;
    const ConflictList& conflicts;
    // Two sets of buffers take turns: one is written while the next chunk
    // is read and merged.
    IoBuffer sbuf[2] = {IoBuffer(CHUNK_BYTES), IoBuffer(CHUNK_BYTES)};
    IoBuffer dbuf[2] = {IoBuffer(CHUNK_BYTES), IoBuffer(CHUNK_BYTES)};
    int turn = 0;
    Worker writer;

    // Columns [i0, i0 + count) of the block: read, merge or copy, and write
    // back unless `write` is off; conflicts are reported when `report` is on.
    // Within one pass, the reads of a chunk never meet the write still under
    // way: they lie past it in the direction of the pass.
    Failure Chunk(int i0, int count, bool report, bool write) {
        int h = a.height;
        int64_t first = dst.Offset(a.x1 + i0, a.y1);
        turn ^= 1;
        uint8_t* in = sbuf[turn].At(first);  // placed for the writes to the destination
        if (!ReadRuns(src.fd, in, src.Offset(a.x0 + i0, a.y0), src.h.YY, h, count)) return Failure::read_source;
        const uint8_t* out = in;
        if (!a.over) {
            uint8_t* merged = dbuf[turn].At(first);
            if (!ReadRuns(dst.fd, merged, first, dst.h.YY, h, count)) return Failure::read_dest;
            Merge(in, merged, size_t(count) * h, i0, report);
            out = merged;
        }
        int fd = dst.fd, stride = dst.h.YY;
        if (write && !writer.Start([=] { return WriteRuns(fd, out, first, stride, h, count); }))
            return Failure::write_dest;
        return Failure::none;
    }

    // The n squares at in (source) and out (destination), columns from i0
    // on; the result goes to out. Whether
    // the items are settled is worked out for a group of squares at a time
    // (vector code); the common squares are then merged on their bytes.
    void Merge(const uint8_t* in, uint8_t* out, size_t n, int i0, bool report) {
        constexpr size_t GROUP = 512;
        uint64_t s_unsettled[GROUP], d_unsettled[GROUP];
        for (size_t k0 = 0; k0 < n; k0 += GROUP) {
            size_t m = std::min(GROUP, n - k0);
            const uint8_t* sp = in + k0 * SQUARE_BYTES;
            uint8_t* dp = out + k0 * SQUARE_BYTES;
            auto settle = [&](size_t count) {
                for (size_t k = 0; k < count; k++) {
                    s_unsettled[k] = Unsettled(Record(sp + k * SQUARE_BYTES));
                    d_unsettled[k] = Unsettled(Record(dp + k * SQUARE_BYTES));
                }
            };
            if (m == GROUP) settle(GROUP);  // a fixed count, which the compiler vectorises
            else settle(m);
            for (size_t k = 0; k < m; k++) {
                const uint8_t* s = sp + k * SQUARE_BYTES;
                uint8_t* d = dp + k * SQUARE_BYTES;
                if (QuickMerge(s, d, s_unsettled[k], d_unsettled[k], a.crck)) continue;
                square merged = DecodeSquare(d);
                int found = MergeSquare(DecodeSquare(s), merged, a.crck);
                EncodeSquare(merged, d);
                if (report && found) {
                    size_t at = k0 + k;
                    Report(found, a.x1 + i0 + int(at / size_t(a.height)), a.y1 + int(at % size_t(a.height)));
                }
            }
        }
    }

    void Report(int found, int x, int y) const {
        if (found & TERRAIN_DIFFERS) conflicts.Report(x, y, "terrain type differs");
        if (found & STRUCTURE_DIFFERS) conflicts.Report(x, y, "structure differs");
        if (found & TOO_MANY_ITEMS) conflicts.Report(x, y, "too much plants and other stuffs");
    }

    // Every column of the block, in whole-column chunks, first to last or
    // last to first.
    Failure Pass(bool report, bool write, bool backward) {
        int per = int(std::max<int64_t>(1, CHUNK_RECORDS / a.height));
        int chunks = (a.width + per - 1) / per;
        for (int k = 0; k < chunks; k++) {
            int c = backward ? chunks - 1 - k : k;
            int i0 = c * per;
            Failure f = Chunk(i0, std::min(per, a.width - i0), report, write);
            if (f != Failure::none) {
                writer.Wait();
                return f;
            }
        }
        return writer.Wait() ? Failure::none : Failure::write_dest;
    }
};

bool SameFile(int fd1, int fd2) {
    struct stat s1, s2;
    return fstat(fd1, &s1) == 0 && fstat(fd2, &s2) == 0 && s1.st_dev == s2.st_dev &&
           s1.st_ino == s2.st_ino;
}

// A damaged file, a directory, a device or a FIFO gets one line naming it.
bool OpenDatabase(const std::string& name, int flags, Database& db) {
    db.name = &name;
    OpenedMap m;
    if (!OpenMap(name, flags, m)) {
        if (m.problem.empty()) std::printf("Can't find file %s\n", name.c_str());
        else std::printf("%s\n", m.problem.c_str());
        return false;
    }
    db.fd = m.fd;
    db.h = m.h;
    return true;
}

// Shared on the source, exclusive on the destination (once when they are
// one file), taken in the order of the files' device and inode numbers so
// that two runs between the same two files in opposite directions cannot
// wait on each other forever. Then the files are checked again as the lock
// holders left them. False after the line.
bool LockDatabases(Database& src, Database& dst) {
    struct Want {
        Database* db;
        MapLock kind;
        std::pair<dev_t, ino_t> id;
    } want[2];
    int n = 0;
    struct stat ss {}, ds {};
    fstat(src.fd, &ss);
    fstat(dst.fd, &ds);
    want[n++] = {&dst, MapLock::exclusive, {ds.st_dev, ds.st_ino}};
    if (!SameFile(src.fd, dst.fd)) want[n++] = {&src, MapLock::shared, {ss.st_dev, ss.st_ino}};
    if (n == 2 && want[1].id < want[0].id) std::swap(want[0], want[1]);
    for (int k = 0; k < n; k++) {
        Database& db = *want[k].db;
        if (!LockMapWaiting(db.fd, want[k].kind, *db.name)) {
            std::printf("Can't lock '%s': %s\n", db.name->c_str(), std::strerror(errno));
            return false;
        }
    }
    for (Database* db : {&src, &dst}) {
        std::string problem = RecheckMap(db->fd, *db->name, db->h);
        if (!problem.empty()) {
            std::printf("%s\n", problem.c_str());
            return false;
        }
    }
    return true;
}

// Whether the block, within one file, takes in squares of its own source:
// a stopped run has then changed what a second run would read.
bool OverlapsItself(const BlockArgs& a, const Database& src, const Database& dst) {
    return SameFile(src.fd, dst.fd) && a.x0 < a.x1 + a.width && a.x1 < a.x0 + a.width &&
           a.y0 < a.y1 + a.height && a.y1 < a.y0 + a.height;
}

// The record beside the destination until every square is on the disk. A
// record of another command is left as it is: that merge is still
// unfinished. `ours` is set when this run is to remove the record at its end.
bool RecordMerge(const BlockArgs& a, const Database& src, const Database& dst, bool* ours) {
    *ours = false;
    std::string found;
    if (ReadMergeRecord(a.dest, &found)) {
        if (found != MergeRecordText(a.command)) return true;
        if (OverlapsItself(a, src, dst)) {
            std::printf("'%s' holds an unfinished merge of a block onto itself, which running it again "
                        "cannot finish: restore the database from its backup\n",
                        a.dest.c_str());
            return false;
        }
        *ours = true;  // this very run, stopped before: it is on the disk already
        return true;
    }
    std::string error;
    if (!WriteMergeRecord(a.dest, a.command, &error)) {
        std::printf("%s\n", error.c_str());
        return false;
    }
    *ours = true;
    return true;
}

const char* BlockCheck(const BlockArgs& a, const MapHeader& s, const MapHeader& d) {
    if (a.x1 + a.width > d.XX || a.y1 + a.height > d.YY)
        return "The block you wanted to copy doesn't fit into the destination database.\n";
    if (a.x0 + a.width > s.XX) return "Invalid column in source database.\n";
    if (a.y0 + a.height > s.YY) return "Invalid row in source database.\n";
    return nullptr;
}

int CopyOpened(const BlockArgs& a, Database& src, Database& dst, const ToolSetup& setup) {
    if (const char* why = BlockCheck(a, src.h, dst.h)) {
        std::fputs(why, stdout);
        std::fputs("Command wasn't executed.\n", stdout);
        return 1;
    }
    for (const std::string* name : {&a.source, &a.dest})
        if (SameFileByName("error.lst", name->c_str())) {
            std::printf("Can't use error.lst: it is the database '%s'\n", name->c_str());
            return 1;
        }
    FILE* list = std::fopen("error.lst", "w");
    if (!list) {
        std::fputs("Can't create file error.lst\n", stdout);
        return 1;
    }
    bool recorded = false;
    if (!RecordMerge(a, src, dst, &recorded)) {
        std::fclose(list);
        return 1;
    }
    std::setvbuf(list, nullptr, _IOFBF, 1 << 20);
    ConflictList conflicts{list, &setup};
    Copier copier(a, src, dst, conflicts);

    // Within one file the block may overlap itself. Working from the end that
    // the destination lies beyond (as memmove does) reads every square before
    // it is overwritten, the result of reading the whole source block first;
    // the conflicts are then found by a pass of reads alone, in their order.
    Failure f;
    bool backward = SameFile(src.fd, dst.fd) && dst.Offset(a.x1, a.y1) > src.Offset(a.x0, a.y0);
    if (!backward) {
        f = copier.Pass(true, true, false);
    } else {
        f = a.over ? Failure::none : copier.Pass(true, false, false);
        if (f == Failure::none) f = copier.Pass(false, true, true);
    }
    // On the disk before the success line: the squares, then the list.
    if (f == Failure::none && !FlushFile(dst.fd)) f = Failure::write_dest;
    bool list_ok = std::fflush(list) == 0 && !std::ferror(list) && FlushFile(fileno(list));
    list_ok = std::fclose(list) == 0 && list_ok && FlushFolderOf("error.lst");
    // Removed while the destination is still locked, so that a run waiting
    // for it never takes this record for an unfinished merge.
    if (f == Failure::none && recorded) RemoveMergeRecord(a.dest);
    // Closed before the last line, so that a late write error is never
    // reported after the success message.
    if (close(dst.fd) != 0 && f == Failure::none) f = Failure::write_dest;
    dst.fd = -1;
    switch (f) {
        case Failure::read_source:
            std::printf("Error while reading '%s'\n", a.source.c_str());
            return 1;
        case Failure::read_dest:
            std::printf("Error while reading '%s'\n", a.dest.c_str());
            return 1;
        case Failure::write_dest:
            std::printf("Error while writing '%s'\n", a.dest.c_str());
            return 1;
        case Failure::none:
            break;
    }
    if (!list_ok) {
        std::fputs("Error while writing error.lst\n", stdout);
        return 1;
    }
    if (a.over) std::printf("Database '%s' have been overwritten successfully.\n", a.dest.c_str());
    else std::printf("Database '%s' have been updated successfully.\n", a.dest.c_str());
    return 0;
}

int CopyBlock(const BlockArgs& a, const ToolSetup& setup) {
    Database src, dst;
    int status = 1;
    if (OpenDatabase(a.source, O_RDONLY, src)) {
        if (OpenDatabase(a.dest, O_RDWR, dst)) {
            if (LockDatabases(src, dst)) {
                ReportUnfinishedMerge(a.source);
                if (a.dest != a.source) ReportUnfinishedMerge(a.dest);
                status = CopyOpened(a, src, dst, setup);
            }
            if (dst.fd >= 0) close(dst.fd);
        }
        close(src.fd);
    }
    return status;
}

// Arguments 3 to 8; false when one does not fit in 16 bits or the block's
// far edges would not (the block checks hold only while these sums fit).
bool ReadBlockNumbers(int args, char** argv, BlockArgs& a) {
    int* fields[] = {&a.x0, &a.y0, &a.x1, &a.y1, &a.width, &a.height};
    for (int k = 0; k < 6 && k + 3 <= args; k++) {
        int16_t v = 0;
        if (!DecimalInt16(argv[k + 3], &v)) return false;
        *fields[k] = v;
    }
    return a.x0 + a.width <= INT16_MAX && a.x1 + a.width <= INT16_MAX &&
           a.y0 + a.height <= INT16_MAX && a.y1 + a.height <= INT16_MAX;
}

}  // namespace

int MergeSquare(const square& s, square& d, bool crck) {
    int found = 0;
    if (s.ter != 0) {
        if (d.ter == 0) d.ter = s.ter;
        else if (d.ter != s.ter) found |= TERRAIN_DIFFERS;
    }

    uint8_t scouted = (s.bui | d.bui) & SCOUTED;
    uint8_t sb = s.bui & STRUCT_MASK, db = d.bui & STRUCT_MASK;
    if (sb != 0 && db == 0) db = sb;
    else if (sb != 0 && db != sb) found |= STRUCTURE_DIFFERS;
    d.bui = uint8_t(db | scouted);

    int16_t list[6];
    int n = 0;
    auto add = [&](int16_t code) {
        if (code == 0) return;
        for (int k = 0; k < n; k++)
            if (list[k] == code || list[k] == int16_t(code + STAR_MARK)) return;
        list[n++] = code;
    };
    for (int16_t code : d.item) add(code);
    for (int16_t code : s.item) add(crck && code != 0 && code < LIFT_BELOW ? int16_t(code + STAR_MARK) : code);
    if (n > 3) found |= TOO_MANY_ITEMS;
    // Slots past the list are emptied: a destination item behind an empty
    // slot has moved to the front and must not stay behind as a copy.
    for (int k = 0; k < 3; k++) d.item[k] = k < n ? list[k] : 0;
    return found;
}

int RunMergeblk(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
    std::fputs("\r\nVexmoor map copy program for ORVANE\n", stdout);
    int args = argc - 1;
    BlockArgs a;
    bool fits = ReadBlockNumbers(args, argv, a);
    if (args >= 9) {
        std::string_view flag = argv[9];
        if (flag == "over") a.over = true;
        else if (flag == "crck") a.crck = true;
        else {
            std::printf("Unrecognized flag: %s\n", argv[9]);
            return 1;
        }
        args--;
    }
    if (args != 8 || !fits || a.x0 < 0 || a.y0 < 0 || a.x1 < 0 || a.y1 < 0 || a.width < 1 ||
        a.height < 1) {
        PrintUsage();
        return 1;
    }
    a.source = argv[1];
    a.dest = argv[2];
    a.command = CommandLineText(argc, argv);
    ToolSetup setup;
    ReadToolSetup("setup.txt", setup);
    return CopyBlock(a, setup);
}
