#include "hunt.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "fileio.h"
#include "machine.h"
#include "number.h"
#include "textfile.h"
#include "workers.h"

namespace vexmoor {

namespace {

// A count line: white space, an optional sign and digits, then the one
// character after the number (the line end) is taken too.
int ReadCount(FILE* f) {
    int c;
    do c = TextGetc(f);
    while (IsNumberSpace(c));
    std::string text;
    if (c == '-' || c == '+') {
        text.push_back(char(c));
        c = TextGetc(f);
    }
    while (c >= '0' && c <= '9') {
        text.push_back(char(c));
        c = TextGetc(f);
    }
    return DecimalPrefix(text);
}

// A record as one 64-bit word: terrain in the low byte, then the structure
// byte and the three item words.
[[gnu::always_inline]] inline uint64_t Record(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Matches of one target, tested by arithmetic alone (nonzero for a match)
// so that runs of records are scanned many at a time.
struct ItemTest {
    uint64_t pattern;  // the code in the three item words
    explicit ItemTest(int16_t code) : pattern(uint16_t(code) * 0x0001000100010000ULL) {}
    [[gnu::always_inline]] uint64_t operator()(uint64_t v) const {
        // A 16-bit word of x is zero where an item equals the code; the low
        // word (terrain and structure) is forced nonzero.
        uint64_t x = (v ^ pattern) | 0xFFFF;
        return (x - 0x0001000100010001ULL) & ~x & 0x8000800080008000ULL;
    }
    // Four squares at once: nonzero lanes where an item equals the code.
    [[gnu::always_inline]] SquareLanes operator()(SquareLanes v) const {
        return SquareLanes(v == uint16_t(pattern >> 16)) & ITEM_LANES;
    }
};

struct StructureTest {
    uint64_t code;
    [[gnu::always_inline]] uint64_t operator()(uint64_t v) const {
        uint64_t y = ((v >> 8) & 0x7F) ^ code;  // the scouted bit ignored
        return (y - 1) >> 63;                   // 1 just when y is 0
    }
    [[gnu::always_inline]] SquareLanes operator()(SquareLanes v) const {
        return SquareLanes(((v >> 8) & 0x7F) == uint16_t(code)) & ~ITEM_LANES;
    }
};

// Puts the indices of the matching records among the n at p into hits;
// returns how many there are.
// Inlined into each build of its callers, so that each gets its own vectors.
template <class Test>
[[gnu::always_inline]] inline size_t FindRecords(const uint8_t* p, size_t n, Test test, uint32_t* hits) {
    constexpr size_t GROUP = 32;
    size_t found = 0, k = 0;
    for (; k + GROUP <= n; k += GROUP) {
        // Whether the group has a match at all, on vectors where the lanes
        // are the file's words.
        uint64_t any = 0;
        if constexpr (std::endian::native == std::endian::little) {
            SquareLanes lanes = {};
            for (size_t j = 0; j < GROUP; j += SQUARES_PER_VECTOR) {
                SquareLanes v;
                std::memcpy(&v, p + (k + j) * SQUARE_BYTES, sizeof v);
                lanes |= test(v);
            }
            SquareWords w = SquareWords(lanes);
            any = w[0] | w[1] | w[2] | w[3];
        } else {
            for (size_t j = 0; j < GROUP; j++) any |= test(Record(p + (k + j) * SQUARE_BYTES));
        }
        if (!any) continue;
        for (size_t j = 0; j < GROUP; j++)
            if (test(Record(p + (k + j) * SQUARE_BYTES))) hits[found++] = uint32_t(k + j);
    }
    for (; k < n; k++)
        if (test(Record(p + k * SQUARE_BYTES))) hits[found++] = uint32_t(k);
    return found;
}

WIDE size_t FindItems(const uint8_t* p, size_t n, int16_t code, uint32_t* hits) {
    return FindRecords(p, n, ItemTest(code), hits);
}

WIDE size_t FindStructures(const uint8_t* p, size_t n, int16_t code, uint32_t* hits) {
    return FindRecords(p, n, StructureTest{uint64_t(code)}, hits);
}

}  // namespace

bool ReadHuntTerrain(const char* path, HuntTables& t) {
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    std::string line;
    for (int i = ReadCount(f); i > 0 && ReadTextLine(f, line);) i--;
    int wanted = ReadCount(f);
    t.STRUCTURE = 0;
    while (t.STRUCTURE < wanted && t.STRUCTURE < HUNT_STRUCTURES && ReadTextLine(f, line)) {
        std::string_view abbr = std::string_view(line).substr(0, 2);
        CopyField(t.building[t.STRUCTURE++], 3, abbr.substr(0, abbr.find('\n')));
    }
    std::fclose(f);
    return true;
}

PlantsLoad ReadHuntPlants(const char* path, HuntTables& t) {
    FILE* f = std::fopen(path, "r");
    if (!f) return PlantsLoad::missing;
    // Every read counts, the one that finds the terminator or the end included.
    int reads = 0;
    std::string word;
    while (reads < HUNT_STUFF) {
        bool got = ReadWord(f, word);
        CopyField(t.stuff[reads++], 4, word);  // longer words are cut, as the editor cuts them
        if (!got || word[0] == '*') break;
    }
    std::fclose(f);
    if (reads == HUNT_STUFF) return PlantsLoad::too_many;
    t.STUFF_NO = reads - 1;
    return PlantsLoad::ok;
}

HuntTarget TargetCode(const std::string& arg, const HuntTables& t) {
    HuntTarget target;
    std::string_view rest = std::string_view(arg).substr(arg.empty() ? 0 : 1);
    if (arg[0] == '*') target.code = int16_t(STAR_MARK + DecimalPrefix(rest));
    else if (arg[0] == '!') target.code = int16_t(BANG_MARK + DecimalPrefix(rest));
    else if (int16_t n = DecimalPrefix(arg); n != 0) target.code = n;
    else {
        for (int k = 0; k < t.STUFF_NO; k++)
            if (arg == t.stuff[k]) target.code = int16_t(PLANT_BASE + k);
        if (target.code == 0) {
            target.mode = HuntMode::structure;
            for (int k = 0; k < t.STRUCTURE; k++)
                if (arg == t.building[k]) target.code = int16_t(k);
        }
    }
    return target;
}

bool SquareMatches(const uint8_t* record, HuntTarget target) {
    uint64_t v = Record(record);
    if (target.scouted_only && !(record[1] & SCOUTED)) return false;
    return target.mode == HuntMode::structure ? StructureTest{uint64_t(target.code)}(v) != 0
                                              : ItemTest(target.code)(v) != 0;
}

bool ScanMap(int fd, const MapHeader& h, HuntTarget target, const std::function<void(int column, int row)>& report) {
    return ScanMapThreaded(fd, h, target, report, UsableCores(MAX_SCAN_THREADS), SCAN_RANGE_RECORDS);
}

namespace {

// The matches among the n records of `data`, as indices into it.
size_t FindMatches(const uint8_t* data, size_t n, HuntTarget target, uint32_t* hits) {
    size_t found = target.mode == HuntMode::structure ? FindStructures(data, n, target.code, hits)
                                                      : FindItems(data, n, target.code, hits);
    if (!target.scouted_only) return found;
    size_t kept = 0;
    for (size_t k = 0; k < found; k++)
        if (data[size_t(hits[k]) * SQUARE_BYTES + 1] & SCOUTED) hits[kept++] = hits[k];
    return kept;
}

struct MapRanges {
    int64_t records, per;
    int64_t Count() const { return (records + per - 1) / per; }
    off_t At(int64_t r) const { return off_t(HEADER_BYTES + r * per * SQUARE_BYTES); }
    size_t Bytes(int64_t r) const { return size_t(std::min(per, records - r * per)) * SQUARE_BYTES; }
};

void ReportHits(const uint32_t* hits, size_t found, int64_t first, int YY,
                const std::function<void(int, int)>& report) {
    for (size_t k = 0; k < found; k++) {
        int64_t index = first + hits[k];
        report(int(index / YY), int(index % YY));
    }
}

// One range after another on the caller's thread.
bool ScanPlain(int fd, const MapHeader& h, HuntTarget target, const std::function<void(int, int)>& report,
               const MapRanges& m) {
    IoBuffer block(size_t(m.per) * SQUARE_BYTES);
    std::vector<uint32_t> hits(size_t(m.per));
    for (int64_t r = 0; r < m.Count(); r++) {
        size_t want = m.Bytes(r);
        uint8_t* data = block.At(m.At(r));
        size_t got = ReadAt(fd, data, want, m.At(r));
        ReportHits(hits.data(), FindMatches(data, got / SQUARE_BYTES, target, hits.data()), r * m.per, h.YY, report);
        if (got < want) return false;
    }
    return true;
}

// A range read and scanned by a worker, waiting to be reported.
struct ScannedRange {
    std::vector<uint32_t> hits;
    bool done = false, short_read = false;
};

// Workers take the ranges in turn and read and scan them; the caller's
// thread reports them in file order. A worker runs at most `window` ranges
// ahead of the report, so memory stays bounded whatever the map's size.
struct ParallelScan {
    const MapRanges& m;
    int fd;
    HuntTarget target;
    int64_t window;
    std::vector<ScannedRange> slots;
    int64_t next = 0, reported = 0;
    bool stop = false;
    std::mutex mutex;
    std::condition_variable changed;

    ParallelScan(const MapRanges& ranges, int file, HuntTarget t, int threads)
        : m(ranges), fd(file), target(t), window(4 * int64_t(threads)), slots(size_t(window)) {}

    void Work() {
        IoBuffer block(size_t(m.per) * SQUARE_BYTES);
        std::vector<uint32_t> hits(size_t(m.per));
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || next >= m.Count() || next < reported + window; });
            if (stop || next >= m.Count()) return;
            int64_t r = next++;
            lock.unlock();
            size_t want = m.Bytes(r);
            uint8_t* data = block.At(m.At(r));
            size_t got = ReadAt(fd, data, want, m.At(r));
            size_t found = FindMatches(data, got / SQUARE_BYTES, target, hits.data());
            lock.lock();
            ScannedRange& slot = slots[size_t(r % window)];
            slot.hits.assign(hits.begin(), hits.begin() + ptrdiff_t(found));
            slot.short_read = got < want;
            slot.done = true;
            changed.notify_all();
        }
    }

    bool Report(int YY, const std::function<void(int, int)>& report) {
        std::vector<uint32_t> hits;
        for (int64_t r = 0; r < m.Count(); r++) {
            bool short_read;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ScannedRange& slot = slots[size_t(r % window)];
                changed.wait(lock, [&] { return slot.done; });
                hits.swap(slot.hits);
                short_read = slot.short_read;
                slot.done = false;
                reported = r + 1;
                stop = short_read;
            }
            changed.notify_all();
            ReportHits(hits.data(), hits.size(), r * m.per, YY, report);
            if (short_read) return false;
        }
        return true;
    }
};

}  // namespace

bool ScanMapThreaded(int fd, const MapHeader& h, HuntTarget target,
                     const std::function<void(int column, int row)>& report, int threads, size_t range_records) {
    MapRanges m{int64_t{h.XX} * h.YY, int64_t(range_records)};
    threads = int(std::min<int64_t>(threads, m.Count()));
    if (threads <= 1) return ScanPlain(fd, h, target, report, m);
    ParallelScan scan(m, fd, target, threads);
    std::vector<Worker> workers(static_cast<size_t>(threads));
    for (Worker& w : workers)
        w.Start([&scan] {
            scan.Work();
            return true;
        });
    bool ok = scan.Report(h.YY, report);
    for (Worker& w : workers) w.Wait();
    return ok;
}

}  // namespace vexmoor
