#include "squarelines.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "cli.h"
#include "fileio.h"
#include "number.h"
#include "workers.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vexmoor {

namespace {

constexpr int MIN_WIDTH = 13;  // mkgrid's smallest map: the editor's screen window
constexpr int MIN_HEIGHT = 6;
constexpr size_t MAP_LINE_MAX = 200;
constexpr size_t SHARE_BYTES = size_t(1) << 20;  // at most a piece: its buffer stays in the cache
constexpr size_t SLACK = 64 << 10;               // read past a piece for the line that ends it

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
    bool Get(std::string_view text, Code* code, std::string* error, const Read& read) {
        if (text.empty() || text.size() > 7) return read(text, code, error);
        return Get(text, Key(text), code, error, read);
    }

    // The same, with the text's key worked out by the caller.
    template <class Read>
    bool Get(std::string_view text, uint64_t key, Code* code, std::string* error, const Read& read) {
        const size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> 52);
        if (keys[slot] == key) {
            *code = codes[slot];
            return true;
        }
        if (!read(text, code, error)) return false;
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

// Whether the text of `s` stands at p, which has 16 bytes to read.
bool SlotAt(const char* p, const FieldSlot& s) {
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

// The room a thread reads the text into, the same for every reading.
std::vector<char>& TextRoom() {
    thread_local std::vector<char> room;
    return room;
}

// `name`'s bytes [from, to) into buf; false with the reason when they are
// not all there.
bool ReadText(int fd, const std::string& name, size_t from, size_t to, std::vector<char>* buf, std::string* error) {
    buf->resize(to - from);
    errno = 0;
    if (ReadAt(fd, reinterpret_cast<uint8_t*>(buf->data()), buf->size(), off_t(from)) == buf->size()) return true;
    // errno 0: the file was cut short while it was read.
    *error = Reason("Can't read", name, errno ? errno : EIO);
    return false;
}

// "line N: what", where `what` quotes the file: it is shown as one safe line.
bool LineFault(long line, const std::string& what, std::string* error) {
    *error = "line " + std::to_string(line) + ": " + SafeLine(what);
    return false;
}

}  // namespace

// The memos of one reading.
struct SquareLines::Memos {
    Memo<uint8_t> terrain, structure;
    Memo<int16_t> item;
    HeadMemo head;
    std::string error;  // the reason a quick reading did not take a text
};

// The line a dump has next: after the square at x, y of the map the one
// below it, with its coordinates' texts "12," and "345,".
struct SquareLines::Expected {
    uint32_t x = 0, y = 0;
    const FieldSlot* x_text = nullptr;  // none expected
    const FieldSlot* y_text = nullptr;
};

void Faults::Add(long line, const std::string& what) {
    if (shown.size() < SHOWN) shown.emplace_back(line, SafeLine(what));
    count++;
}

void Faults::Take(Faults& more, long base) {
    for (auto& [line, what] : more.shown)
        if (shown.size() < SHOWN) shown.emplace_back(line + base, std::move(what));
    count += more.count;
}

SquareLines::SquareLines(const NameTables& names, const CoordSystems& xy, bool create, const MapHeader& h)
    : form_(names), xy_(xy), create_(create), h_(h) {}

bool SquareLines::MapLineOf(CsvText& r, std::string* error) {
    std::string text, system;
    long line = 1;
    bool cut = false;
    if (!r.RawLine('#', MAP_LINE_MAX, &text, &line, &cut)) {
        if (create_)
            return LineFault(1, "no map line (\"# vexmoor map W x H, coordinates: ...\") to take the size from", error);
        return true;
    }
    int XX, YY;
    if (cut || !ReadMapLine(text, &XX, &YY, &system))
        return LineFault(line, "not a map line (\"# vexmoor map W x H, coordinates: ...\")", error);
    const std::string ours = SystemText(xy_.xysys[xy_.xyactive]);
    if (system != ours)
        return LineFault(line, "the text is in coordinates " + system + ", not in " + ours + " (see -k)", error);
    if (!create_ && (XX != h_.XX || YY != h_.YY))
        return LineFault(line,
                         "the text is of a map of " + std::to_string(XX) + " x " + std::to_string(YY) +
                             " squares, the database of " + std::to_string(h_.XX) + " x " + std::to_string(h_.YY),
                         error);
    if (create_) {
        if (XX < MIN_WIDTH || YY < MIN_HEIGHT)
            return LineFault(line,
                             "a map of " + std::to_string(XX) + " x " + std::to_string(YY) +
                                 " squares is below the smallest, 13 x 6",
                             error);
        h_ = MapHeader{int16_t(YY), int16_t(XX)};
    }
    return true;
}

bool SquareLines::Head(CsvText& r, bool whole, bool* more, std::string* error) {
    if (!MapLineOf(r, error)) return false;
    CsvRecord rec;
    while (r.Next(rec)) {
        if (rec.fault != CsvRecord::none) return LineFault(rec.line, rec.Why(), error);
        if (rec.Blank()) continue;
        std::string joined;
        for (int n = 0; n < std::min(rec.fields, CsvRecord::KEPT); n++)
            joined += (n ? "," : "") + std::string(rec.field[n]);
        if (rec.fields > CsvRecord::KEPT || joined != CSV_HEADER)
            return LineFault(rec.line, std::string("not the header line ") + CSV_HEADER, error);
        ShowCoordinates();
        return true;
    }
    if (!whole) return *more = true, false;
    return LineFault(r.Line(), std::string("no header line ") + CSV_HEADER, error);
}

// A square's line into *out; false with the reason.
bool SquareLines::Square(const CsvRecord& r, Memos& memo, Listed* out, std::string* error) const {
    const std::string_view* f = r.field;
    if (r.fields != CSV_FIELDS)
        return *error = std::to_string(r.fields) + " fields, not " + std::to_string(CSV_FIELDS), false;
    int X, Y;
    if (!DecimalWhole(f[0], &X)) return *error = "x '" + std::string(f[0]) + "' is not a whole number", false;
    if (!DecimalWhole(f[1], &Y)) return *error = "y '" + std::string(f[1]) + "' is not a whole number", false;
    const int64_t x = int64_t{X} + xy_.zerox, y = int64_t{Y} * xy_.ydir + xy_.zeroy;
    if (x < 0 || x >= h_.XX || y < 0 || y >= h_.YY)
        return *error = "square " + std::string(f[0]) + "," + std::string(f[1]) + " lies outside the map of " +
                        std::to_string(h_.XX) + " x " + std::to_string(h_.YY) + " squares",
               false;
    square s{};
    uint8_t structure = 0;
    auto terrain = [this](std::string_view t, uint8_t* c, std::string* e) { return form_.ReadTerrain(t, c, e); };
    auto building = [this](std::string_view t, uint8_t* c, std::string* e) { return form_.ReadStructure(t, c, e); };
    auto item = [this](std::string_view t, int16_t* c, std::string* e) { return form_.ReadItem(t, c, e); };
    if (!memo.terrain.Get(f[2], &s.ter, error, terrain) || !memo.structure.Get(f[3], &structure, error, building))
        return false;
    if (!f[4].empty() && f[4] != "*")
        return *error = "scouted '" + std::string(f[4]) + "' is neither * nor empty", false;
    s.bui = uint8_t(structure | (f[4].empty() ? 0 : SCOUTED));
    for (int n = 0; n < 3; n++)
        if (!memo.item.Get(f[5 + n], &s.item[n], error, item)) return false;
    out->index = uint32_t(x * h_.YY + y);
    EncodeSquare(s, out->bytes);
    return true;
}

// The texts of the coordinates of the map, when they read back as
// themselves; none otherwise, and then no line is read the quick way.
void SquareLines::ShowCoordinates() {
    if (xy_.ydir * xy_.ydir != 1) return;
    for (int x = 0; x < h_.XX; x++) shown_x_.push_back(CoordinateSlot(ShownX(xy_, x)));
    for (int y = 0; y < h_.YY; y++) shown_y_.push_back(CoordinateSlot(ShownY(xy_, y)));
}

// The square after `index` in the map, the one a dump lists next.
void SquareLines::Expect(uint32_t index, Expected* e) const {
    e->x_text = nullptr;
    if (shown_x_.empty() || index + 1 >= uint32_t(h_.XX) * uint32_t(h_.YY)) return;
    e->x = (index + 1) / uint32_t(h_.YY), e->y = (index + 1) % uint32_t(h_.YY);
    e->x_text = &shown_x_[e->x], e->y_text = &shown_y_[e->y];
}

// A line as a dump writes it, read without splitting it into fields: the
// coordinates `e` expects, no quote and no CR, a line break within 32 bytes
// of them, eight fields, and texts that read well. It gives what Square
// gives the same line. False for any other line, with nothing read; `p` has
// 80 bytes to read from.
bool SquareLines::Quick(const char* p, const Expected& e, Memos& memo, Listed* out, size_t* bytes) const {
    if (!e.x_text || !SlotAt(p, *e.x_text) || !SlotAt(p + e.x_text->len, *e.y_text)) return false;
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
    const uint64_t lo = Low(t, c[2]), hi = (c[2] > 8 ? Low(t + 8, c[2] - 8) : 0) | uint64_t(c[2] + 1) << 56;  // never 0
    HeadMemo::Entry& known = memo.head.slots[HeadMemo::Slot(lo, hi)];
    square s{};
    if (known.lo == lo && known.hi == hi) s.ter = known.ter, s.bui = known.bui;
    else {
        const std::string_view ter(t, size_t(c[0])), bui(t + c[0] + 1, size_t(c[1] - c[0] - 1)),
            scouted(t + c[1] + 1, size_t(c[2] - c[1] - 1));
        uint8_t structure = 0;
        if (!form_.ReadTerrain(ter, &s.ter, &memo.error) || !form_.ReadStructure(bui, &structure, &memo.error) ||
            !(scouted.empty() || scouted == "*"))
            return false;
        s.bui = uint8_t(structure | (scouted.empty() ? 0 : SCOUTED));
        known = HeadMemo::Entry{lo, hi, s.ter, s.bui};
    }
    auto item = [this](std::string_view text, int16_t* code, std::string* error) {
        return form_.ReadItem(text, code, error);
    };
    for (int n = 0; n < 3; n++) {
        const std::string_view f(t + c[2 + n] + 1, size_t(c[3 + n] - c[2 + n] - 1));
        if (f.empty()) continue;
        if (f.size() > 7
                ? !form_.ReadItem(f, &s.item[n], &memo.error)
                : !memo.item.Get(f, Low(f.data(), int(f.size())) << 8 | f.size(), &s.item[n], &memo.error, item))
            return false;
    }
    out->index = e.x * uint32_t(h_.YY) + e.y;
    EncodeSquare(s, out->bytes);
    *bytes = coordinates + size_t(len) + 1;
    return true;
}

void SquareLines::Read(std::string_view text, bool whole, std::vector<Listed>* squares, Stretch* s) const {
    CsvText r(text, 0, whole);
    CsvRecord rec;
    Memos memo;
    squares->clear();
    squares->reserve(text.size() / 9 + 1);  // no square's line is shorter; unused room is never touched
    s->ordered = true;
    s->faults = Faults{};
    std::string error;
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
            s->faults.Add(rec.line, rec.Why());
            continue;
        } else if (rec.Blank()) continue;
        else if (!Square(rec, memo, &sq, &error)) {
            s->faults.Add(rec.line, error);
            continue;
        }
        s->ordered = s->ordered && (squares->empty() || squares->back().index < sq.index);
        squares->push_back(sq);
        Expect(sq.index, &next);
    }
    s->squares = long(squares->size());
    s->first = squares->empty() ? 0 : squares->front().index;
    s->last = squares->empty() ? 0 : squares->back().index;
    s->cut = r.Cut();
    s->stopped = r.Offset();
    s->lines = r.Line();
}

size_t PiecesOf(size_t bytes) { return bytes / SHARE_BYTES + 1; }

namespace {

// Piece j of n of the square lines: it begins after the first line break
// at or after the byte before its share of the text (the first at the
// text's start) and ends after the first line break at or after the last
// byte of its share, so that the pieces follow one another. False for a
// piece within a line that spans its share, and with *error set when the
// text cannot be read.
bool ReadPiece(const SquareText& t, size_t j, size_t n, std::vector<char>* buf, std::vector<Listed>* squares,
               Stretch* s, std::string* error) {
    const size_t share = (t.size - t.from + n - 1) / n;
    const size_t n0 = std::min(t.size, t.from + j * share), n1 = std::min(t.size, t.from + (j + 1) * share);
    const size_t base = j == 0 ? t.from : n0 - 1;
    size_t end = std::min(t.size, n1 + SLACK);
    if (!ReadText(t.fd, t.name, base, end, buf, error)) return false;
    auto line_end = [&](size_t at) -> size_t {  // just after the first line break at or after `at`
        const void* nl = std::memchr(buf->data() + (at - base), '\n', end - at);
        return nl ? base + size_t(static_cast<const char*>(nl) - buf->data()) + 1 : std::string_view::npos;
    };
    const size_t begin = j == 0 ? t.from : line_end(base);
    if (begin == std::string_view::npos || begin >= n1 + (n1 == t.size)) return false;
    size_t stop = n1 == t.size ? t.size : line_end(n1 - 1);
    while (stop == std::string_view::npos) {  // a long last line: read on to its end
        const size_t more = std::min(t.size, end + (end - base));
        if (!ReadText(t.fd, t.name, base, more, buf, error)) return false;
        end = more;
        stop = end == t.size ? t.size : line_end(n1 - 1);
        if (stop == std::string_view::npos && end == t.size) stop = t.size;
    }
    s->id = j, s->begin = begin, s->end = stop, s->whole = stop == t.size;
    t.lines.Read(std::string_view(buf->data() + (begin - base), stop - begin), s->whole, squares, s);
    return true;
}

}  // namespace

bool ReadSquareLines(const SquareText& t, int threads, const TakeFn& take, std::vector<Stretch>* stretches,
                     Faults* faults, std::string* error) {
    const size_t n = PiecesOf(t.size - t.from);
    std::vector<Stretch> pieces(n);
    std::vector<char> read(n);  // whether piece j holds lines of its own
    std::vector<std::string> errors(n);
    RunJobs(int(n), threads, [&](int job) {
        const size_t j = size_t(job);
        thread_local std::vector<Listed> squares;
        read[j] = ReadPiece(t, j, n, &TextRoom(), &squares, &pieces[j], &errors[j]);
        return errors[j].empty() && (!read[j] || take(pieces[j], squares, &errors[j]));
    });
    for (const std::string& e : errors)
        if (!e.empty()) return *error = e, false;
    stretches->clear();
    long line = t.line;
    size_t at = t.size;  // where the text is read on one stretch after another, if anywhere
    for (size_t j = 0; j < n && at == t.size; j++) {
        if (!read[j]) continue;
        pieces[j].line = line;
        line += pieces[j].lines;
        if (pieces[j].cut) at = pieces[j].begin + pieces[j].stopped;
        stretches->push_back(std::move(pieces[j]));
    }
    // The pieces after one that ended inside a record (a quoted line break)
    // began in the wrong place: the text is read on from that record, a
    // stretch at a time, each as long as a piece or as the record it holds.
    std::vector<char> buf;
    std::vector<Listed> squares;
    for (size_t id = n, bytes = SHARE_BYTES; at < t.size;) {
        Stretch s{};
        s.id = id, s.begin = at, s.end = std::min(t.size, at + bytes), s.whole = s.end == t.size, s.line = line;
        if (!ReadText(t.fd, t.name, s.begin, s.end, &buf, error)) return false;
        t.lines.Read(std::string_view(buf.data(), buf.size()), s.whole, &squares, &s);
        if (s.stopped == 0 && !s.whole) {  // a record longer than the stretch
            bytes *= 2;
            continue;
        }
        if (!take(s, squares, error)) return false;
        at += s.stopped, line += s.lines, id++, bytes = SHARE_BYTES;
        stretches->push_back(std::move(s));
    }
    for (Stretch& s : *stretches) faults->Take(s.faults, s.line);
    return true;
}

bool ReadStretch(const SquareText& t, const Stretch& s, std::vector<Listed>* squares, std::string* error) {
    std::vector<char>& buf = TextRoom();
    if (!ReadText(t.fd, t.name, s.begin, s.end, &buf, error)) return false;
    Stretch again;
    t.lines.Read(std::string_view(buf.data(), buf.size()), s.whole, squares, &again);
    return true;
}

}  // namespace vexmoor
