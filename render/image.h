// An RGBA picture in memory, row by row: a band of a picture or a tile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette.h"

namespace vexmoor {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes
    // Or, for a map of flat colours, in place of rgba a byte a pixel (empty:
    // none): the number of its colour in `paints`, from 1. A quarter of the
    // bytes, and the PNG writer needs no look-up of its colours.
    std::vector<uint8_t> painted;
    std::vector<Rgb> paints;
};

Image MakeImage(int width, int height);  // transparent black
// A `painted` plane alone, no RGBA: for a drawing that numbers every pixel
// (render.h, DrawsByNumbers).
Image MakePaintedImage(int width, int height);
// The image's first `height` rows, in its memory.
Image ImageTop(Image img, int height);

// A rectangle that drawing stays inside: x0 <= x < x1, y0 <= y < y1.
struct Clip {
    int x0, y0, x1, y1;
};

inline Clip WholeImage(const Image& img) { return Clip{0, 0, img.width, img.height}; }

inline void SetPixel(Image& img, int x, int y, Rgb c) {
    uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 255;
}

inline Rgb PixelAt(const Image& img, int x, int y) {
    const uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    return Rgb{p[0], p[1], p[2]};
}

// Fills the rectangle, cut to the clip.
void FillBox(Image& img, Clip clip, int x0, int y0, int x1, int y1, Rgb c);

// Blends c over the pixel by coverage (0 to 255).
void BlendPixel(Image& img, int x, int y, Rgb c, int coverage);

}  // namespace vexmoor
