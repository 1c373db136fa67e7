// PNG out, row by row, through zlib: the picture streams band by band and
// is never whole in memory. The header's height can be set after the last
// row (a picture's legend is laid out only once its map is drawn): the
// writer of a file rewrites the first PNG_HEAD_BYTES with PngHead().
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image.h"

constexpr size_t PNG_HEAD_BYTES = 33;  // signature and header chunk

// The signature and header chunk of a picture of these sizes.
std::string PngHead(int width, int height, bool alpha);

struct PngWriter {
    std::function<bool(const uint8_t*, size_t)> sink;  // false: stop, the output failed
    int width = 0;
    bool alpha = false;
    z_stream z{};
    bool started = false;
    bool failed = false;
    std::vector<uint8_t> row, prior, out;
    ~PngWriter();
};

// `height` goes into the header as it is; `level` is zlib's (1 fast .. 9).
bool PngBegin(PngWriter& w, int width, int height, bool alpha, int level);
// Rows of an image `width` wide, from its row y0, n of them.
bool PngRows(PngWriter& w, const Image& img, int y0, int n);
bool PngEnd(PngWriter& w);

// A whole image as PNG bytes (tiles).
std::string EncodePng(const Image& img, bool alpha, int level);
