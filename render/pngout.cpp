#include "pngout.h"

#include <cstring>

namespace {

constexpr size_t IDAT_BYTES = size_t(256) << 10;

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

// Deflates what is given (flush Z_FINISH at the end) and sends IDAT chunks
// as the output buffer fills.
bool Deflate(PngWriter& w, const uint8_t* data, size_t n, int flush) {
    w.z.next_in = const_cast<Bytef*>(data);
    w.z.avail_in = uInt(n);
    for (;;) {
        int rc = deflate(&w.z, flush);
        if (rc == Z_STREAM_ERROR) {
            w.failed = true;
            return false;
        }
        bool done = flush == Z_FINISH ? rc == Z_STREAM_END : w.z.avail_in == 0 && w.z.avail_out != 0;
        if (w.z.avail_out == 0 || (done && flush == Z_FINISH)) {
            size_t used = w.out.size() - w.z.avail_out;
            if (used && !Emit(w, Chunk("IDAT", w.out.data(), used))) return false;
            w.z.next_out = w.out.data();
            w.z.avail_out = uInt(w.out.size());
        }
        if (done) return true;
    }
}

}  // namespace

std::string PngHead(int width, int height, bool alpha) {
    std::string head = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    Put32(ihdr, uint32_t(width));
    Put32(ihdr, uint32_t(height));
    ihdr += char(8);                // bits per sample
    ihdr += char(alpha ? 6 : 2);    // RGBA or RGB
    ihdr += std::string(3, '\0');   // deflate, adaptive filters, no interlace
    return head + Chunk("IHDR", reinterpret_cast<const uint8_t*>(ihdr.data()), ihdr.size());
}

PngWriter::~PngWriter() {
    if (started) deflateEnd(&z);
}

bool PngBegin(PngWriter& w, int width, int height, bool alpha, int level) {
    w.width = width;
    w.alpha = alpha;
    if (deflateInit(&w.z, level) != Z_OK) return w.failed = true, false;
    w.started = true;
    w.out.resize(IDAT_BYTES);
    w.z.next_out = w.out.data();
    w.z.avail_out = uInt(w.out.size());
    size_t stride = size_t(width) * (alpha ? 4 : 3);
    w.row.resize(1 + stride);
    w.prior.assign(stride, 0);
    return Emit(w, PngHead(width, height, alpha));
}

// Each row is filtered by its difference from the row above ("Up"), which
// turns the long runs of a map's squares into zeros.
bool PngRows(PngWriter& w, const Image& img, int y0, int n) {
    const size_t bpp = w.alpha ? 4 : 3, stride = size_t(w.width) * bpp;
    for (int y = y0; y < y0 + n; y++) {
        const uint8_t* src = &img.rgba[size_t(y) * size_t(img.width) * 4];
        uint8_t* dst = w.row.data() + 1;
        w.row[0] = 2;
        for (int x = 0; x < w.width; x++) {
            for (size_t k = 0; k < bpp; k++) {
                uint8_t v = src[size_t(x) * 4 + k];
                dst[size_t(x) * bpp + k] = uint8_t(v - w.prior[size_t(x) * bpp + k]);
                w.prior[size_t(x) * bpp + k] = v;
            }
        }
        if (!Deflate(w, w.row.data(), 1 + stride, Z_NO_FLUSH)) return false;
    }
    return !w.failed;
}

bool PngEnd(PngWriter& w) {
    if (!Deflate(w, nullptr, 0, Z_FINISH)) return false;
    return Emit(w, Chunk("IEND", nullptr, 0));
}

std::string EncodePng(const Image& img, bool alpha, int level) {
    std::string out;
    PngWriter w;
    w.sink = [&out](const uint8_t* p, size_t n) {
        out.append(reinterpret_cast<const char*>(p), n);
        return true;
    };
    PngBegin(w, img.width, img.height, alpha, level);
    PngRows(w, img, 0, img.height);
    PngEnd(w);
    return out;
}
