#include "squarewriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

#include "fileio.h"
#include "workers.h"

namespace vexmoor {

namespace {

constexpr uint32_t BLOCK = uint32_t((size_t(1) << 20) / SQUARE_BYTES);  // squares read at a time
// Unchanged squares between two changed ones are written again, rather than
// begin another write, while they lie within a page.
constexpr uint32_t GAP = 4096 / SQUARE_BYTES;
// The changes the check of a text keeps for the writing (96 MiB), and those
// of one stretch; beyond them a stretch is read again when it is written.
constexpr size_t KEPT_MAX = (size_t(96) << 20) / sizeof(Listed);
constexpr size_t STRETCH_KEPT_MAX = 4 * size_t(BLOCK);
// A text out of the map's order is written for this many squares of the map
// at a time, a mark for each (32 MiB).
constexpr uint32_t WINDOW = uint32_t(1) << 28;

int64_t OffsetOf(uint32_t index) { return HEADER_BYTES + int64_t{SQUARE_BYTES} * index; }

bool IsEmpty(const uint8_t* bytes) {
    static const uint8_t EMPTY[SQUARE_BYTES] = {};
    return std::memcmp(bytes, EMPTY, SQUARE_BYTES) == 0;
}

// The squares of one block of the map as read, [first, first + n).
struct MapBlock {
    uint8_t* bytes;
    uint32_t first, n;
    uint8_t* At(uint32_t index) const { return bytes + size_t(index - first) * SQUARE_BYTES; }
};

// Room for squares [first, first + n) of the map, the thread's own.
MapBlock BlockRoom(uint32_t first, uint32_t n) {
    thread_local IoBuffer buf(size_t(BLOCK) * SQUARE_BYTES);
    return MapBlock{buf.At(OffsetOf(first)), first, n};
}

// Squares [first, first + n) of the map into the thread's room; false with
// errno.
bool ReadBlock(const MapTarget& m, uint32_t first, uint32_t n, MapBlock* b) {
    *b = BlockRoom(first, n);
    const size_t bytes = size_t(n) * SQUARE_BYTES;
    if (m.fresh) {
        std::memset(b->bytes, 0, bytes);
        return true;
    }
    errno = 0;
    if (ReadAt(m.fd, b->bytes, bytes, off_t(OffsetOf(first))) == bytes) return true;
    if (!errno) errno = EIO;  // the map was cut short
    return false;
}

// Changes [c, end), which lie within block b as read, written over it: each
// run of changes close together in one write of the block's bytes from its
// first change to its last. False with errno.
bool WriteRuns(const MapTarget& m, const Listed* c, const Listed* end, const MapBlock& b) {
    while (c < end) {
        const Listed* last = c;
        std::memcpy(b.At(c->index), c->bytes, SQUARE_BYTES);
        for (; last + 1 < end && last[1].index - last->index <= GAP; last++)
            std::memcpy(b.At(last[1].index), last[1].bytes, SQUARE_BYTES);
        const size_t bytes = size_t(last->index - c->index + 1) * SQUARE_BYTES;
        if (!WriteAt(m.fd, b.At(c->index), bytes, off_t(OffsetOf(c->index)))) return false;
        c = last + 1;
    }
    return true;
}

// Changes in the map's order written a block at a time; the unchanged
// squares a run covers are read first, unless the run has none.
bool WriteChanges(const MapTarget& m, const std::vector<Listed>& changes) {
    for (size_t i = 0; i < changes.size();) {
        const uint32_t first = changes[i].index;
        size_t end = i;
        while (end < changes.size() && changes[end].index - first < BLOCK) end++;
        const uint32_t n = changes[end - 1].index - first + 1;
        MapBlock b = BlockRoom(first, n);
        if (n != end - i && !ReadBlock(m, first, n, &b)) return false;  // unless every square of it changes
        if (!WriteRuns(m, changes.data() + i, changes.data() + end, b)) return false;
        i = end;
    }
    return true;
}

// Gets the changes of one block with the block as read (which it may write
// over); false stops the work.
using PutFn = std::function<bool(const std::vector<Listed>& changes, const MapBlock& b)>;

// What listed squares [c, end), in the map's order, change, a block of the
// map at a time: those whose value differs from the map's, and with `exact`
// the squares of [lo, hi) between them that are not empty, as empty (the
// listed ones lie within). Counts them into *counts. False when a read fails
// (errno set) or `put` stops.
bool ChangesIn(const MapTarget& m, uint32_t lo, uint32_t hi, const Listed* c, const Listed* end, bool exact,
               LoadCounts* counts, const PutFn& put) {
    thread_local std::vector<Listed> changes;
    uint32_t next = lo;  // with `exact`, the first square not yet looked at
    while (exact ? next < hi : c < end) {
        const uint32_t first = exact ? next : c->index;
        uint32_t n = exact ? std::min(BLOCK, hi - first) : 0;
        if (!exact)
            for (const Listed* k = c; k < end && k->index - first < BLOCK; k++) n = k->index - first + 1;
        MapBlock b;
        if (!ReadBlock(m, first, n, &b)) return false;
        changes.clear();
        auto empty_up_to = [&](uint32_t to) {
            for (; exact && next < to; next++)
                if (!IsEmpty(b.At(next))) changes.push_back(Listed{next, {}}), counts->emptied++;
        };
        for (; c < end && c->index < first + n; c++) {
            empty_up_to(c->index);
            next = c->index + 1;
            if (std::memcmp(b.At(c->index), c->bytes, SQUARE_BYTES) != 0) changes.push_back(*c), counts->changed++;
        }
        empty_up_to(first + n);
        if (!changes.empty() && !put(changes, b)) return false;
    }
    return true;
}

// A mark for each square of a window of the map, all clear at first.
struct Marks {
    std::vector<uint64_t> bits;
    explicit Marks(uint32_t n) : bits(n / 64 + 1) {}
    // Marks square i; false when it was marked already.
    bool Mark(uint32_t i) {
        uint64_t& word = bits[i / 64];
        const uint64_t bit = uint64_t(1) << (i % 64);
        const bool was = word & bit;
        word |= bit;
        return !was;
    }
    bool Marked(uint32_t i) const { return bits[i / 64] >> (i % 64) & 1; }
};

// The changes of a stretch in the map's order, kept by the check when there
// is room (k->kept says whether there was); false with the reason when the
// map cannot be read.
bool KeepChanges(const MapTarget& map, const Stretch& s, const std::vector<Listed>& squares, bool exact,
                 std::atomic<size_t>& room, CheckedText::Kept* k, std::string* error) {
    thread_local std::vector<Listed> changes;
    changes.clear();
    size_t reserved = 0;
    bool full = false;
    auto keep = [&](const std::vector<Listed>& block, const MapBlock&) {
        if (changes.size() + block.size() > STRETCH_KEPT_MAX) return full = true, false;
        reserved += block.size();
        if (room.fetch_add(block.size()) + block.size() > KEPT_MAX) return full = true, false;
        changes.insert(changes.end(), block.begin(), block.end());
        return true;
    };
    if (!ChangesIn(map, s.first, s.last + 1, squares.data(), squares.data() + squares.size(), exact, &k->counts,
                   keep)) {
        room.fetch_sub(reserved);
        k->counts = LoadCounts{};
        if (full) return true;
        *error = Reason("Can't read", map.name, errno);
        return false;
    }
    k->changes.assign(changes.begin(), changes.end());
    k->kept = true;
    return true;
}

// A text in the map's order: each stretch written on its own (the stretches
// lie in parts of the map of their own), its changes as kept or worked out
// again; with `exact`, the squares before it back to the stretch before are
// emptied, and those after the last.
bool WriteInOrder(const SquareText& text, const CheckedText& checked, const MapTarget& map, bool exact, int threads,
                  LoadCounts* counts, std::string* error) {
    std::vector<const Stretch*> full;
    for (const Stretch& s : checked.stretches)
        if (s.squares > 0) full.push_back(&s);
    const uint32_t total = uint32_t(map.h.XX) * uint32_t(map.h.YY);
    std::vector<LoadCounts> done(full.size() + 1);
    std::vector<std::string> errors(full.size() + 1);
    auto write = [&map](const std::vector<Listed>& changes, const MapBlock& b) {
        return WriteRuns(map, changes.data(), changes.data() + changes.size(), b);
    };
    RunJobs(int(full.size() + 1), threads, [&](int job) {
        const size_t j = size_t(job);
        LoadCounts& c = done[j];
        const uint32_t lo = j == 0 ? 0 : full[j - 1]->last + 1, hi = j < full.size() ? full[j]->first : total;
        bool ok = !exact || ChangesIn(map, lo, hi, nullptr, nullptr, true, &c, write);
        if (ok && j < full.size()) {
            const Stretch& s = *full[j];
            const CheckedText::Kept& k = checked.kept[s.id];
            c.listed += s.squares;
            if (k.kept) {
                c.changed += k.counts.changed, c.emptied += k.counts.emptied;
                ok = WriteChanges(map, k.changes);
            } else {
                thread_local std::vector<Listed> squares;
                if (!ReadStretch(text, s, &squares, &errors[j])) return false;
                ok = ChangesIn(map, s.first, s.last + 1, squares.data(), squares.data() + squares.size(), exact, &c,
                               write);
            }
        }
        if (!ok) errors[j] = Reason("Can't write", map.name, errno);
        return ok;
    });
    for (size_t j = 0; j <= full.size(); j++) {
        if (!errors[j].empty()) return *error = errors[j], false;
        counts->listed += done[j].listed, counts->changed += done[j].changed, counts->emptied += done[j].emptied;
    }
    return true;
}

// --exact out of the map's order: the squares of the window that no line
// marked are emptied.
bool EmptyUnmarked(const MapTarget& map, uint32_t w0, uint32_t w1, const Marks& listed, LoadCounts* counts) {
    std::vector<Listed> changes;
    for (uint32_t first = w0; first < w1; first += BLOCK) {
        MapBlock b;
        if (!ReadBlock(map, first, std::min(BLOCK, w1 - first), &b)) return false;
        changes.clear();
        for (uint32_t i = first; i < first + b.n; i++)
            if (!listed.Marked(i - w0) && !IsEmpty(b.At(i))) changes.push_back(Listed{i, {}}), counts->emptied++;
        if (!WriteRuns(map, changes.data(), changes.data() + changes.size(), b)) return false;
    }
    return true;
}

// A text out of the map's order, read again from its end, a window of the
// map at a time: the first line met of a square, its last in the text, is
// the one it takes, and the squares of each stretch so taken are written in
// the map's order.
bool WriteOutOfOrder(const SquareText& text, const CheckedText& checked, const MapTarget& map, bool exact,
                     LoadCounts* counts, std::string* error) {
    const uint32_t total = uint32_t(map.h.XX) * uint32_t(map.h.YY);
    auto write = [&map](const std::vector<Listed>& changes, const MapBlock& b) {
        return WriteRuns(map, changes.data(), changes.data() + changes.size(), b);
    };
    std::vector<Listed> squares, taken;
    for (uint32_t w0 = 0; w0 < total; w0 += WINDOW) {
        const uint32_t w1 = std::min(total, w0 + WINDOW);
        Marks listed(w1 - w0);
        for (auto s = checked.stretches.rbegin(); s != checked.stretches.rend(); ++s) {
            if (s->squares == 0) continue;
            if (!ReadStretch(text, *s, &squares, error)) return false;
            taken.clear();
            for (auto q = squares.rbegin(); q != squares.rend(); ++q)
                if (q->index >= w0 && q->index < w1 && listed.Mark(q->index - w0)) taken.push_back(*q);
            counts->listed += long(taken.size());
            std::sort(taken.begin(), taken.end(), [](const Listed& a, const Listed& b) { return a.index < b.index; });
            if (!ChangesIn(map, 0, 0, taken.data(), taken.data() + taken.size(), false, counts, write))
                return *error = Reason("Can't write", map.name, errno), false;
        }
        if (exact && !EmptyUnmarked(map, w0, w1, listed, counts))
            return *error = Reason("Can't write", map.name, errno), false;
    }
    return true;
}

}  // namespace

bool CheckText(const SquareText& text, const MapTarget& map, bool exact, int threads, CheckedText* out,
               std::string* error) {
    std::atomic<bool> bad{false}, unordered{false};
    std::atomic<size_t> room{0};
    out->kept.resize(PiecesOf(text.size - text.from));
    auto take = [&](const Stretch& s, std::vector<Listed>& squares, std::string* e) {
        // Only the stretches read one after another come after the pieces.
        if (s.id >= out->kept.size()) out->kept.resize(s.id + 1);
        if (s.faults.count > 0) bad = true;
        if (!s.ordered) unordered = true;
        // Nothing is kept that will not be written as it is.
        if (bad || unordered || squares.empty()) return true;
        return KeepChanges(map, s, squares, exact, room, &out->kept[s.id], e);
    };
    if (!ReadSquareLines(text, threads, take, &out->stretches, &out->faults, error)) return false;
    const Stretch* before = nullptr;
    for (const Stretch& s : out->stretches) {
        if (s.squares == 0) continue;
        if (!s.ordered || (before && before->last >= s.first)) out->ordered = false;
        before = &s;
    }
    return true;
}

bool WriteSquareText(const SquareText& text, const CheckedText& checked, const MapTarget& map, bool exact, int threads,
                     LoadCounts* counts, std::string* error) {
    if (checked.ordered) return WriteInOrder(text, checked, map, exact, threads, counts, error);
    return WriteOutOfOrder(text, checked, map, exact, counts, error);
}

}  // namespace vexmoor
