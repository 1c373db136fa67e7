#include "loadgrid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cli.h"
#include "fileio.h"
#include "gitclone.h"
#include "gridargs.h"
#include "gridmap.h"
#include "gridsetup.h"
#include "mapfile.h"
#include "mergerecord.h"
#include "number.h"
#include "outputfile.h"
#include "sidefiles.h"
#include "textform.h"
#include "workers.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vexmoor {

namespace {

constexpr char PROGRAM[] = "loadgrid";
constexpr int MIN_WIDTH = 13;  // mkgrid's smallest map: the editor's screen window
constexpr int MIN_HEIGHT = 6;
constexpr size_t MAP_LINE_MAX = 200;
constexpr size_t WRITE_BYTES = size_t(1) << 20;

constexpr size_t FAULTS_SHOWN = 20;
constexpr size_t PIECE_BYTES = size_t(4) << 20;  // below this the text is read on one thread
constexpr size_t SHARE_BYTES = size_t(1) << 20;  // at most a piece's share: its buffer stays in the cache
constexpr size_t HEAD_BYTES = 64 << 10;          // where the map line and the header are looked for first
constexpr int THREADS_MAX = 12;                  // reading the text is work for the processor, not the memory

const About ABOUT{PROGRAM,
                  "Usage: loadgrid [-k N] [--new] [--exact] FILE DATABASE\n"
                  "Writes the squares listed in the CSV text FILE into DATABASE; the other\n"
                  "squares keep their value. Nothing is written unless every line of FILE is good.\n"
                  "\n"
                  "  -k N                   FILE's coordinates are in the N-th system of setup.txt\n"
                  "                         (default 1)\n"
                  "      --new              create DATABASE, of the size FILE's first line names\n"
                  "      --exact            empty every square that FILE does not list\n",
                  "See loadgrid(1).\n"};

// A checked square: its place in the map (x * YY + y) and its bytes.
struct Listed {
    uint32_t index;
    uint8_t bytes[SQUARE_BYTES];
};

// The bad lines of a text: the first few with their numbers, the rest counted.
struct Faults {
    std::vector<std::pair<long, std::string>> shown{};
    long count = 0;

    // `what` quotes the file: it is shown as one safe line.
    void Add(long line, const std::string& what) {
        if (shown.size() < FAULTS_SHOWN) shown.emplace_back(line, SafeLine(what));
        count++;
    }
    // Those of a piece whose lines were counted from `base`.
    void Take(Faults& more, long base) {
        for (auto& [line, what] : more.shown)
            if (shown.size() < FAULTS_SHOWN) shown.emplace_back(line + base, std::move(what));
        count += more.count;
    }
};

// What one reading of a stretch of the text gives.
struct Piece {
    std::vector<Listed> squares{};
    bool ordered = true;  // each square after the one before in the map
    Faults faults{};      // their lines counted from the piece's first, 0
    bool cut = false;     // it stopped at a record that goes on past it
    size_t begin = 0;     // where it begins in the file
    size_t stopped = 0;   // where it stopped, from its start
    long lines = 0;       // the line breaks before that
};

// The codes of the field texts read before, by their bytes: a map says a few
// dozen texts millions of times. Only texts that read well are kept, so a
// text gives what the reader gives it, with or without the memo.
template <class Code>
struct Memo {
    static constexpr size_t SLOTS = 4096;
    std::vector<uint64_t> keys = std::vector<uint64_t>(SLOTS);  // 0: a free slot
    std::vector<Code> codes = std::vector<Code>(SLOTS);

    // The key of a text of 1 to 7 bytes: its length and its bytes.
    static uint64_t Key(std::string_view text) {
        uint64_t key = text.size();  // never 0
        for (size_t i = 0; i < text.size(); i++) key |= uint64_t(uint8_t(text[i])) << (8 * (i + 1));
        return key;
    }

    template <class Read>
    bool Get(std::string_view text, Code* code, std::string* why, const Read& read) {
        if (text.empty() || text.size() > 7) return read(text, code, why);
        return Get(text, Key(text), code, why, read);
    }

    // The same, with the text's key worked out by the caller.
    template <class Read>
    bool Get(std::string_view text, uint64_t key, Code* code, std::string* why, const Read& read) {
        const size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> 52);
        if (keys[slot] == key) {
            *code = codes[slot];
            return true;
        }
        if (!read(text, code, why)) return false;
        keys[slot] = key;
        codes[slot] = *code;
        return true;
    }
};

// The codes of the first three fields of a line read before
// ("#10,NO,*"), by their bytes, up to 15 of them: terrain and structure byte.
struct HeadMemo {
    static constexpr size_t SLOTS = 4096;
    struct Entry {
        uint64_t lo = 0, hi = 0;  // the bytes, the length in the last one; 0: a free slot
        uint8_t ter = 0, bui = 0;
    };
    std::vector<Entry> slots = std::vector<Entry>(SLOTS);

    static size_t Slot(uint64_t lo, uint64_t hi) {
        return size_t(((lo ^ (hi * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull) >> 52);
    }
};

// The memos of one thread.
struct Memos {
    Memo<uint8_t> terrain, structure;
    Memo<int16_t> item;
    HeadMemo head;
    std::string why;  // the reason a quick reading did not take a text
};

// The bytes of p[0, 32) equal to c, as bits.
uint32_t Matches(const char* p, char c) {
#ifdef __SSE2__
    const __m128i k = _mm_set1_epi8(c);
    const auto lo =
        uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k)));
    const auto hi =
        uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), k)));
    return lo | hi << 16;
#else
    uint32_t m = 0;
    for (int i = 0; i < 32; i++) m |= uint32_t(p[i] == c) << i;
    return m;
#endif
}

// Whether p begins with the text of `s`; p has 16 bytes to read.
bool Begins(const char* p, const FieldSlot& s) {
#ifdef __SSE2__
    const auto same = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s)))));
    const uint32_t want = (uint32_t(1) << s.len) - 1;
    return (same & want) == want;
#else
    return std::memcmp(p, s.text, s.len) == 0;
#endif
}

// The first `len` bytes (at most 8) of p, which has 8 to read, as a number.
uint64_t Low(const char* p, int len) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return len >= 8 ? v : v & ((uint64_t(1) << (8 * len)) - 1);
}

// The line a dump has next: after the square at x, y of the map the one
// below it, with its coordinates' texts "12," and "345,".
struct Expected {
    uint32_t x = 0, y = 0;
    const FieldSlot* x_text = nullptr;  // none expected
    const FieldSlot* y_text = nullptr;
};

// What a reading of the squares needs at hand: the text of every
// coordinate with the comma after it, to know the coordinates of a dump's
// line by a comparison. None when the coordinates do not read back as
// they are written.
struct CoordinateTexts {
    std::vector<FieldSlot> x, y;
};

// The checks of the text. The map's size comes from the database, or with
// --new from the map line; either way every square is checked against it.
struct Pass {
    const TextReader& form;
    const CoordSystems& xy;
    bool create;
    MapHeader h{};            // in, or out when creating
    std::string error{};      // "line N: what is wrong", for the lines before the squares
    CoordinateTexts shown{};  // once h is known: see Expect

    // `what` quotes the file: it is shown as one safe line.
    bool Fail(long line, const std::string& what) {
        error = "line " + std::to_string(line) + ": " + SafeLine(what);
        return false;
    }

    bool MapLineOf(CsvText& r) {
        std::string text, system;
        long line = 1;
        bool cut = false;
        if (!r.RawLine('#', MAP_LINE_MAX, &text, &line, &cut)) {
            if (create) return Fail(1, "no map line (\"# vexmoor map W x H, coordinates: ...\") to take the size from");
            return true;
        }
        int XX, YY;
        if (cut || !ReadMapLine(text, &XX, &YY, &system))
            return Fail(line, "not a map line (\"# vexmoor map W x H, coordinates: ...\")");
        const std::string ours = SystemText(xy.xysys[xy.xyactive]);
        if (system != ours)
            return Fail(line, "the text is in coordinates " + system + ", not in " + ours + " (see -k)");
        if (!create && (XX != h.XX || YY != h.YY))
            return Fail(line, "the text is of a map of " + std::to_string(XX) + " x " + std::to_string(YY) +
                                  " squares, the database of " + std::to_string(h.XX) + " x " + std::to_string(h.YY));
        if (create) {
            if (XX < MIN_WIDTH || YY < MIN_HEIGHT)
                return Fail(line, "a map of " + std::to_string(XX) + " x " + std::to_string(YY) +
                                      " squares is below the smallest, 13 x 6");
            h = MapHeader{int16_t(YY), int16_t(XX)};
        }
        return true;
    }

    // The map line and the header; false with the error. Unless `whole`,
    // more of the text follows r's: *more is set when the header was not
    // found within r's text.
    bool Head(CsvText& r, bool whole, bool* more) {
        if (!MapLineOf(r)) return false;
        CsvRecord rec;
        while (r.Next(rec)) {
            if (rec.fault != CsvRecord::none) return Fail(rec.line, rec.Why());
            if (rec.Blank()) continue;
            std::string joined;
            for (int n = 0; n < std::min(rec.fields, CsvRecord::KEPT); n++)
                joined += (n ? "," : "") + std::string(rec.field[n]);
            if (rec.fields > CsvRecord::KEPT || joined != CSV_HEADER)
                return Fail(rec.line, std::string("not the header line ") + CSV_HEADER);
            return true;
        }
        if (!whole) return *more = true, false;
        return Fail(r.Line(), std::string("no header line ") + CSV_HEADER);
    }

    // A square's line into *out; false with the reason in *why.
    bool Square(const CsvRecord& r, Memos& memo, Listed* out, std::string* why) const {
        const std::string_view* f = r.field;
        if (r.fields != CSV_FIELDS)
            return *why = std::to_string(r.fields) + " fields, not " + std::to_string(CSV_FIELDS), false;
        int X, Y;
        if (!DecimalWhole(f[0], &X)) return *why = "x '" + std::string(f[0]) + "' is not a whole number", false;
        if (!DecimalWhole(f[1], &Y)) return *why = "y '" + std::string(f[1]) + "' is not a whole number", false;
        const int64_t x = int64_t{X} + xy.zerox, y = int64_t{Y} * xy.ydir + xy.zeroy;
        if (x < 0 || x >= h.XX || y < 0 || y >= h.YY)
            return *why = "square " + std::string(f[0]) + "," + std::string(f[1]) + " lies outside the map of " +
                          std::to_string(h.XX) + " x " + std::to_string(h.YY) + " squares",
                   false;
        square s{};
        uint8_t structure = 0;
        auto terrain = [this](std::string_view t, uint8_t* c, std::string* w) { return form.ReadTerrain(t, c, w); };
        auto building = [this](std::string_view t, uint8_t* c, std::string* w) { return form.ReadStructure(t, c, w); };
        auto item = [this](std::string_view t, int16_t* c, std::string* w) { return form.ReadItem(t, c, w); };
        if (!memo.terrain.Get(f[2], &s.ter, why, terrain) || !memo.structure.Get(f[3], &structure, why, building))
            return false;
        if (!f[4].empty() && f[4] != "*")
            return *why = "scouted '" + std::string(f[4]) + "' is neither * nor empty", false;
        s.bui = uint8_t(structure | (f[4].empty() ? 0 : SCOUTED));
        for (int n = 0; n < 3; n++)
            if (!memo.item.Get(f[5 + n], &s.item[n], why, item)) return false;
        out->index = uint32_t(x * h.YY + y);
        EncodeSquare(s, out->bytes);
        return true;
    }

    // The texts of the coordinates of the map, when they read back as
    // themselves; none otherwise, and then no line is read the quick way.
    void ShowCoordinates() {
        if (xy.ydir * xy.ydir != 1) return;
        for (int x = 0; x < h.XX; x++) shown.x.push_back(CoordinateSlot(ShownX(xy, x)));
        for (int y = 0; y < h.YY; y++) shown.y.push_back(CoordinateSlot(ShownY(xy, y)));
    }

    // The square after `index` in the map, the one a dump lists next.
    void Expect(uint32_t index, Expected* e) const {
        e->x_text = nullptr;
        if (shown.x.empty() || index + 1 >= uint32_t(h.XX) * uint32_t(h.YY)) return;
        e->x = (index + 1) / uint32_t(h.YY), e->y = (index + 1) % uint32_t(h.YY);
        e->x_text = &shown.x[e->x], e->y_text = &shown.y[e->y];
    }

    // A line as a dump writes it, read without splitting it into fields:
    // the coordinates `e` expects, no quote and no CR, a line break within
    // 32 bytes of them, eight fields, and texts that read well. It gives
    // what Square gives the same line. False for any other line, with
    // nothing read; `p` has 80 bytes to read from.
    bool Quick(const char* p, const Expected& e, Memos& memo, Listed* out, size_t* bytes) const {
        if (!e.x_text || !Begins(p, *e.x_text) || !Begins(p + e.x_text->len, *e.y_text)) return false;
        const size_t coordinates = size_t(e.x_text->len) + e.y_text->len;
        const char* t = p + coordinates;
        const uint32_t breaks = Matches(t, '\n');
        if (!breaks) return false;
        const int len = std::countr_zero(breaks);
        const uint32_t inside = (uint32_t(1) << len) - 1;
        if ((Matches(t, '"') | Matches(t, '\r')) & inside) return false;
        uint32_t commas = Matches(t, ',') & inside;
        int c[6];
        for (int n = 0; n < 5; n++) c[n] = std::countr_zero(commas), commas &= commas - 1;
        if (c[4] >= len || commas) return false;  // not five commas
        c[5] = len;
        // Terrain, structure and scouted as one text.
        if (c[2] > 15) return false;
        const uint64_t lo = Low(t, c[2]), hi = (c[2] > 8 ? Low(t + 8, c[2] - 8) : 0) | uint64_t(c[2] + 1)
                                                                                           << 56;  // never 0
        HeadMemo::Entry& known = memo.head.slots[HeadMemo::Slot(lo, hi)];
        square s{};
        if (known.lo == lo && known.hi == hi) s.ter = known.ter, s.bui = known.bui;
        else {
            const std::string_view ter(t, size_t(c[0])), bui(t + c[0] + 1, size_t(c[1] - c[0] - 1)),
                scouted(t + c[1] + 1, size_t(c[2] - c[1] - 1));
            uint8_t structure = 0;
            if (!form.ReadTerrain(ter, &s.ter, &memo.why) || !form.ReadStructure(bui, &structure, &memo.why) ||
                !(scouted.empty() || scouted == "*"))
                return false;
            s.bui = uint8_t(structure | (scouted.empty() ? 0 : SCOUTED));
            known = HeadMemo::Entry{lo, hi, s.ter, s.bui};
        }
        auto item = [this](std::string_view text, int16_t* code, std::string* w) {
            return form.ReadItem(text, code, w);
        };
        for (int n = 0; n < 3; n++) {
            const std::string_view f(t + c[2 + n] + 1, size_t(c[3 + n] - c[2 + n] - 1));
            if (f.empty()) continue;
            if (f.size() > 7
                    ? !form.ReadItem(f, &s.item[n], &memo.why)
                    : !memo.item.Get(f, Low(f.data(), int(f.size())) << 8 | f.size(), &s.item[n], &memo.why, item))
                return false;
        }
        out->index = e.x * uint32_t(h.YY) + e.y;
        EncodeSquare(s, out->bytes);
        *bytes = coordinates + size_t(len) + 1;
        return true;
    }

    // The square lines of `text`, which begins at a record.
    void Squares(std::string_view text, bool whole, Piece& p) const {
        CsvText r(text, 0, whole);
        CsvRecord rec;
        Memos memo;
        p.squares.reserve(text.size() / 9 + 1);  // no square's line is shorter; unused room is never touched
        std::string why;
        Listed sq;
        Expected next;
        for (;;) {
            const std::string_view ahead = r.Ahead();
            if (!ahead.empty() && ahead[0] == '#') {  // a comment, such as a conflicts file's marks
                const size_t end = ahead.find('\n');
                r.SkipLine(end == std::string_view::npos ? ahead.size() : end + 1);
                continue;
            }
            size_t bytes = 0;
            if (ahead.size() >= 80 && Quick(ahead.data(), next, memo, &sq, &bytes)) r.SkipLine(bytes);
            else if (!r.Next(rec)) break;
            else if (rec.fault != CsvRecord::none) {
                p.faults.Add(rec.line, rec.Why());
                continue;
            } else if (rec.Blank()) continue;
            else if (!Square(rec, memo, &sq, &why)) {
                p.faults.Add(rec.line, why);
                continue;
            }
            p.ordered = p.ordered && (p.squares.empty() || p.squares.back().index < sq.index);
            p.squares.push_back(sq);
            Expect(sq.index, &next);
        }
        p.cut = r.Cut();
        p.stopped = r.Offset();
        p.lines = r.Line();
    }
};

// Bytes [from, to) of the file into buf; false with errno when they are
// not all there.
bool ReadRange(int fd, size_t from, size_t to, std::vector<char>& buf) {
    buf.resize(to - from);
    errno = 0;
    if (ReadAt(fd, reinterpret_cast<uint8_t*>(buf.data()), buf.size(), off_t(from)) == buf.size()) return true;
    if (!errno) errno = EIO;  // the file was cut short while it was read
    return false;
}

// The square lines after the header, bytes [from, size) of the file, read
// in pieces on several threads when they are many, each piece into its
// thread's own buffer. A piece begins after the first line break at or after
// the byte before its share of the text; when one ends inside a quoted field
// (a line break inside quotes), the pieces after it began in the wrong
// place, and the text from that record on is read again on one thread.
bool ReadSquares(const Pass& pass, int fd, size_t from, size_t size, long line, int threads, std::vector<Piece>* out,
                 Faults* faults) {
    constexpr size_t SLACK = 64 << 10;  // read past a piece's share for the line that ends it
    const size_t jobs = threads == 1 ? 1 : std::max(size_t(threads) * 4, (size - from) / SHARE_BYTES + 1);
    const size_t share = (size - from + jobs - 1) / jobs;
    auto nominal = [&](size_t j) { return std::min(size, from + j * share); };
    out->assign(jobs, Piece{});
    std::vector<int> errs(jobs);
    RunJobs(int(jobs), threads, [&](int job) {
        const size_t j = size_t(job), n0 = nominal(j), n1 = nominal(j + 1);
        thread_local std::vector<char> buf;
        const size_t base = j == 0 ? from : n0 - 1;
        size_t end = std::min(size, n1 + SLACK);
        if (!ReadRange(fd, base, end, buf)) return errs[j] = errno, true;
        auto line_end = [&](size_t at) -> size_t {  // just after the first line break at or after `at`
            const void* nl = std::memchr(buf.data() + (at - base), '\n', end - at);
            return nl ? base + size_t(static_cast<const char*>(nl) - buf.data()) + 1 : std::string_view::npos;
        };
        const size_t begin = j == 0 ? from : line_end(base);
        if (begin == std::string_view::npos || begin >= n1 + (n1 == size)) return true;  // a line that spans the share
        size_t stop = n1 == size ? size : line_end(n1 - 1);
        while (stop == std::string_view::npos) {  // a long last line: read on to its end
            const size_t more = std::min(size, end + (end - base));
            if (!ReadRange(fd, base, more, buf)) return errs[j] = errno, true;
            end = more;
            stop = end == size ? size : line_end(n1 - 1);
            if (stop == std::string_view::npos && end == size) stop = size;
        }
        Piece& p = (*out)[j];
        pass.Squares(std::string_view(buf.data() + (begin - base), stop - begin), stop == size, p);
        p.begin = begin;
        return true;
    });
    for (size_t j = 0; j < jobs; j++) {
        if (errs[j]) return errno = errs[j], false;
        Piece& p = (*out)[j];
        faults->Take(p.faults, line);
        if (p.cut) {
            std::vector<char> rest_text;
            const size_t at = p.begin + p.stopped;
            if (!ReadRange(fd, at, size, rest_text)) return false;
            Piece rest;
            pass.Squares(std::string_view(rest_text.data(), rest_text.size()), true, rest);
            faults->Take(rest.faults, line + p.lines);
            out->resize(j + 1);
            out->push_back(std::move(rest));
            break;
        }
        line += p.lines;
    }
    return true;
}

// The squares in the order of the map, each once: the last line of a
// square listed twice wins. A dump is in that order already; its pieces
// then stay as they are, one run each.
std::vector<std::vector<Listed>> InMapOrder(std::vector<Piece>& pieces) {
    std::vector<std::vector<Listed>> runs;
    bool ordered = true;
    for (Piece& p : pieces) {
        if (p.squares.empty()) continue;
        ordered = ordered && p.ordered && (runs.empty() || runs.back().back().index < p.squares.front().index);
        runs.push_back(std::move(p.squares));
    }
    if (ordered) return runs;
    std::vector<Listed> all;
    for (std::vector<Listed>& r : runs) {
        all.insert(all.end(), r.begin(), r.end());
        std::vector<Listed>().swap(r);
    }
    std::stable_sort(all.begin(), all.end(), [](const Listed& a, const Listed& b) { return a.index < b.index; });
    size_t kept = 0;
    for (size_t i = 0; i < all.size(); i++) {
        if (i + 1 < all.size() && all[i + 1].index == all[i].index) continue;  // a later line says it
        all[kept++] = all[i];
    }
    all.resize(kept);
    runs.clear();
    runs.push_back(std::move(all));
    return runs;
}

// Squares that follow one another in the map go out in one write; only the
// squares meant to change are ever written.
struct SquareWriter {
    int fd;
    std::vector<uint8_t> run = std::vector<uint8_t>(WRITE_BYTES);
    size_t used = 0;
    int64_t start = 0;
    bool ok = true;
    int err = 0;

    void Put(uint32_t index, const uint8_t* bytes) {
        const int64_t at = HEADER_BYTES + int64_t{SQUARE_BYTES} * index;
        if (used && (at != start + int64_t(used) || used == WRITE_BYTES)) Flush();
        if (!used) start = at;
        std::memcpy(run.data() + used, bytes, SQUARE_BYTES);
        used += SQUARE_BYTES;
    }
    void Flush() {
        if (ok && used && !WriteAt(fd, run.data(), used, off_t(start))) ok = false, err = errno;
        used = 0;
    }
};

// --exact: the map read a block at a time; a square the text lists takes its
// value, every other one becomes empty, and only the squares that differ
// from the disk are written. Returns the squares emptied.
long WriteExact(SquareWriter& w, const MapHeader& h, const std::vector<std::vector<Listed>>& runs) {
    constexpr uint32_t BLOCK = uint32_t(WRITE_BYTES / SQUARE_BYTES);
    const uint32_t total = uint32_t(h.XX) * uint32_t(h.YY);
    std::vector<uint8_t> disk(WRITE_BYTES);
    size_t r = 0, i = 0;  // the next listed square: runs[r][i]
    long emptied = 0;
    static const uint8_t EMPTY[SQUARE_BYTES] = {};
    for (uint32_t first = 0; first < total && w.ok; first += BLOCK) {
        const uint32_t n = std::min(BLOCK, total - first);
        const size_t bytes = size_t(n) * SQUARE_BYTES;
        if (ReadAt(w.fd, disk.data(), bytes, off_t(HEADER_BYTES + int64_t{SQUARE_BYTES} * first)) != bytes) {
            w.ok = false, w.err = errno ? errno : EIO;
            break;
        }
        for (uint32_t k = 0; k < n; k++) {
            while (r < runs.size() && i == runs[r].size()) r++, i = 0;
            const bool listed = r < runs.size() && runs[r][i].index == first + k;
            const uint8_t* want = listed ? runs[r][i++].bytes : EMPTY;
            if (std::memcmp(&disk[size_t(k) * SQUARE_BYTES], want, SQUARE_BYTES) == 0) continue;
            if (!listed) emptied++;
            w.Put(first + k, want);
        }
    }
    w.Flush();
    return emptied;
}

// The squares of a run whose value differs from the disk's, read a block at
// a time, so that a square already as the text says is never written.
void WriteChanged(SquareWriter& w, const std::vector<Listed>& run) {
    constexpr uint32_t BLOCK = uint32_t(WRITE_BYTES / SQUARE_BYTES);
    std::vector<uint8_t> disk(WRITE_BYTES);
    for (size_t i = 0; i < run.size() && w.ok;) {
        const uint32_t first = run[i].index;
        size_t end = i;
        while (end < run.size() && run[end].index - first < BLOCK) end++;
        const size_t bytes = size_t(run[end - 1].index - first + 1) * SQUARE_BYTES;
        if (ReadAt(w.fd, disk.data(), bytes, off_t(HEADER_BYTES + int64_t{SQUARE_BYTES} * first)) != bytes) {
            w.ok = false, w.err = errno ? errno : EIO;
            break;
        }
        for (; i < end; i++)
            if (std::memcmp(&disk[size_t(run[i].index - first) * SQUARE_BYTES], run[i].bytes, SQUARE_BYTES) != 0)
                w.Put(run[i].index, run[i].bytes);
    }
    w.Flush();
}

// The one place where the database is opened for writing.
bool OpenForWriting(const std::string& db, OpenedMap& m) {
    // The records are read under the lock: a run that held the map has
    // removed its own by then.
    if (OpenMapFor(MapUse::tool_write, db, m, stderr)) {
        ReportMapWarnings(db, stderr);
        return true;
    }
    Complain(PROGRAM, m.error.empty() ? "Can't open '" + db + "': " + std::strerror(m.open_errno) : m.error);
    return false;
}

// The checked squares into the open database `fd`, a map of h's size,
// flushed. Returns the squares --exact emptied in *emptied.
bool WriteSquares(const GridArgs& a, const std::vector<std::vector<Listed>>& runs, int fd, const MapHeader& h,
                  const std::string& db, int threads, long* emptied) {
    bool ok = true;
    int err = 0;
    if (a.exact) {
        SquareWriter w{fd};
        *emptied = WriteExact(w, h, runs);
        ok = w.ok, err = w.err;
    } else {
        // The runs lie in parts of the map of their own: written side by side.
        std::mutex failed;
        RunJobs(int(runs.size()), threads, [&](int j) {
            SquareWriter w{fd};
            WriteChanged(w, runs[size_t(j)]);
            if (!w.ok) {
                std::lock_guard<std::mutex> hold(failed);
                ok = false, err = w.err;
            }
            return w.ok;
        });
    }
    if (ok && !FlushFile(fd)) ok = false, err = errno;
    if (!ok) Complain(PROGRAM, "Can't write '" + db + "': " + std::strerror(err));
    return ok;
}

// In place, under a record of its own (mergerecord.h) from before the first
// square to after the last one is on the disk: a stopped load is named by
// every program until it is run again.
bool LoadInPlace(const GridArgs& a, const std::vector<std::vector<Listed>>& runs, OpenedMap& m,
                 const std::string& identity, const std::string& db, int threads, long* emptied) {
    OwnRecord record;
    std::string why;
    if (!FindOwnRecord(db, identity, record, &why) || (!record.found && !WriteOwnRecord(record, true, &why))) {
        Complain(PROGRAM, why);
        return false;
    }
    bool ok = WriteSquares(a, runs, m.fd, m.h, db, threads, emptied);
    if (ok) RemoveOwnRecord(record);  // while the map is still locked
    if (!m.Close() && ok) {
        Complain(PROGRAM, "Can't write '" + db + "': " + std::strerror(errno));
        ok = false;
    }
    return ok;
}

// A new map is made whole under a temporary name beside it and takes its
// name only once it is on the disk: a stopped or failed load leaves no map.
bool LoadNew(const GridArgs& a, const std::vector<std::vector<Listed>>& runs, const MapHeader& h, const std::string& db,
             int threads, long* emptied) {
    OutputFile out;
    std::string error;
    if (!out.Begin(db, &error)) {
        Complain(PROGRAM, error);
        return false;
    }
    if (!WriteEmptyMap(out.fd(), h.YY, h.XX)) {
        Complain(PROGRAM, "Can't write '" + db + "': " + std::strerror(errno));
        return false;
    }
    if (!WriteSquares(a, runs, out.fd(), h, db, threads, emptied)) return false;
    if (!out.FinishNew(&error)) {
        Complain(PROGRAM, error);
        return false;
    }
    return true;
}

int Load(const GridArgs& a, const GridSetup& g, FILE* file_text, const std::string& identity) {
    const std::string& file = a.names[0];
    const std::string& db = a.names[1];
    const TextReader form(g.names);
    Pass pass{form, g.xy, a.create};
    std::vector<Piece> pieces;
    Faults faults;
    OpenedMap m;
    struct stat st;
    if (a.create && lstat(db.c_str(), &st) == 0) {
        Complain(PROGRAM, "Can't create '" + db + "': the file already exists");
        return 1;
    }
    if (!a.create) {
        if (!OpenForWriting(db, m)) return 1;
        pass.h = m.h;
    }
    // The map line and the header from the text's beginning (or, when they
    // lie further in, from the whole of it); then its squares.
    const int fd = fileno(file_text);
    if (fstat(fd, &st) != 0) {
        Complain(PROGRAM, "Can't read '" + file + "': " + std::strerror(errno));
        return 1;
    }
    const size_t size = size_t(st.st_size);
    std::vector<char> start;
    bool more = false;
    for (size_t n = std::min(size, HEAD_BYTES);; n = size) {
        if (!ReadRange(fd, 0, n, start)) {
            Complain(PROGRAM, "Can't read '" + file + "': " + std::strerror(errno));
            return 1;
        }
        CsvText head(std::string_view(start.data(), start.size()));
        pass.error.clear();
        more = false;
        if (pass.Head(head, n == size, &more)) {
            pass.ShowCoordinates();
            const int threads = size - head.Offset() < PIECE_BYTES ? 1 : UsableCores(THREADS_MAX);
            start = {};
            if (!ReadSquares(pass, fd, head.Offset(), size, head.Line(), threads, &pieces, &faults)) {
                Complain(PROGRAM, "Can't read '" + file + "': " + std::strerror(errno));
                return 1;
            }
            break;
        }
        if (!more) {
            Complain(PROGRAM, file + ", " + pass.error);
            return 1;
        }
    }
    if (faults.count > 0) {
        for (const auto& [line, what] : faults.shown)
            Complain(PROGRAM, file + ", line " + std::to_string(line) + ": " + what);
        if (faults.count > long(faults.shown.size()))
            Complain(PROGRAM,
                     file + ", and " + std::to_string(faults.count - long(faults.shown.size())) + " more bad lines");
        return 1;
    }
    long lines = 0;
    for (const Piece& p : pieces) lines += long(p.squares.size());
    const std::vector<std::vector<Listed>> squares = InMapOrder(pieces);
    const int threads = squares.size() > 1 ? UsableCores(THREADS_MAX) : 1;
    long emptied = 0;
    if (a.create ? !LoadNew(a, squares, pass.h, db, threads, &emptied)
                 : !LoadInPlace(a, squares, m, identity, db, threads, &emptied))
        return 1;
    const std::string shown = SafeLine(db);
    if (a.create)
        std::printf("Database '%s' created, %d x %d squares, %ld squares written\n", shown.c_str(), pass.h.XX,
                    pass.h.YY, lines);
    else if (a.exact) std::printf("%ld squares written into '%s', %ld others emptied\n", lines, shown.c_str(), emptied);
    else std::printf("%ld squares written into '%s'\n", lines, shown.c_str());
    return 0;
}

}  // namespace

int RunLoadgrid(int argc, char** argv) {
    GridArgs a;
    const GridNames names{2, 2, "Missing the names FILE and DATABASE"};
    if (int status = ReadGridArgs(argc, argv, ABOUT, "kne", names, a); status >= 0) return status;
    GridSetup g;
    if (int status = LoadGridSetup(PROGRAM, a.k, g)) return status;
    const std::string& file = a.names[0];
    FILE* text = std::fopen(file.c_str(), "r");
    if (!text) {
        Complain(PROGRAM, "Can't open '" + file + "': " + std::strerror(errno));
        return 1;
    }
    // It is read whole and checked before anything is written.
    struct stat st;
    int status = 1;
    if (fstat(fileno(text), &st) != 0 || !S_ISREG(st.st_mode))
        Complain(PROGRAM, "'" + file + "' is not a regular file");
    else status = Load(a, g, text, RunIdentity(PROGRAM, argc, argv, {file, a.names[1]}));
    std::fclose(text);
    return status;
}

}  // namespace vexmoor
