/*
 * Measures ink inside half-open pixel windows, and gathers the pages that the PCL and ESC/P
 * interpreters hand to a callback, in the order they arrive.
 */
#include "fixtures.h"

#include <algorithm>

#include "escp.h"
#include "pcl.h"

namespace vexmoor {

Box InkBox(const Page& page, int x0, int y0, int x1, int y1) {
    // Starts inside out so that the first inked pixel sets all four edges; a blank window from x 5
    // to 8 leaves x0 = 8, x1 = 4.
    Box b{x1, y1, x0 - 1, y0 - 1};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (PageInked(page, x, y)) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    if (b.x1 < b.x0) return Box{};
    return b;
}

int InkCount(const Page& page, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += PageInked(page, x, y);
    return n;
}

std::vector<Page> RenderPclPages(const std::string& stream, RenderLog* log) {
    std::vector<Page> pages;
    // Takes the log when the caller passes null, and is dropped on return.
    RenderLog own;
    // clang-format off
    RenderPcl(stream, [&](const Page& p) { pages.push_back(p); return true; }, log ? *log : own);
    // clang-format on
    return pages;
}

std::vector<Page> RenderEscpPages(const std::string& stream, RenderLog* log) {
    std::vector<Page> pages;
    RenderLog own;
    // clang-format off
    RenderEscp(stream, [&](const Page& p) { pages.push_back(p); return true; }, log ? *log : own);
    // clang-format on
    return pages;
}

}  // namespace vexmoor
