#include "pngout.h"

#include <algorithm>
#include <cstring>

#include "workers.h"

namespace vexmoor {

namespace {

constexpr int ROWS_PER_PART_MIN = 16;
constexpr uint8_t FILTER_NONE = 0, FILTER_UP = 2;

void Put32(std::string& s, uint32_t v) {
    for (int k = 3; k >= 0; k--) s.push_back(char(uint8_t(v >> (8 * k))));
}

std::string Chunk(const char* type, const uint8_t* data, size_t n) {
    std::string c;
    Put32(c, uint32_t(n));
    c.append(type, 4);
    c.append(reinterpret_cast<const char*>(data), n);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), uInt(4 + n));
    Put32(c, uint32_t(crc));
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
    return crc32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4), data, uInt(n));
}

bool EmitData(PngWriter& w, const uint8_t* data, size_t n, std::string* error) {
    return EmitData(w, data, n, IdatCrc(data, n), error);
}

// A pixel's colour as a key that is never 0 (an empty slot).
uint32_t ColourKey(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 1u << 24; }

// One part of a band: its rows filtered and deflated into blocks that end on
// a byte boundary and are not the last.
struct Part {
    std::vector<uint8_t>& raw;  // the writer's, kept from band to band
    std::vector<uint8_t>& out;
    std::vector<uint32_t> colours;  // indexed: the keys of the part's colours, in the order met
    uLong adler = 1, crc = 0;
    bool ok = false;
};

// RGB rows filtered by their difference from the row above ("Up", which
// turns a map's runs of squares into zeros). `above` is the row above y0 as
// stored; the rows below it are read from the image as they are.
void FilterRgb(const PngWriter& w, const Image& img, int y0, int y1, const uint8_t* above, Part& p) {
    const size_t bpp = w.alpha ? 4 : 3, stride = size_t(w.width) * bpp;
    p.raw.resize((1 + stride) * size_t(y1 - y0));
    auto row = [&img](int y) { return &img.rgba[size_t(y) * size_t(img.width) * 4]; };
    for (int y = y0; y < y1; y++) {
        const uint8_t* src = row(y);
        uint8_t* dst = &p.raw[(1 + stride) * size_t(y - y0)];
        *dst++ = FILTER_UP;
        if (bpp == 4) {  // stored as the image holds it
            const uint8_t* up = y == y0 ? above : row(y - 1);
            for (size_t k = 0; k < stride; k++) dst[k] = uint8_t(src[k] - up[k]);
        } else if (y == y0) {
            for (size_t x = 0; x < size_t(w.width); x++)
                for (size_t k = 0; k < 3; k++) dst[3 * x + k] = uint8_t(src[4 * x + k] - above[3 * x + k]);
        } else {
            const uint8_t* up = row(y - 1);
            for (size_t x = 0; x < size_t(w.width); x++)
                for (size_t k = 0; k < 3; k++) dst[3 * x + k] = uint8_t(src[4 * x + k] - up[4 * x + k]);
        }
    }
}

// Indexed rows, unfiltered (the usual choice for a palette), each pixel the
// number of its colour among the part's own; false past 256 of them.
bool IndexRows(const PngWriter& w, const Image& img, int y0, int y1, Part& p) {
    constexpr int SLOTS = 1024;  // a table of the part's colours, at most a quarter full
    uint32_t keys[SLOTS] = {};
    uint8_t numbers[SLOTS];
    const size_t stride = size_t(w.width);
    p.raw.resize((1 + stride) * size_t(y1 - y0));
    p.colours.clear();
    // Keys of the painted colours, and their numbers once met (-1 before).
    uint32_t paint_keys[PNG_PALETTE_MAX];
    int16_t paint_numbers[PNG_PALETTE_MAX];
    for (size_t k = 0; k < img.paints.size() && k < PNG_PALETTE_MAX; k++) {
        const uint8_t rgb[3] = {img.paints[k].r, img.paints[k].g, img.paints[k].b};
        paint_keys[k] = ColourKey(rgb);
        paint_numbers[k] = -1;
    }
    uint32_t last = 0;
    uint8_t number = 0;
    for (int y = y0; y < y1; y++) {
        const uint8_t* src = &img.rgba[size_t(y) * size_t(img.width) * 4];
        const uint8_t* painted = img.painted.empty() ? nullptr : &img.painted[size_t(y) * size_t(img.width)];
        uint8_t* dst = &p.raw[(1 + stride) * size_t(y - y0)];
        *dst++ = FILTER_NONE;
        for (size_t x = 0; x < stride; x++, src += 4) {
            const uint8_t paint = painted ? painted[x] : 0;
            if (paint && paint_numbers[paint] >= 0) {  // a painted colour met before
                dst[x] = number = uint8_t(paint_numbers[paint]);
                last = paint_keys[paint];
                continue;
            }
            const uint32_t key = paint ? paint_keys[paint] : ColourKey(src);
            if (key != last) {
                size_t slot = (key * 2654435761u) >> 22;
                while (keys[slot] != key && keys[slot] != 0) slot = (slot + 1) % SLOTS;
                if (keys[slot] == 0) {
                    if (p.colours.size() == PNG_PALETTE_MAX) return false;
                    keys[slot] = key;
                    numbers[slot] = uint8_t(p.colours.size());
                    p.colours.push_back(key);
                }
                last = key;
                number = numbers[slot];
            }
            if (paint) paint_numbers[paint] = number;
            dst[x] = number;
        }
    }
    return true;
}

// The part's colours as entries of the writer's palette, which takes the
// new ones; false when it would pass 256.
bool EnterPalette(PngWriter& w, const Part& p, uint8_t* entry_of) {
    for (size_t k = 0; k < p.colours.size(); k++) {
        const uint32_t key = p.colours[k];
        auto [at, added] = w.entry.try_emplace(key, uint8_t(w.palette.size()));
        if (added) {
            if (w.palette.size() == PNG_PALETTE_MAX) return false;
            w.palette.push_back(Rgb{uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16)});
        }
        entry_of[k] = at->second;
    }
    return true;
}

void Renumber(const PngWriter& w, const uint8_t* entry_of, Part& p) {
    const size_t stride = size_t(w.width);
    for (size_t row = 0; row < p.raw.size(); row += 1 + stride)
        for (uint8_t *q = &p.raw[row + 1], *end = q + stride; q < end; q++) *q = entry_of[*q];
}

void Deflate(const PngWriter& w, Part& p) {
    p.adler = adler32(1, p.raw.data(), uInt(p.raw.size()));
    z_stream z{};
    if (deflateInit2(&z, w.level, Z_DEFLATED, -15, 8, w.runs ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK) return;
    p.out.resize(deflateBound(&z, uLong(p.raw.size())) + 16);
    z.next_in = p.raw.data();
    z.avail_in = uInt(p.raw.size());
    z.next_out = p.out.data();
    z.avail_out = uInt(p.out.size());
    int rc = deflate(&z, Z_SYNC_FLUSH);
    p.ok = rc == Z_OK && z.avail_in == 0;
    p.out.resize(p.out.size() - z.avail_out);
    deflateEnd(&z);
    p.crc = IdatCrc(p.out.data(), p.out.size());
}

// The row as stored in RGB (the writer's row above the next one).
void StoreRow(const PngWriter& w, const Image& img, int y, std::vector<uint8_t>& row) {
    const size_t bpp = w.alpha ? 4 : 3;
    const uint8_t* src = &img.rgba[size_t(y) * size_t(img.width) * 4];
    row.resize(size_t(w.width) * bpp);
    for (int x = 0; x < w.width; x++)
        for (size_t b = 0; b < bpp; b++) row[size_t(x) * bpp + b] = src[size_t(x) * 4 + b];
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
    w.prior.assign(size_t(width) * (w.alpha ? 4 : 3), 0);
    w.palette.clear();
    w.entry.clear();
    w.full = false;
    static const uint8_t zlib_head[2] = {0x78, 0x01};
    return Emit(w, PngHead(width, height, w.alpha, w.indexed ? &w.palette : nullptr), error) &&
           EmitData(w, zlib_head, 2, error);
}

bool PngRows(PngWriter& w, const Image& img, int y0, int n, std::string* error) {
    if (Stopped(w, error)) return false;
    if (n <= 0) return true;
    const int parts = std::max(1, std::min(w.threads, n / ROWS_PER_PART_MIN));
    w.scratch.resize(2 * size_t(parts));
    std::vector<Part> done;
    for (int k = 0; k < parts; k++) done.push_back(Part{w.scratch[2 * size_t(k)], w.scratch[2 * size_t(k) + 1], {}});
    auto bound = [&](int k) { return y0 + int(int64_t(n) * k / parts); };
    if (w.indexed) {
        std::vector<char> fits(size_t(parts), 0);
        RunJobs(parts, parts, [&](int k) {
            fits[size_t(k)] = IndexRows(w, img, bound(k), bound(k + 1), done[size_t(k)]);
            return true;
        });
        // The parts' colours enter the palette in the order of the rows, so
        // that the same picture is always the same file.
        std::vector<std::vector<uint8_t>> entry_of(size_t(parts), std::vector<uint8_t>(PNG_PALETTE_MAX, 0));
        for (int k = 0; k < parts; k++)
            if (!fits[size_t(k)] || !EnterPalette(w, done[size_t(k)], entry_of[size_t(k)].data())) {
                *error = "more colours than a palette holds";
                return w.full = true, w.failed = true, false;
            }
        RunJobs(parts, parts, [&](int k) {
            Renumber(w, entry_of[size_t(k)].data(), done[size_t(k)]);
            Deflate(w, done[size_t(k)]);
            return true;
        });
    } else {
        // The row above each part's first, as stored.
        std::vector<std::vector<uint8_t>> above(static_cast<size_t>(parts));
        above[0] = w.prior;
        for (int k = 1; k < parts; k++) StoreRow(w, img, bound(k) - 1, above[size_t(k)]);
        RunJobs(parts, parts, [&](int k) {
            FilterRgb(w, img, bound(k), bound(k + 1), above[size_t(k)].data(), done[size_t(k)]);
            Deflate(w, done[size_t(k)]);
            return true;
        });
        StoreRow(w, img, y0 + n - 1, w.prior);
    }
    for (Part& p : done) {
        if (!p.ok) {
            *error = "zlib could not compress the picture (out of memory)";
            return w.failed = true, false;
        }
        if (!EmitData(w, p.out.data(), p.out.size(), p.crc, error)) return false;
        w.adler = adler32_combine(w.adler, p.adler, z_off_t(p.raw.size()));
    }
    return true;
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
    w.sink = [&out](const uint8_t* p, size_t n, std::string*) {
        out.append(reinterpret_cast<const char*>(p), n);
        return true;
    };
    std::string error;  // a string takes every byte: only compressing can fail
    if (!PngBegin(w, img.width, img.height, alpha, &error) || !PngRows(w, img, 0, img.height, &error) ||
        !PngEnd(w, &error))
        return "";
    return out;
}

namespace {

bool Opaque(const Image& img) {
    for (size_t k = 3; k < img.rgba.size(); k += 4)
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
    uint8_t numbers[SLOTS];
    std::vector<uint32_t> colours;
    const size_t w = size_t(img.width), h = size_t(img.height);
    std::vector<uint8_t> index(w * h);
    uint64_t last = 0;
    uint8_t number = 0;
    for (size_t k = 0; k < w * h; k++) {
        uint32_t rgba;
        std::memcpy(&rgba, &img.rgba[4 * k], 4);
        const uint64_t key = uint64_t(rgba) | uint64_t(1) << 32;
        if (key != last) {
            size_t slot = (uint32_t(key) * 2654435761u) >> 22;
            while (keys[slot] != key && keys[slot] != 0) slot = (slot + 1) % SLOTS;
            if (keys[slot] == 0) {
                if (colours.size() == PNG_PALETTE_MAX) return EncodePng(img, !Opaque(img), level, runs, threads);
                keys[slot] = key;
                numbers[slot] = uint8_t(colours.size());
                colours.push_back(rgba);
            }
            last = key;
            number = numbers[slot];
        }
        index[k] = number;
    }
    // Rows by their difference from the row above: a run of squares is zeros.
    std::vector<uint8_t> raw((1 + w) * h);
    for (size_t y = 0; y < h; y++) {
        uint8_t* dst = &raw[(1 + w) * y];
        const uint8_t* row = &index[w * y];
        *dst++ = FILTER_UP;
        if (y == 0) {
            std::memcpy(dst, row, w);
            continue;
        }
        const uint8_t* up = row - w;
        for (size_t x = 0; x < w; x++) dst[x] = uint8_t(row[x] - up[x]);
    }
    std::vector<uint8_t> data;
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, runs ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK)
        return EncodePng(img, true, level, runs, threads);
    data.resize(deflateBound(&z, uLong(raw.size())));
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size());
    z.next_out = data.data();
    z.avail_out = uInt(data.size());
    const int rc = deflate(&z, Z_FINISH);
    data.resize(data.size() - z.avail_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return EncodePng(img, true, level, runs, threads);

    std::string ihdr;
    Put32(ihdr, uint32_t(w));
    Put32(ihdr, uint32_t(h));
    ihdr += std::string{char(8), char(3), 0, 0, 0};  // 8 bits an index, deflate, adaptive filters, no interlace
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
    out += Chunk("IDAT", data.data(), data.size());
    out += Chunk("IEND", nullptr, 0);
    return out;
}

}  // namespace vexmoor
