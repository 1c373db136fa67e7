// Pages of small printer streams (built from preview/printbytes.h), and
// where their ink lies.
#pragma once

#include <string>
#include <vector>

#include "page.h"
#include "printbytes.h"

namespace vexmoor {

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
    bool empty() const { return x1 < x0; }
};

// Bounding box of the ink inside the window [x0, x1) x [y0, y1).
Box InkBox(const Page& page, int x0, int y0, int x1, int y1);
int InkCount(const Page& page, int x0, int y0, int x1, int y1);

// Renders a stream with either interpreter and keeps every page.
std::vector<Page> RenderPclPages(const std::string& stream, RenderLog* log = nullptr);
std::vector<Page> RenderEscpPages(const std::string& stream, RenderLog* log = nullptr);

}  // namespace vexmoor
