#include "image.h"

#include <algorithm>
#include <cstring>

namespace vexmoor {

Image MakeImage(int width, int height) {
    Image img;
    img.width = width;
    img.height = height;
    img.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    return img;
}

Image MakePaintedImage(int width, int height) {
    Image img;
    img.width = width;
    img.height = height;
    img.painted.assign(size_t(width) * size_t(height), 0);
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
    const uint8_t bytes[4] = {c.r, c.g, c.b, 255};
    for (int y = y0; y < y1; y++) {
        uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x0)) * 4];
        for (int x = x0; x < x1; x++, p += 4) std::memcpy(p, bytes, 4);
    }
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
