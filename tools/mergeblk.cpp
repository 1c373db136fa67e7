#include "mergeblk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fileio.h"
#include "machine.h"
#include "mapaccess.h"
#include "mergerecord.h"
#include "number.h"
#include "quickmerge.h"
#include "toolsetup.h"
#include "worker.h"

namespace vexmoor {

namespace {

constexpr int64_t CHUNK_RECORDS = int64_t(1) << 20 >> 3;  // 1 MiB of squares per buffer
constexpr size_t CHUNK_BYTES = size_t(CHUNK_RECORDS) * SQUARE_BYTES;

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
    OpenedMap m;
    int64_t Offset(int x, int y) const { return SquareOffset(x, y, m.h.YY); }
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

// A run of changed squares to write back: squares [at, at + count) of the
// chunk's buffer, at byte `offset` of the destination.
struct Run {
    size_t at, count;
    int64_t offset;
};

// Squares are written back in blocks of a page of the file: a run covers the
// blocks that hold a changed square, from the first changed square to the
// last, with the unchanged ones between them (a page costs less than a call).
constexpr size_t RUN_BLOCK = 4096 / SQUARE_BYTES;

// Whether any of flags[k, end) has `bit` set.
bool AnyFlag(const uint8_t* flags, size_t k, size_t end, uint8_t bit) {
    uint64_t any = 0;
    for (; k + 8 <= end; k += 8) {
        uint64_t w;
        std::memcpy(&w, flags + k, sizeof w);
        any |= w;
    }
    for (; k < end; k++) any |= flags[k];
    return any & bit * 0x0101010101010101ULL;
}

// The first of flags[k, n) that has `bit` set, n when there is none; eight
// flags at a time.
size_t NextFlag(const uint8_t* flags, size_t k, size_t n, uint8_t bit) {
    const uint64_t mask = bit * 0x0101010101010101ULL;
    for (; k + 8 <= n; k += 8) {
        uint64_t w;
        std::memcpy(&w, flags + k, sizeof w);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        if (w & mask) return k + size_t(std::countr_zero(w & mask)) / 8;
    }
    while (k < n && !(flags[k] & bit)) k++;
    return k;
}

// The changed squares among flags[0, n), lying one after another in the
// file from byte `offset` on, as runs starting at square `base` of the buffer.
void AddRuns(const uint8_t* flags, size_t n, size_t base, int64_t offset, std::vector<Run>& runs) {
    size_t first = n, last = 0;  // the open run's first and last changed square
    auto close = [&] {
        if (first < n) runs.push_back({base + first, last + 1 - first, offset + int64_t(first) * SQUARE_BYTES});
        first = n;
    };
    for (size_t b = 0; b < n; b += RUN_BLOCK) {
        size_t end = std::min(n, b + RUN_BLOCK);
        if (!AnyFlag(flags, b, end, QUICK_CHANGED)) {
            close();
            continue;
        }
        if (first == n) first = NextFlag(flags, b, end, QUICK_CHANGED);
        last = end - 1;
        while (!(flags[last] & QUICK_CHANGED)) last--;
    }
    close();
}

// After the merge a square's flag holds QUICK_CHANGED and, from this bit on,
// the conflicts MergeSquare found.
constexpr int CONFLICT_SHIFT = 2;
constexpr uint8_t CONFLICTS = (TERRAIN_DIFFERS | STRUCTURE_DIFFERS | TOO_MANY_ITEMS) << CONFLICT_SHIFT;
static_assert(NEEDS_MERGE < 1 << CONFLICT_SHIFT, "the flags of the vector pass lie below the conflicts");

// The threads that merge a chunk's parts, the caller's included.
constexpr int MERGE_THREADS = 4;

enum class Failure { none, read_source, read_dest, write_dest };

// What one chunk of columns needs while it goes through the pipeline.
struct Slot {
    IoBuffer src{CHUNK_BYTES}, dst{CHUNK_BYTES};
    std::vector<uint8_t> flags = std::vector<uint8_t>(CHUNK_RECORDS);
    std::vector<Run> runs;
    int i0 = 0, count = 0;
    int64_t first = 0;  // destination offset of the chunk's first square
    Failure read = Failure::none;
};

struct Copier {
    Copier(const BlockArgs& args, const Database& s, const Database& d, const ConflictList& c)
        : a(args), src(s), dst(d), conflicts(c) {}

    const BlockArgs& a;
    const Database& src;
    const Database& dst;
    const ConflictList& conflicts;
    Slot slots[3];
    Worker second_reader;
    // Threads beside the caller's that merge parts of a chunk.
    std::vector<std::unique_ptr<Worker>> helpers = Helpers();

    static std::vector<std::unique_ptr<Worker>> Helpers() {
        std::vector<std::unique_ptr<Worker>> w;
        for (int k = 1; k < std::min(UsableCores(), MERGE_THREADS); k++) w.push_back(std::make_unique<Worker>());
        return w;
    }

    // Reads columns [i0, i0 + count) of the block from both files (the
    // source only with "over"), placed for the writes to the destination:
    // the source on this thread, the destination on a second one (with
    // "over", the second half of the source's columns). Within one pass,
    // the reads of a chunk never meet a write still under way: they lie
    // past it in the direction of the pass.
    bool Read(Slot& sl, int i0, int count) {
        sl.i0 = i0;
        sl.count = count;
        sl.first = dst.Offset(a.x1 + i0, a.y1);
        int own = a.over ? count / 2 : count;
        bool second_ok = true;
        second_reader.Start([&] {
            if (a.over) {
                uint8_t* half = sl.src.At(sl.first) + size_t(own) * size_t(a.height) * SQUARE_BYTES;
                second_ok = ReadRuns(src.m.fd, half, src.Offset(a.x0 + i0 + own, a.y0), src.m.h.YY, a.height, count - own);
            } else {
                second_ok = ReadRuns(dst.m.fd, sl.dst.At(sl.first), sl.first, dst.m.h.YY, a.height, count);
            }
            return true;
        });
        bool src_ok = ReadRuns(src.m.fd, sl.src.At(sl.first), src.Offset(a.x0 + i0, a.y0), src.m.h.YY, a.height, own);
        second_reader.Wait();
        if (!src_ok || (a.over && !second_ok)) sl.read = Failure::read_source;
        else if (!second_ok) sl.read = Failure::read_dest;
        return sl.read == Failure::none;
    }

    // Squares [k0, k1) of the chunk: the vector pass, then the rest square by
    // square, each square's conflicts kept in its flag for the report.
    void MergePart(Slot& sl, size_t k0, size_t k1) const {
        const uint8_t* in = sl.src.At(sl.first);
        uint8_t* out = sl.dst.At(sl.first);
        uint8_t* flags = sl.flags.data();
        QuickMerge(in + k0 * SQUARE_BYTES, out + k0 * SQUARE_BYTES, k1 - k0, a.crck, flags + k0);
        for (size_t k = NextFlag(flags, k0, k1, NEEDS_MERGE); k < k1; k = NextFlag(flags, k + 1, k1, NEEDS_MERGE)) {
            uint8_t* d = out + k * SQUARE_BYTES;
            square merged = DecodeSquare(d);
            int found = MergeSquare(DecodeSquare(in + k * SQUARE_BYTES), merged, a.crck);
            uint8_t before[SQUARE_BYTES];
            std::memcpy(before, d, sizeof before);
            EncodeSquare(merged, d);
            flags[k] = uint8_t((std::memcmp(before, d, sizeof before) != 0 ? QUICK_CHANGED : QUICK_SAME) |
                               found << CONFLICT_SHIFT);
        }
    }

    // Merges the chunk in the destination's buffer, its parts on several
    // cores, and lists the runs that changed.
    void Merge(Slot& sl) {
        size_t h = size_t(a.height), n = size_t(sl.count) * h;
        size_t parts = helpers.size() + 1, per = (n / parts + 3) / 4 * 4;  // whole vectors
        for (size_t p = 0; p < helpers.size(); p++) {
            size_t k0 = std::min(n, p * per), k1 = std::min(n, k0 + per);
            helpers[p]->Start([=, this, &sl] {
                MergePart(sl, k0, k1);
                return true;
            });
        }
        MergePart(sl, std::min(n, helpers.size() * per), n);
        for (auto& helper : helpers) helper->Wait();
        const uint8_t* flags = sl.flags.data();
        sl.runs.clear();
        // Whole columns lie one after another in the file.
        if (dst.m.h.YY == a.height) AddRuns(flags, n, 0, sl.first, sl.runs);
        else
            for (int c = 0; c < sl.count; c++)
                AddRuns(flags + size_t(c) * h, h, size_t(c) * h, sl.first + int64_t(c) * dst.m.h.YY * SQUARE_BYTES, sl.runs);
    }

    // With "over" the whole chunk; else the runs that changed.
    bool Write(const Slot& sl) const {
        if (a.over) return WriteRuns(dst.m.fd, sl.src.At(sl.first), sl.first, dst.m.h.YY, a.height, sl.count);
        const uint8_t* out = sl.dst.At(sl.first);
        for (const Run& r : sl.runs)
            if (!WriteAt(dst.m.fd, out + r.at * SQUARE_BYTES, r.count * SQUARE_BYTES, off_t(r.offset))) return false;
        return true;
    }

    // The conflicts of a merged chunk, square by square in order.
    void Report(const Slot& sl) const {
        size_t h = size_t(a.height), n = size_t(sl.count) * h;
        const uint8_t* flags = sl.flags.data();
        for (size_t k = NextFlag(flags, 0, n, CONFLICTS); k < n; k = NextFlag(flags, k + 1, n, CONFLICTS)) {
            int found = flags[k] >> CONFLICT_SHIFT, x = a.x1 + sl.i0 + int(k / h), y = a.y1 + int(k % h);
            if (found & TERRAIN_DIFFERS) conflicts.Report(x, y, "terrain type differs");
            if (found & STRUCTURE_DIFFERS) conflicts.Report(x, y, "structure differs");
            if (found & TOO_MANY_ITEMS) conflicts.Report(x, y, "too much plants and other stuffs");
        }
    }

    // Every column of the block, in whole-column chunks, first to last or
    // last to first; the next chunk is read while one is merged and the one
    // before it written.
    Failure Pass(bool report, bool write, bool backward) {
        int per = int(std::max<int64_t>(1, CHUNK_RECORDS / a.height));
        int chunks = (a.width + per - 1) / per;
        for (Slot& sl : slots) sl.read = Failure::none;
        auto read = [&](int k, int slot) {
            int c = backward ? chunks - 1 - k : k;
            return Read(slots[slot], c * per, std::min(per, a.width - c * per));
        };
        auto work = [&](int, int slot) {
            if (!a.over) Merge(slots[slot]);
            return true;
        };
        // The conflicts go out with the chunk's write, so that the lines of
        // one chunk are printed while the next is merged, still in order.
        auto store = [&](int, int slot) {
            if (report && !a.over) Report(slots[slot]);
            return !write || Write(slots[slot]);
        };
        if (RunPipeline(chunks, read, work, store)) return Failure::none;
        for (const Slot& sl : slots)
            if (sl.read != Failure::none) return sl.read;
        return Failure::write_dest;
    }
};

// Whether the block, within one file, takes in squares of its own source:
// a stopped run has then changed what a second run would read.
bool OverlapsItself(const BlockArgs& a, const Database& src, const Database& dst) {
    return SameFile(src.m.fd, dst.m.fd) && a.x0 < a.x1 + a.width && a.x1 < a.x0 + a.width &&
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
    if (const char* why = BlockCheck(a, src.m.h, dst.m.h)) {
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
    bool backward = SameFile(src.m.fd, dst.m.fd) && dst.Offset(a.x1, a.y1) > src.Offset(a.x0, a.y0);
    if (!backward) {
        f = copier.Pass(true, true, false);
    } else {
        f = a.over ? Failure::none : copier.Pass(true, false, false);
        if (f == Failure::none) f = copier.Pass(false, true, true);
    }
    // On the disk before the success line: the squares, then the list.
    if (f == Failure::none && !FlushFile(dst.m.fd)) f = Failure::write_dest;
    bool list_ok = std::fflush(list) == 0 && !std::ferror(list) && FlushFile(fileno(list));
    list_ok = std::fclose(list) == 0 && list_ok && FlushFolderOf("error.lst");
    // Removed while the destination is still locked, so that a run waiting
    // for it never takes this record for an unfinished merge.
    if (f == Failure::none && recorded) RemoveMergeRecord(a.dest);
    // Closed before the last line, so that a late write error is never
    // reported after the success message.
    if (!dst.m.Close() && f == Failure::none) f = Failure::write_dest;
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
    Database src{&a.source, {}}, dst{&a.dest, {}};
    if (!OpenMergePair(a.source, a.dest, src.m, dst.m)) {
        // A damaged file, a directory, a device or a FIFO gets one line naming it.
        for (const Database* db : {&src, &dst}) {
            if (!db->m.problem.empty()) std::printf("%s\n", db->m.problem.c_str());
            else if (db->m.err != 0) std::printf("Can't find file %s\n", db->name->c_str());
        }
        return 1;
    }
    ReportUnfinishedMerge(a.source, stdout);
    if (a.dest != a.source) ReportUnfinishedMerge(a.dest, stdout);
    return CopyOpened(a, src, dst, setup);
}

// Arguments 3 to 8; false when one does not fit in 16 bits or the block's
// far edges would not (the block checks hold only while these sums fit).
bool ReadBlockNumbers(int args, char** argv, BlockArgs& a) {
    int* fields[] = {&a.x0, &a.y0, &a.x1, &a.y1, &a.width, &a.height};
    for (int k = 0; k < 6 && k + 3 <= args; k++) {
        int16_t v = 0;
        if (!DecimalPrefixFits(argv[k + 3], &v)) return false;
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
        if (code == 0) return false;
        for (int k = 0; k < n; k++)
            if (list[k] == code || list[k] == int16_t(code + STAR_MARK)) return false;
        list[n++] = code;
        return true;
    };
    bool moved[3];
    for (int k = 0; k < 3; k++) moved[k] = add(d.item[k]);
    for (int16_t code : s.item) add(crck && code != 0 && code < LIFT_BELOW ? int16_t(code + STAR_MARK) : code);
    if (n > 3) found |= TOO_MANY_ITEMS;
    // A slot past the list keeps its value, unless its own item went into the
    // list at an earlier slot: that one must not stay behind as a copy. An
    // item left out as a repeat stays where it is.
    for (int k = 0; k < 3; k++)
        if (k < n) d.item[k] = list[k];
        else if (moved[k]) d.item[k] = 0;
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

}  // namespace vexmoor
