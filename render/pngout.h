// PNG out, band by band: the picture streams and is never whole in memory.
// The rows are compressed in parts of about PNG_PART_BYTES, each part a run
// of deflate blocks of its own, joined into one zlib stream. Where one part
// ends follows from the picture alone, so the bytes are the same whatever
// the threads that compress the parts at once. The header's height can be
// set after the last row (a picture's legend is laid out only once its map
// is drawn): the writer of a file rewrites the head with PngHead().
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "image.h"

namespace vexmoor {

constexpr size_t PNG_PALETTE_MAX = 256;
constexpr size_t PNG_PART_BYTES = size_t(128) << 10;  // filtered rows a part holds, at least one row

// The signature and header chunk of a picture of these sizes, and for an
// indexed one its palette, always of 256 entries (unused ones black) so
// that the head keeps its size when it is rewritten.
std::string PngHead(int width, int height, bool alpha, const std::vector<Rgb>* palette = nullptr);

// Where the PNG's bytes go: false, with the reason, stops the writing.
using PngSink = std::function<bool(const uint8_t* bytes, size_t n, std::string* error)>;

struct PngWriter {
    PngSink sink;
    int width = 0;
    bool alpha = false;
    int level = 6;  // zlib's, 1 fast to 9 small
    int threads = 1;
    bool runs = false;  // flat colour only (no text or symbols): run-length matching, much faster
    // With `runs`, indexed rows that may repeat the row above (a map's
    // squares of several pixels; text does not): a part's rows then go by
    // their difference from it where that makes more runs.
    bool rows_repeat = false;
    // Indexed colour, a byte a pixel instead of three: the palette grows as
    // colours are met; `full` when a row brings the 257th (PngRows then
    // fails), and the picture must be written again in RGB.
    bool indexed = false;
    std::vector<Rgb> palette;
    std::unordered_map<uint32_t, uint8_t> entry;  // of a colour's key (ColourKey), in the palette
    bool full = false;
    uLong adler = 1;  // of every byte compressed so far
    bool failed = false;
    std::vector<uint8_t> prior;                 // the last row written, as stored
    std::vector<std::vector<uint8_t>> scratch;  // the parts' buffers, kept from call to call
};

// `height` goes into the header as it is; w.indexed is set before. Each
// fails with the sink's reason, or when compressing fails.
bool PngBegin(PngWriter& w, int width, int height, bool alpha, std::string* error);
// Rows y0 to y0 + n - 1 of images of one height side by side, as wide
// together as the picture. An image may hold no RGBA when every pixel of it
// is painted (image.h).
bool PngRows(PngWriter& w, std::span<const Image* const> side_by_side, int y0, int n, std::string* error);
// Rows y0 to y0 + n - 1 of one image as wide as the picture.
bool PngRows(PngWriter& w, const Image& img, int y0, int n, std::string* error);
bool PngEnd(PngWriter& w, std::string* error);

// A whole image as PNG bytes; `runs` and `threads` as PngWriter's. Empty
// when compressing fails (out of memory).
std::string EncodePng(const Image& img, bool alpha, int level, bool runs, int threads);

// How a tile is compressed: zlib's level, `runs` and `threads` as
// PngWriter's (an indexed tile of more than 16 colours goes in runs), and
// whether to try a palette.
struct TileCoding {
    int level = 3;
    bool runs = false;
    bool palette = true;
    int threads = 1;
};

// A tile as PNG bytes: indexed, with each colour's alpha, when a palette is
// tried and it has at most 256 colours (a quarter of the bytes to compress;
// at most 16, 4 or 2 colours go 2, 4 or 8 to a byte), else as EncodePng, in
// RGB when every pixel is opaque, else in RGBA.
std::string EncodeTile(const Image& img, const TileCoding& how);

}  // namespace vexmoor
