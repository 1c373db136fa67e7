/*
 * Makes page grids and inks them within their clip box. InkRect charges its work through TakeInk,
 * while InkDot relies on its caller to have done so.
 */
#include "page.h"

#include <algorithm>

namespace vexmoor {

Page BlankPage(int width, int height, int dpi) {
    Page page;
    page.width = width;
    page.height = height;
    page.dpi = dpi;
    page.clip_x1 = width;
    page.clip_y1 = height;
    page.ink.assign(size_t(width) * size_t(height), 0);
    return page;
}

// Built at size 0 by 0 so that `ink` stays empty, then given its real size so that clipping still
// works.
Page UndrawnPage(int width, int height, int dpi) {
    Page page = BlankPage(0, 0, dpi);
    page.width = width;
    page.height = height;
    page.clip_x1 = width;
    page.clip_y1 = height;
    return page;
}

// The refused request itself is not counted, but `overinked` makes every later one fail too. A
// 2550 by 3300 page takes 134,640,000 dots.
bool TakeInk(Page& page, int64_t dots) {
    if (page.overinked || (!Drawn(page) && page.marked)) return false;
    if (page.ink_taken + dots > int64_t{kInkLimit} * page.width * page.height) {
        page.overinked = true;
        return false;
    }
    page.ink_taken += dots;
    return true;
}

void InkDot(Page& page, int x, int y) {
    if (x < page.clip_x0 || x >= page.clip_x1 || y < page.clip_y0 || y >= page.clip_y1) return;
    if (Drawn(page)) page.ink[size_t(y) * size_t(page.width) + size_t(x)] = 1;
    page.marked = true;
}

void InkRect(Page& page, int x, int y, int w, int h) {
    int x0 = std::max(x, page.clip_x0), x1 = std::min(x + w, page.clip_x1);
    int y0 = std::max(y, page.clip_y0), y1 = std::min(y + h, page.clip_y1);
    if (x0 >= x1 || y0 >= y1 || !TakeInk(page, int64_t{x1 - x0} * (y1 - y0))) return;
    // An undrawn page skips the loop and is only marked.
    for (int yy = y0; yy < y1 && Drawn(page); ++yy)
        for (int xx = x0; xx < x1; ++xx) page.ink[size_t(yy) * size_t(page.width) + size_t(xx)] = 1;
    page.marked = true;
}

bool PageInked(const Page& page, int x, int y) {
    if (x < 0 || x >= page.width || y < 0 || y >= page.height) return false;
    return page.ink[size_t(y) * size_t(page.width) + size_t(x)] != 0;
}

}  // namespace vexmoor
