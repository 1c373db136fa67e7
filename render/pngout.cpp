#include "pngout.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include <libdeflate.h>

#include "fileio.h"
#include "workers.h"

namespace vexmoor {

namespace {

constexpr uint8_t FILTER_NONE = 0, FILTER_UP = 2;
// Parts compressed before their bytes go out: two for each thread keep
// them all busy, and the parts' rows stay in cache between their filtering
// and their compressing; at most PARTS_AT_ONCE bound the memory of a tall
// band. Where the parts end does not follow from these.
constexpr size_t PARTS_A_THREAD = 2, PARTS_AT_ONCE = 32;

void Put32(std::string& s, uint32_t v) {
    for (int k = 3; k >= 0; k--) s.push_back(char(uint8_t(v >> (8 * k))));
}

std::string Chunk(const char* type, const uint8_t* data, size_t n) {
    std::string c;
    Put32(c, uint32_t(n));
    c.append(type, 4);
    c.append(reinterpret_cast<const char*>(data), n);
    Put32(c, Crc32(reinterpret_cast<const uint8_t*>(c.data() + 4), 4 + n));
    return c;
}

// After a failure the writer writes nothing more.
bool Stopped(const PngWriter& w, std::string* error) {
    if (w.failed) *error = "the picture stopped at an earlier failure";
    return w.failed;
}

bool Emit(PngWriter& w, const std::string& bytes, std::string* error) {
    if (Stopped(w, error)) return false;
    if (!w.sink(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error)) w.failed = true;
    return !w.failed;
}

// An IDAT chunk whose checksum `crc` (of "IDAT" and the data) is known.
bool EmitData(PngWriter& w, const uint8_t* data, size_t n, uLong crc, std::string* error) {
    std::string head, tail;
    Put32(head, uint32_t(n));
    head += "IDAT";
    Put32(tail, uint32_t(crc));
    if (Stopped(w, error)) return false;
    if (!w.sink(reinterpret_cast<const uint8_t*>(head.data()), head.size(), error) || !w.sink(data, n, error) ||
        !w.sink(reinterpret_cast<const uint8_t*>(tail.data()), tail.size(), error))
        w.failed = true;
    return !w.failed;
}

uLong IdatCrc(const uint8_t* data, size_t n) {
    return Crc32(data, n, Crc32(reinterpret_cast<const uint8_t*>("IDAT"), 4));
}

bool EmitData(PngWriter& w, const uint8_t* data, size_t n, std::string* error) {
    return EmitData(w, data, n, IdatCrc(data, n), error);
}

// A pixel's colour as a key that is never 0 (an empty slot).
uint32_t ColourKey(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 1u << 24; }
uint32_t ColourKey(Rgb c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | 1u << 24; }

using Strip = std::span<const Image* const>;

// A row as stored, its filter byte first.
size_t StoredRowBytes(const PngWriter& w) { return 1 + size_t(w.width) * (w.indexed ? 1 : w.alpha ? 4 : 3); }

// Rows y0 to y1 - 1 of one call, filtered (`raw`), then deflated (`out`)
// into blocks that end on a byte boundary and are not the last.
struct Part {
    std::vector<uint8_t>& raw;  // the writer's, kept from call to call
    std::vector<uint8_t>& out;
    size_t out_bytes = 0;  // of `out`, which keeps its size from call to call
    int y0 = 0, y1 = 0;
    std::vector<uint32_t> colours{};         // indexed: the keys of the part's colours, in the order met
    uint8_t entry_of[PNG_PALETTE_MAX] = {};  // indexed: each one's entry in the writer's palette
    uLong adler = 1, crc = 0;
    bool ok = false;
};

// Row y of the images as stored in RGB, or in RGBA with `alpha`.
void StoreRow(Strip strip, int y, bool alpha, uint8_t* out) {
    for (const Image* img : strip) {
        const size_t width = size_t(img->width);
        const uint8_t* src = &img->rgba[size_t(y) * width * 4];
        if (alpha) {
            std::memcpy(out, src, width * 4);
            out += width * 4;
            continue;
        }
        // Four bytes a pixel, the fourth taken over by the next pixel's.
        for (size_t x = 1; x < width; x++, src += 4, out += 3) std::memcpy(out, src, 4);
        if (width > 0) std::memcpy(out, src, 3), out += 3;
    }
}

// row[k] -= up[k] for n bytes, rows that do not overlap; eight at a time,
// each byte's borrow kept from the next.
void SubtractRow(uint8_t* row, const uint8_t* up, size_t n) {
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t a, b;
        std::memcpy(&a, row + k, 8);
        std::memcpy(&b, up + k, 8);
        const uint64_t d = ((a | HIGH) - (b & ~HIGH)) ^ ((a ^ ~b) & HIGH);
        std::memcpy(row + k, &d, 8);
    }
    for (; k < n; k++) row[k] = uint8_t(row[k] - up[k]);
}

// RGB rows filtered by their difference from the row above ("Up", which
// turns a map's runs of squares into zeros). `above` is the row above the
// part's first as stored.
void FilterRows(const PngWriter& w, Strip strip, const uint8_t* above, Part& p) {
    const size_t stride = StoredRowBytes(w) - 1, rows = size_t(p.y1 - p.y0);
    p.raw.resize((1 + stride) * rows);
    for (int y = p.y0; y < p.y1; y++) {
        uint8_t* dst = &p.raw[(1 + stride) * size_t(y - p.y0)];
        *dst = FILTER_UP;
        StoreRow(strip, y, w.alpha, dst + 1);
    }
    // From the last row up, so that the row above each is still as stored.
    for (size_t r = rows; r-- > 0;) {
        uint8_t* dst = &p.raw[(1 + stride) * r + 1];
        SubtractRow(dst, r ? dst - (1 + stride) : above, stride);
    }
}

// The numbers of a part's colours, in the order met: a table at most a
// quarter full.
struct PartColours {
    static constexpr size_t SLOTS = 1024;
    uint32_t keys[SLOTS] = {};
    uint8_t numbers[SLOTS] = {};
    std::vector<uint32_t>& met;
    // The number of the colour of `key`, taking it when new; -1 past 256.
    int Number(uint32_t key) {
        size_t slot = (key * 2654435761u) >> 22;
        while (keys[slot] != key && keys[slot] != 0) slot = (slot + 1) % SLOTS;
        if (keys[slot] == 0) {
            if (met.size() == PNG_PALETTE_MAX) return -1;
            keys[slot] = key;
            numbers[slot] = uint8_t(met.size());
            met.push_back(key);
        }
        return numbers[slot];
    }
};

// A colour's entry in the writer's palette, which takes it when new; -1
// when it would be the 257th.
int PaletteEntry(PngWriter& w, uint32_t key) {
    if (auto at = w.entry.find(key); at != w.entry.end()) return at->second;
    if (w.palette.size() == PNG_PALETTE_MAX) return -1;
    w.entry.emplace(key, uint8_t(w.palette.size()));
    w.palette.push_back(Rgb{uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16)});
    return int(w.palette.size()) - 1;
}

// The palette entry of each colour an image paints (image.h), entering
// them all in their order; false past 256 colours.
using PaintEntries = std::array<uint8_t, PNG_PALETTE_MAX>;
bool EnterPaints(PngWriter& w, const Image& img, PaintEntries& entries) {
    entries.fill(0);
    for (size_t k = 1; k < img.paints.size() && k < PNG_PALETTE_MAX; k++) {
        const int entry = PaletteEntry(w, ColourKey(img.paints[k]));
        if (entry < 0) return false;
        entries[k] = uint8_t(entry);
    }
    return true;
}

// The part's rows of an image of RGBA, each pixel the number of its colour
// among the part's, from column x0 of the stored rows; false past 256
// colours.
bool NumberColours(const Image& img, const Part& p, size_t x0, size_t stride, PartColours& colours) {
    const size_t width = size_t(img.width);
    uint32_t last = 0;
    int number = 0;
    for (int y = p.y0; y < p.y1; y++) {
        uint8_t* dst = &p.raw[stride * size_t(y - p.y0) + 1 + x0];
        const uint8_t* src = &img.rgba[size_t(y) * width * 4];
        for (size_t x = 0; x < width; x++, src += 4) {
            const uint32_t key = ColourKey(src);
            if (key != last) {
                if ((number = colours.Number(key)) < 0) return false;
                last = key;
            }
            dst[x] = uint8_t(number);
        }
    }
    return true;
}

// The part's rows of a painted image as palette entries.
void CopyPaints(const Image& img, const PaintEntries& entries, const Part& p, size_t x0, size_t stride) {
    const size_t width = size_t(img.width);
    for (int y = p.y0; y < p.y1; y++) {
        uint8_t* dst = &p.raw[stride * size_t(y - p.y0) + 1 + x0];
        const uint8_t* src = &img.painted[size_t(y) * width];
        for (size_t x = 0; x < width; x++) dst[x] = entries[src[x]];
    }
}

// Indexed rows, unfiltered (the usual choice for a palette, FlatStrategy
// may filter them again): a painted
// image's pixels as their palette entries, an RGBA image's as the numbers
// of their colours among the part's own; false past 256 of those.
bool IndexRows(const PngWriter& w, Strip strip, std::span<const PaintEntries> paints, Part& p) {
    const size_t stride = StoredRowBytes(w);
    p.raw.resize(stride * size_t(p.y1 - p.y0));
    for (size_t y = 0; y < size_t(p.y1 - p.y0); y++) p.raw[y * stride] = FILTER_NONE;
    p.colours.clear();
    PartColours colours{.met = p.colours};
    size_t x0 = 0;
    for (size_t i = 0; i < strip.size(); i++) {
        const Image& img = *strip[i];
        if (!img.painted.empty()) CopyPaints(img, paints[i], p, x0, stride);
        else if (!NumberColours(img, p, x0, stride, colours)) return false;
        x0 += size_t(img.width);
    }
    return true;
}

// The part's colours as entries of the writer's palette, which takes the
// new ones; false when it would pass 256.
bool EnterPalette(PngWriter& w, Part& p) {
    for (size_t k = 0; k < p.colours.size(); k++) {
        const int entry = PaletteEntry(w, p.colours[k]);
        if (entry < 0) return false;
        p.entry_of[k] = uint8_t(entry);
    }
    return true;
}

// The RGBA images' numbers in the part as palette entries.
void Renumber(const PngWriter& w, Strip strip, Part& p) {
    const size_t stride = StoredRowBytes(w);
    size_t x0 = 1;
    for (const Image* img : strip) {
        if (img->painted.empty())
            for (size_t row = 0; row < p.raw.size(); row += stride)
                for (uint8_t *q = &p.raw[row + x0], *end = q + img->width; q < end; q++) *q = p.entry_of[*q];
        x0 += size_t(img->width);
    }
}

struct DeflateEnd {
    void operator()(z_stream* z) const {
        deflateEnd(z);
        delete z;
    }
};

// This thread's raw deflate stream, made on its first use and kept (the
// pool's threads stay); null when zlib has no memory for it. Each use
// resets it and sets its level and strategy, so that its bytes are the same
// whichever thread makes them.
z_stream* ThreadDeflater() {
    thread_local std::unique_ptr<z_stream, DeflateEnd> kept;
    if (!kept) {
        auto z = std::make_unique<z_stream>();
        if (deflateInit2(z.get(), 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
        kept.reset(z.release());
    }
    return kept.get();
}

// Whether a part's rows have more runs by their difference from the row
// above than as they are: on every ROW_STEP-th row from its second, the
// bytes inside runs of three or more (what run-length matching takes) of
// either, the differences' half as many again.
bool RunsByRowAbove(const std::vector<uint8_t>& raw, size_t stride) {
    constexpr size_t ROW_STEP = 7;  // odd: rows of every phase of a square's pixels
    size_t none = 0, up = 0;
    for (size_t row = stride; row < raw.size(); row += ROW_STEP * stride) {
        const uint8_t* b = &raw[row + 1];
        const uint8_t* above = b - stride;
        uint8_t d1 = uint8_t(b[1] - above[1]), d2 = uint8_t(b[0] - above[0]);
        for (size_t k = 2; k + 1 < stride; k++) {
            const uint8_t d0 = uint8_t(b[k] - above[k]);
            none += b[k] == b[k - 1] && b[k - 1] == b[k - 2];
            up += d0 == d1 && d1 == d2;
            d2 = d1, d1 = d0;
        }
    }
    return 2 * up > 3 * none;
}

// The part's rows from its second by their difference from the row above
// (its first stays as it is, so that a part needs no other).
void FilterUp(std::vector<uint8_t>& raw, size_t stride) {
    for (size_t row = raw.size() / stride; row-- > 1;) {
        raw[row * stride] = FILTER_UP;
        SubtractRow(&raw[row * stride + 1], &raw[(row - 1) * stride + 1], stride - 1);
    }
}

// Whether a part of flat colour has too few runs for run-length matching to
// pay: fewer than one in four of the bytes of every eighth row repeats the
// byte before (a map of squares each unlike its neighbours). Huffman coding
// alone then costs a sixth less time for about the same bytes.
bool FewRuns(const std::vector<uint8_t>& raw, size_t stride) {
    constexpr size_t ROW_STEP = 8;
    size_t repeats = 0, seen = 0;
    for (size_t row = 0; row < raw.size(); row += ROW_STEP * stride) {
        const uint8_t* b = &raw[row + 1];
        for (size_t k = 1; k + 1 < stride; k++) repeats += b[k] == b[k - 1];
        seen += stride - 2;
    }
    return repeats * 4 < seen;
}

// How zlib codes a part of flat colour: indexed rows that may repeat the row
// above (PngWriter::rows_repeat) first go by their difference from it where
// that makes more runs; the part is then coded in runs, or by Huffman codes
// alone when it has few (FewRuns).
int FlatStrategy(const PngWriter& w, Part& p) {
    const size_t stride = StoredRowBytes(w);
    if (w.indexed && w.rows_repeat && RunsByRowAbove(p.raw, stride)) FilterUp(p.raw, stride);
    return FewRuns(p.raw, stride) ? Z_HUFFMAN_ONLY : Z_RLE;
}

// The part's rows into deflate blocks of its own. `out` keeps its size
// from part to part, so that it is not filled again.
void Deflate(const PngWriter& w, Part& p) {
    z_stream* z = ThreadDeflater();
    const int strategy = w.runs ? FlatStrategy(w, p) : Z_DEFAULT_STRATEGY;
    p.adler = libdeflate_adler32(1, p.raw.data(), p.raw.size());
    p.ok = false;
    if (!z || deflateReset(z) != Z_OK || deflateParams(z, w.level, strategy) != Z_OK) return;
    p.out.resize(std::max(p.out.size(), size_t(deflateBound(z, uLong(p.raw.size()))) + 16));
    z->next_in = p.raw.data();
    z->avail_in = uInt(p.raw.size());
    z->next_out = p.out.data();
    z->avail_out = uInt(p.out.size());
    p.ok = deflate(z, Z_SYNC_FLUSH) == Z_OK && z->avail_in == 0;
    p.out_bytes = p.out.size() - z->avail_out;
    p.crc = IdatCrc(p.out.data(), p.out_bytes);
}

bool EmitPart(PngWriter& w, const Part& p, std::string* error) {
    if (!p.ok) {
        *error = "zlib could not compress the picture (out of memory)";
        return w.failed = true, false;
    }
    if (!EmitData(w, p.out.data(), p.out_bytes, p.crc, error)) return false;
    w.adler = adler32_combine(w.adler, p.adler, z_off_t(p.raw.size()));
    return true;
}

// The parts of one call on their way: each is made ready (its rows stored,
// or numbered by colour), enters its colours in the palette in the order of
// the parts, is compressed, and goes out in order; the part `slots` after
// it takes its buffers once it is out. The parts flow through the threads
// with no wait for the others between the steps, only for its turn.
struct Flow {
    std::span<Part> slots;
    size_t parts = 0;
    std::mutex lock;
    std::condition_variable moved;  // a part entered or went out, or the flow failed
    size_t entered = 0;             // parts whose colours are in the palette
    size_t sent = 0;                // parts gone out
    std::vector<char> done;         // compressed, of each part
    bool sending = false;           // a thread is sending
    bool failed = false;            // nothing more is done after a failure
    bool full = false;              // indexed: a part brought the 257th colour
    std::string error;
};

// Stops the flow: the parts that wait wake and end.
void Fail(Flow& f) {
    std::lock_guard<std::mutex> hold(f.lock);
    f.failed = true;
    f.moved.notify_all();
}

// Waits until `ready` holds or the flow has failed; whether it holds.
template <typename Ready>
bool Await(Flow& f, Ready ready) {
    std::unique_lock<std::mutex> hold(f.lock);
    f.moved.wait(hold, [&] { return f.failed || ready(); });
    return !f.failed;
}

// Part k is compressed: it and those after it that are, go out in order,
// sent by the thread that finds the next one done while no other sends.
void Finished(PngWriter& w, Flow& f, size_t k) {
    std::unique_lock<std::mutex> hold(f.lock);
    f.done[k] = 1;
    if (f.sending) return;
    f.sending = true;
    while (f.sent < f.parts && f.done[f.sent] && !f.failed) {
        hold.unlock();
        std::string why;
        const bool sent = EmitPart(w, f.slots[f.sent % f.slots.size()], &why);
        hold.lock();
        if (!sent) f.failed = true, f.error = why;
        else f.sent++;
        f.moved.notify_all();
    }
    f.sending = false;
}

// The rows of part k, rows y0 to y1 - 1 of the call.
void PlacePart(Part& p, size_t k, int y0, int y1, int part_rows) {
    p.y0 = y0 + int(k) * part_rows;
    p.y1 = std::min(p.y0 + part_rows, y1);
}

// part(k) for each part of the flow on up to w.threads threads, the parts
// begun in order. A part that throws fails the flow first, so that no other
// waits for its turn.
bool RunParts(const PngWriter& w, Flow& f, const std::function<bool(size_t)>& part) {
    return RunJobs(int(f.parts), std::max(1, w.threads), [&](int k) {
        try {
            return part(size_t(k));
        } catch (...) {
            Fail(f);
            throw;
        }
    });
}

// Indexed parts: the painted colours enter the palette first, then the
// parts' own in the order of the rows, so that the same picture is always
// the same file.
bool CompressIndexed(PngWriter& w, Strip strip, Flow& f, int y0, int y1, int part_rows) {
    std::vector<PaintEntries> paints(strip.size());
    for (size_t i = 0; i < strip.size(); i++)
        if (!strip[i]->painted.empty() && !EnterPaints(w, *strip[i], paints[i])) return f.full = f.failed = true, false;
    return RunParts(w, f, [&](size_t k) {
        if (!Await(f, [&] { return f.sent + f.slots.size() > k; })) return false;
        Part& p = f.slots[k % f.slots.size()];
        PlacePart(p, k, y0, y1, part_rows);
        const bool fits = IndexRows(w, strip, paints, p);
        if (!Await(f, [&] { return f.entered == k; })) return false;
        bool entered;
        {
            std::lock_guard<std::mutex> hold(f.lock);
            entered = fits && EnterPalette(w, p);
            f.entered += entered;
            f.moved.notify_all();
        }
        if (!entered) return f.full = true, Fail(f), false;
        Renumber(w, strip, p);
        Deflate(w, p);
        Finished(w, f, k);
        return true;
    });
}

bool CompressRgb(PngWriter& w, Strip strip, Flow& f, int y0, int y1, int part_rows) {
    const std::vector<uint8_t> prior = w.prior;
    StoreRow(strip, y1 - 1, w.alpha, w.prior.data());
    return RunParts(w, f, [&](size_t k) {
        if (!Await(f, [&] { return f.sent + f.slots.size() > k; })) return false;
        Part& p = f.slots[k % f.slots.size()];
        PlacePart(p, k, y0, y1, part_rows);
        if (k == 0) {
            FilterRows(w, strip, prior.data(), p);
        } else {
            std::vector<uint8_t> above(prior.size());
            StoreRow(strip, p.y0 - 1, w.alpha, above.data());
            FilterRows(w, strip, above.data(), p);
        }
        Deflate(w, p);
        Finished(w, f, k);
        return true;
    });
}

}  // namespace

std::string PngHead(int width, int height, bool alpha, const std::vector<Rgb>* palette) {
    std::string head = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    Put32(ihdr, uint32_t(width));
    Put32(ihdr, uint32_t(height));
    ihdr += char(8);                            // bits per sample
    ihdr += char(palette ? 3 : alpha ? 6 : 2);  // indexed, RGBA or RGB
    ihdr += std::string(3, '\0');               // deflate, adaptive filters, no interlace
    head += Chunk("IHDR", reinterpret_cast<const uint8_t*>(ihdr.data()), ihdr.size());
    if (palette) {
        uint8_t entries[3 * PNG_PALETTE_MAX] = {};
        for (size_t k = 0; k < std::min(palette->size(), PNG_PALETTE_MAX); k++) {
            entries[3 * k] = (*palette)[k].r;
            entries[3 * k + 1] = (*palette)[k].g;
            entries[3 * k + 2] = (*palette)[k].b;
        }
        head += Chunk("PLTE", entries, sizeof entries);
    }
    return head;
}

bool PngBegin(PngWriter& w, int width, int height, bool alpha, std::string* error) {
    w.width = width;
    w.alpha = alpha && !w.indexed;
    w.adler = 1;
    w.prior.assign(StoredRowBytes(w) - 1, 0);
    w.palette.clear();
    w.entry.clear();
    w.full = false;
    static const uint8_t zlib_head[2] = {0x78, 0x01};
    return Emit(w, PngHead(width, height, w.alpha, w.indexed ? &w.palette : nullptr), error) &&
           EmitData(w, zlib_head, 2, error);
}

bool PngRows(PngWriter& w, std::span<const Image* const> side_by_side, int y0, int n, std::string* error) {
    if (Stopped(w, error)) return false;
    if (n <= 0) return true;
    const int part_rows = int(std::max<size_t>(1, PNG_PART_BYTES / StoredRowBytes(w)));
    const size_t parts = size_t((n + part_rows - 1) / part_rows);
    const size_t slots = std::min({PARTS_AT_ONCE, PARTS_A_THREAD * size_t(std::max(1, w.threads)), parts});
    if (w.scratch.size() < 2 * slots) w.scratch.resize(2 * slots);
    std::vector<Part> buffers;
    for (size_t k = 0; k < slots; k++) buffers.push_back(Part{.raw = w.scratch[2 * k], .out = w.scratch[2 * k + 1]});
    Flow f;
    f.slots = buffers;
    f.parts = parts;
    f.done.assign(parts, 0);
    const bool ok = w.indexed ? CompressIndexed(w, side_by_side, f, y0, y0 + n, part_rows)
                              : CompressRgb(w, side_by_side, f, y0, y0 + n, part_rows);
    if (f.full) {
        *error = "more colours than a palette holds";
        return w.full = true, w.failed = true, false;
    }
    if (!ok || f.failed) return *error = f.error, false;
    return true;
}

bool PngRows(PngWriter& w, const Image& img, int y0, int n, std::string* error) {
    const Image* one[] = {&img};
    return PngRows(w, one, y0, n, error);
}

bool PngEnd(PngWriter& w, std::string* error) {
    // An empty last block, then the checksum of everything.
    uint8_t tail[6] = {
        0x03, 0x00, uint8_t(w.adler >> 24), uint8_t(w.adler >> 16), uint8_t(w.adler >> 8), uint8_t(w.adler)};
    return EmitData(w, tail, sizeof tail, error) && Emit(w, Chunk("IEND", nullptr, 0), error);
}

std::string EncodePng(const Image& img, bool alpha, int level, bool runs, int threads) {
    std::string out;
    PngWriter w;
    w.level = level;
    w.runs = runs;
    w.threads = threads;
    // The parts' buffers, kept from image to image on this thread (a
    // server's tiles): memory not to be found and cleared again each time.
    thread_local std::vector<std::vector<uint8_t>> kept;
    w.scratch.swap(kept);
    w.sink = [&out](const uint8_t* p, size_t n, std::string*) {
        out.append(reinterpret_cast<const char*>(p), n);
        return true;
    };
    std::string error;  // a string takes every byte: only compressing can fail
    const bool ok = PngBegin(w, img.width, img.height, alpha, &error) && PngRows(w, img, 0, img.height, &error) &&
                    PngEnd(w, &error);
    kept.swap(w.scratch);
    return ok ? out : "";
}

namespace {

// The bytes as one zlib stream at the start of `data`, by this thread's
// stream. Returns its length, 0 when
// zlib has no memory; `data` may be longer (it keeps its size from call to
// call, so that it is not filled again). zlib deflates; its head and
// checksum are put on here, the checksum by libdeflate, several times as
// fast, the bytes as zlib's own.
size_t ZlibStream(const std::vector<uint8_t>& raw, int level, int strategy, std::vector<uint8_t>& data) {
    z_stream* z = ThreadDeflater();
    if (!z || deflateReset(z) != Z_OK || deflateParams(z, level, strategy) != Z_OK) return 0;
    constexpr size_t HEAD = 2, TAIL = 4;
    data.resize(std::max(data.size(), HEAD + size_t(deflateBound(z, uLong(raw.size()))) + TAIL));
    // The head zlib writes: a 32 KiB window, the level's flags, the check.
    const int flags = strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned head = (Z_DEFLATED + ((15 - 8) << 4)) << 8 | unsigned(flags) << 6;
    head += 31 - head % 31;
    data[0] = uint8_t(head >> 8);
    data[1] = uint8_t(head);
    z->next_in = const_cast<uint8_t*>(raw.data());
    z->avail_in = uInt(raw.size());
    z->next_out = data.data() + HEAD;
    z->avail_out = uInt(data.size() - HEAD - TAIL);
    if (deflate(z, Z_FINISH) != Z_STREAM_END) return 0;
    size_t end = data.size() - TAIL - z->avail_out;
    const uint32_t adler = libdeflate_adler32(1, raw.data(), raw.size());
    for (int k = 3; k >= 0; k--) data[end++] = uint8_t(adler >> (8 * k));
    return end;
}

// The bits an index takes in a palette of n colours, as PNG packs them.
int IndexBits(size_t n) { return n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8; }

// Each row of h rows of w indexes packed in place into bytes of 8 / bits
// of them, the first in the high bits; returns the bytes a row takes.
size_t PackRows(std::vector<uint8_t>& index, size_t w, size_t h, int bits) {
    if (bits == 8) return w;
    const size_t per = size_t(8 / bits);
    uint8_t* out = index.data();  // never ahead of what is read
    for (size_t y = 0; y < h; y++) {
        const uint8_t* row = &index[w * y];
        for (size_t x = 0; x < w; x += per) {
            uint8_t packed = 0;
            for (size_t k = x; k < x + per; k++) packed = uint8_t(packed << bits | (k < w ? row[k] : 0));
            *out++ = packed;
        }
    }
    return (w + per - 1) / per;
}

// Whether every pixel's alpha is 255, two pixels at a time.
bool Opaque(const Image& img) {
    constexpr uint8_t TWO[8] = {0, 0, 0, 255, 0, 0, 0, 255};
    uint64_t alphas;
    std::memcpy(&alphas, TWO, 8);
    size_t k = 0;
    for (; k + 8 <= img.rgba.size(); k += 8) {
        uint64_t two;
        std::memcpy(&two, &img.rgba[k], 8);
        if ((two & alphas) != alphas) return false;
    }
    for (k += 3; k < img.rgba.size(); k += 4)
        if (img.rgba[k] != 255) return false;
    return true;
}

}  // namespace

std::string EncodeTile(const Image& img, const TileCoding& how) {
    const int level = how.level, threads = how.threads;
    const bool runs = how.runs;
    if (!how.palette) return EncodePng(img, !Opaque(img), level, runs, threads);
    // Each pixel the number of its colour, alpha included, in the order met.
    constexpr size_t SLOTS = 1024;  // at most a quarter full
    uint64_t keys[SLOTS] = {};      // a colour's bytes, above a bit that marks the slot taken
    uint8_t numbers[SLOTS] = {};
    std::vector<uint32_t> colours;
    const size_t w = size_t(img.width), h = size_t(img.height);
    // Kept from tile to tile on this thread: memory not to be found and
    // cleared again each time.
    thread_local std::vector<uint8_t> index, raw, data;
    index.resize(w * h);
    // Read and written through pointers of their own: a byte written
    // through the vector could be its own pointer, read again each time.
    const uint8_t* const pixels = img.rgba.data();
    uint8_t* const numbered = index.data();
    uint8_t number = 0;
    for (size_t k = 0, n = w * h; k < n;) {
        uint32_t rgba;
        std::memcpy(&rgba, pixels + 4 * k, 4);
        const uint64_t key = uint64_t(rgba) | uint64_t(1) << 32;
        size_t slot = (uint32_t(key) * 2654435761u) >> 22;
        while (keys[slot] != key && keys[slot] != 0) slot = (slot + 1) % SLOTS;
        if (keys[slot] == 0) {
            if (colours.size() == PNG_PALETTE_MAX) return EncodePng(img, !Opaque(img), level, runs, threads);
            keys[slot] = key;
            numbers[slot] = uint8_t(colours.size());
            colours.push_back(rgba);
        }
        number = numbers[slot];
        // The run of pixels of this colour, two at a time.
        size_t end = k + 1;
        const uint64_t two = uint64_t(rgba) | uint64_t(rgba) << 32;
        for (uint64_t next; end + 2 <= n && (std::memcpy(&next, pixels + 4 * end, 8), next == two);) end += 2;
        for (uint32_t next; end < n && (std::memcpy(&next, pixels + 4 * end, 4), next == rgba);) end++;
        std::memset(numbered + k, number, end - k);
        k = end;
    }
    // At most 16 colours go in fewer bits an index: fewer bytes to compress.
    const int bits = IndexBits(colours.size());
    const size_t row_bytes = PackRows(index, w, h, bits);
    // Rows by their difference from the row above: a run of squares is zeros.
    raw.resize((1 + row_bytes) * h);
    for (size_t y = 0; y < h; y++) {
        uint8_t* dst = &raw[(1 + row_bytes) * y];
        const uint8_t* row = &index[row_bytes * y];
        *dst++ = FILTER_UP;
        std::memcpy(dst, row, row_bytes);
        if (y > 0) SubtractRow(dst, row - row_bytes, row_bytes);
    }
    // Packed indexes lie in large areas of a colour, whose rows zlib's
    // matching finds further back than a run reaches.
    const int strategy = runs && bits == 8 ? Z_RLE : Z_DEFAULT_STRATEGY;
    const size_t stream = ZlibStream(raw, level, strategy, data);
    if (stream == 0) return EncodePng(img, true, level, runs, threads);

    std::string ihdr;
    Put32(ihdr, uint32_t(w));
    Put32(ihdr, uint32_t(h));
    ihdr += std::string{char(bits), char(3), 0, 0, 0};  // indexed, deflate, adaptive filters, no interlace
    std::vector<uint8_t> palette, alpha;
    for (uint32_t c : colours) {
        for (int k = 0; k < 3; k++) palette.push_back(uint8_t(c >> (8 * k)));
        alpha.push_back(uint8_t(c >> 24));
    }
    while (!alpha.empty() && alpha.back() == 255) alpha.pop_back();  // the rest are opaque
    std::string out = "\x89PNG\r\n\x1a\n";
    out += Chunk("IHDR", reinterpret_cast<const uint8_t*>(ihdr.data()), ihdr.size());
    out += Chunk("PLTE", palette.data(), palette.size());
    if (!alpha.empty()) out += Chunk("tRNS", alpha.data(), alpha.size());
    out += Chunk("IDAT", data.data(), stream);
    out += Chunk("IEND", nullptr, 0);
    return out;
}

}  // namespace vexmoor
