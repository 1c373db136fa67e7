// One page image: a grid of ink dots at a fixed resolution, black on white.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vexmoor {

struct Page {
    int width = 0;  // pixels
    int height = 0;
    int dpi = 300;
    // Dots outside this box are dropped: the border a printer cannot reach.
    int clip_x0 = 0, clip_y0 = 0, clip_x1 = 0, clip_y1 = 0;
    bool marked = false;       // any dot inked since the page began
    std::vector<uint8_t> ink;  // width * height, 1 = black; empty on a page not drawn
    int64_t ink_taken = 0;     // dots looked at by the drawing so far
    bool overinked = false;    // drawing refused: past kInkLimit times the page's area
};

// A page takes drawing up to this many times its own area; past that, a
// stream that strikes the same dots over and over is not worth the time, and
// further drawing on the page is skipped (the interpreters say so).
constexpr int kInkLimit = 16;

Page BlankPage(int width, int height, int dpi);
// A page that is only counted: it holds no ink, and drawing on it only
// finds out whether any dot would land (`marked`), as far as that is needed.
Page UndrawnPage(int width, int height, int dpi);
inline bool Drawn(const Page& page) { return !page.ink.empty(); }
void InkDot(Page& page, int x, int y);
void InkRect(Page& page, int x, int y, int w, int h);
bool PageInked(const Page& page, int x, int y);

// Accounts for `dots` about to be looked at (already clipped to the page);
// false when they need not be: a page past its limit, or a page not drawn
// that is already known to be marked.
bool TakeInk(Page& page, int64_t dots);

// Interpreters hand each finished page here; returning false stops the run.
using PageOut = std::function<bool(const Page&)>;

// What an interpreter skipped or refused, by kind, for the warning lines,
// and how many pages the stream holds, drawn or not.
struct RenderLog {
    std::map<std::string, int> skipped;
    int pages = 0;
    void Note(const std::string& kind) { ++skipped[kind]; }
    // Fonts chosen before the stream downloads them, which print as the
    // wrong characters or as blanks (the editor sends them only when its
    // font question is answered y): LaserJet soft font IDs, the EPSON
    // download character set, and the page (from 1) of the first.
    std::set<int> fonts_not_downloaded;
    bool user_set_not_defined = false;
    int page_without_fonts = 0;
    void NotDownloaded(int page) {
        if (page_without_fonts == 0) page_without_fonts = page;
    }
};

// Pages an interpreter draws and emits at most in one run.
constexpr int kMaxPages = 500;

// The pages to draw, by their number in the stream (from 1); the others are
// only counted, so that drawing on them costs nothing. At most kMaxPages of
// them are drawn.
struct PageChoice {
    int first = 1;
    int last = INT_MAX;
    bool Drawn(int number) const { return number >= first && number <= last && number - first < kMaxPages; }
};

// The warning line for the pages of the drawing that were left out.
inline std::string InkLimitNote() { return "drawing on a page past " + std::to_string(kInkLimit) + " times its area"; }

}  // namespace vexmoor
