// One page image: a grid of ink dots at a fixed resolution, black on white.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct Page {
    int width = 0;   // pixels
    int height = 0;
    int dpi = 300;
    // Dots outside this box are dropped: the border a printer cannot reach.
    int clip_x0 = 0, clip_y0 = 0, clip_x1 = 0, clip_y1 = 0;
    bool marked = false;         // any dot inked since the page began
    std::vector<uint8_t> ink;    // width * height, 1 = black
};

Page BlankPage(int width, int height, int dpi);
void InkDot(Page& page, int x, int y);
void InkRect(Page& page, int x, int y, int w, int h);
bool Inked(const Page& page, int x, int y);

// Interpreters hand each finished page here; returning false stops the run.
using PageOut = std::function<bool(const Page&)>;

// What an interpreter skipped or refused, by kind, for the warning lines.
struct RenderLog {
    std::map<std::string, int> skipped;
    void Note(const std::string& kind) { ++skipped[kind]; }
};

// Pages an interpreter emits at most; a stream of endless form feeds stops there.
constexpr int kMaxPages = 500;
