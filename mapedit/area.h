// A block of squares: the rectangle of the map that a block operation acts
// on, in database coordinates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vexmoor {

struct Area {
    int x = 0, y = 0;           // its top-left square
    int width = 0, height = 0;  // in squares; an area of none is empty
};

inline bool IsEmpty(const Area& a) { return a.width <= 0 || a.height <= 0; }

inline int64_t SquaresIn(const Area& a) { return IsEmpty(a) ? 0 : int64_t{a.width} * a.height; }

inline bool InArea(const Area& a, int x, int y) {
    return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
}

// The squares that lie in both; empty when none do.
inline Area Overlap(const Area& a, const Area& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return Area{x0, y0, 0, 0};
    return Area{x0, y0, x1 - x0, y1 - y0};
}

// The block that two corner squares span, whichever way round they lie.
inline Area AreaBetween(int x0, int y0, int x1, int y1) {
    return Area{std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1};
}

}  // namespace vexmoor
