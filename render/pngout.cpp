#include "pngout.h"

#include <algorithm>
#include <thread>

namespace {

constexpr int ROWS_PER_PART_MIN = 16;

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

bool Emit(PngWriter& w, const std::string& bytes) {
    if (w.failed) return false;
    if (!w.sink(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) w.failed = true;
    return !w.failed;
}

// An IDAT chunk whose checksum `crc` (of "IDAT" and the data) is known.
bool EmitData(PngWriter& w, const uint8_t* data, size_t n, uLong crc) {
    std::string head, tail;
    Put32(head, uint32_t(n));
    head += "IDAT";
    Put32(tail, uint32_t(crc));
    if (w.failed) return false;
    auto put = [&w](const uint8_t* p, size_t k) { return w.sink(p, k); };
    if (!put(reinterpret_cast<const uint8_t*>(head.data()), head.size()) || !put(data, n) ||
        !put(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()))
        w.failed = true;
    return !w.failed;
}

uLong IdatCrc(const uint8_t* data, size_t n) {
    return crc32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4), data, uInt(n));
}

bool EmitData(PngWriter& w, const uint8_t* data, size_t n) { return EmitData(w, data, n, IdatCrc(data, n)); }

// One part of a band: its rows filtered by their difference from the row
// above ("Up", which turns a map's runs of squares into zeros), deflated
// into blocks that end on a byte boundary and are not the last.
struct Part {
    std::vector<uint8_t>& raw;  // the writer's, kept from band to band
    std::vector<uint8_t>& out;
    uLong adler = 1, crc = 0;
    bool ok = false;
};

void Compress(const PngWriter& w, const Image& img, int y0, int y1, const uint8_t* above, Part& p) {
    const size_t bpp = w.alpha ? 4 : 3, stride = size_t(w.width) * bpp;
    p.raw.resize((1 + stride) * size_t(y1 - y0));
    std::vector<uint8_t> prev(above, above + stride), row(stride);
    for (int y = y0; y < y1; y++) {
        const uint8_t* src = &img.rgba[size_t(y) * size_t(img.width) * 4];
        for (int x = 0; x < w.width; x++)
            for (size_t k = 0; k < bpp; k++) row[size_t(x) * bpp + k] = src[size_t(x) * 4 + k];
        uint8_t* dst = &p.raw[(1 + stride) * size_t(y - y0)];
        dst[0] = 2;
        for (size_t k = 0; k < stride; k++) dst[1 + k] = uint8_t(row[k] - prev[k]);
        prev.swap(row);
    }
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

}  // namespace

std::string PngHead(int width, int height, bool alpha) {
    std::string head = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    Put32(ihdr, uint32_t(width));
    Put32(ihdr, uint32_t(height));
    ihdr += char(8);               // bits per sample
    ihdr += char(alpha ? 6 : 2);   // RGBA or RGB
    ihdr += std::string(3, '\0');  // deflate, adaptive filters, no interlace
    return head + Chunk("IHDR", reinterpret_cast<const uint8_t*>(ihdr.data()), ihdr.size());
}

bool PngBegin(PngWriter& w, int width, int height, bool alpha) {
    w.width = width;
    w.alpha = alpha;
    w.adler = 1;
    w.prior.assign(size_t(width) * (alpha ? 4 : 3), 0);
    static const uint8_t zlib_head[2] = {0x78, 0x01};
    return Emit(w, PngHead(width, height, alpha)) && EmitData(w, zlib_head, 2);
}

bool PngRows(PngWriter& w, const Image& img, int y0, int n) {
    if (n <= 0) return !w.failed;
    const size_t bpp = w.alpha ? 4 : 3, stride = size_t(w.width) * bpp;
    const int parts = std::max(1, std::min(w.threads, n / ROWS_PER_PART_MIN));
    w.scratch.resize(2 * size_t(parts));
    std::vector<Part> done;
    for (int k = 0; k < parts; k++) done.push_back(Part{w.scratch[2 * size_t(k)], w.scratch[2 * size_t(k) + 1]});
    // The row above each part's first, as stored.
    std::vector<std::vector<uint8_t>> above(static_cast<size_t>(parts));
    auto bound = [&](int k) { return y0 + int(int64_t(n) * k / parts); };
    above[0] = w.prior;
    for (int k = 1; k < parts; k++) {
        const uint8_t* src = &img.rgba[size_t(bound(k) - 1) * size_t(img.width) * 4];
        above[size_t(k)].resize(stride);
        for (int x = 0; x < w.width; x++)
            for (size_t b = 0; b < bpp; b++) above[size_t(k)][size_t(x) * bpp + b] = src[size_t(x) * 4 + b];
    }
    if (parts == 1) {
        Compress(w, img, y0, y0 + n, above[0].data(), done[0]);
    } else {
        std::vector<std::thread> workers;
        for (int k = 0; k < parts; k++)
            workers.emplace_back([&, k] { Compress(w, img, bound(k), bound(k + 1), above[size_t(k)].data(), done[size_t(k)]); });
        for (std::thread& t : workers) t.join();
    }
    for (Part& p : done) {
        if (!p.ok) return w.failed = true, false;
        if (!EmitData(w, p.out.data(), p.out.size(), p.crc)) return false;
        w.adler = adler32_combine(w.adler, p.adler, z_off_t(p.raw.size()));
    }
    const uint8_t* last = &img.rgba[size_t(y0 + n - 1) * size_t(img.width) * 4];
    for (int x = 0; x < w.width; x++)
        for (size_t b = 0; b < bpp; b++) w.prior[size_t(x) * bpp + b] = last[size_t(x) * 4 + b];
    return !w.failed;
}

bool PngEnd(PngWriter& w) {
    // An empty last block, then the checksum of everything.
    uint8_t tail[6] = {0x03, 0x00, uint8_t(w.adler >> 24), uint8_t(w.adler >> 16), uint8_t(w.adler >> 8),
                       uint8_t(w.adler)};
    return EmitData(w, tail, sizeof tail) && Emit(w, Chunk("IEND", nullptr, 0));
}

std::string EncodePng(const Image& img, bool alpha, int level) {
    std::string out;
    PngWriter w;
    w.level = level;
    w.sink = [&out](const uint8_t* p, size_t n) {
        out.append(reinterpret_cast<const char*>(p), n);
        return true;
    };
    PngBegin(w, img.width, img.height, alpha);
    PngRows(w, img, 0, img.height);
    PngEnd(w);
    return out;
}
