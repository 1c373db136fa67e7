#include "page.h"

#include <algorithm>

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

void InkDot(Page& page, int x, int y) {
    if (x < page.clip_x0 || x >= page.clip_x1 || y < page.clip_y0 || y >= page.clip_y1) return;
    page.ink[size_t(y) * size_t(page.width) + size_t(x)] = 1;
    page.marked = true;
}

void InkRect(Page& page, int x, int y, int w, int h) {
    int x0 = std::max(x, page.clip_x0), x1 = std::min(x + w, page.clip_x1);
    int y0 = std::max(y, page.clip_y0), y1 = std::min(y + h, page.clip_y1);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) page.ink[size_t(yy) * size_t(page.width) + size_t(xx)] = 1;
    if (x0 < x1 && y0 < y1) page.marked = true;
}

bool Inked(const Page& page, int x, int y) {
    if (x < 0 || x >= page.width || y < 0 || y >= page.height) return false;
    return page.ink[size_t(y) * size_t(page.width) + size_t(x)] != 0;
}
