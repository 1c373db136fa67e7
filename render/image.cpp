#include "image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vexmoor {

namespace {

constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;

// n bytes of zeros. A plane as large as a band of a picture goes in the
// system's large pages where it has them: a few faults to zero it rather
// than one for each 4 KiB, and a few pages to let go of at the end.
void Zeros(std::vector<uint8_t>& plane, size_t n) {
    plane.clear();
    plane.reserve(n);
    if (n >= 2 * HUGE_PAGE_BYTES) {
        const uintptr_t at = (reinterpret_cast<uintptr_t>(plane.data()) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(plane.data()) + n) & ~(HUGE_PAGE_BYTES - 1);
        if (end > at) madvise(reinterpret_cast<void*>(at), end - at, MADV_HUGEPAGE);  // a hint: without it, small pages
    }
    plane.resize(n);
}

}  // namespace

Image MakeImage(int width, int height) {
    Image img;
    img.width = width;
    img.height = height;
    Zeros(img.rgba, size_t(width) * size_t(height) * 4);
    return img;
}

Image MakePaintedImage(int width, int height) {
    Image img;
    img.width = width;
    img.height = height;
    Zeros(img.painted, size_t(width) * size_t(height));
    return img;
}

Image ImageTop(Image img, int height) {
    const size_t pixels = size_t(img.width) * size_t(height);
    img.height = height;
    if (!img.rgba.empty()) img.rgba.resize(pixels * 4);
    if (!img.painted.empty()) img.painted.resize(pixels);
    return img;
}

void FillBox(Image& img, Clip clip, int x0, int y0, int x1, int y1, Rgb c) {
    x0 = std::max(x0, clip.x0);
    y0 = std::max(y0, clip.y0);
    x1 = std::min(x1, clip.x1);
    y1 = std::min(y1, clip.y1);
    if (x0 >= x1) return;
    if (y0 >= y1) return;
    const uint8_t bytes[4] = {c.r, c.g, c.b, 255};
    const size_t stride = size_t(img.width) * 4, n = size_t(x1 - x0) * 4;
    uint8_t* first = &img.rgba[size_t(y0) * stride + size_t(x0) * 4];
    for (size_t k = 0; k < n; k += 4) std::memcpy(first + k, bytes, 4);
    // The other rows are copies of the first.
    for (int y = y0 + 1; y < y1; y++) std::memcpy(first + size_t(y - y0) * stride, first, n);
}

void BlendPixel(Image& img, int x, int y, Rgb c, int coverage) {
    uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    auto mix = [coverage](uint8_t under, uint8_t over) {
        return uint8_t((under * (255 - coverage) + over * coverage + 127) / 255);
    };
    p[0] = mix(p[0], c.r);
    p[1] = mix(p[1], c.g);
    p[2] = mix(p[2], c.b);
    p[3] = 255;
}

}  // namespace vexmoor
