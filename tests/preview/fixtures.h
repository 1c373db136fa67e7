// Small printer streams built the way the suite's printouts build them, with
// fixture soft fonts and user-defined characters whose shapes the tests know.
#pragma once

#include <string>
#include <vector>

#include "page.h"

namespace vexmoor {

inline std::string Esc(const std::string& s) { return "\x1b" + s; }

// ---- LaserJet ----

struct FixtureFont {
    int type = 1;
    int baseline = 40;
    int cell_w = 50, cell_h = 50;
    int spacing = 0;           // 0 fixed, 1 proportional
    int pitch = 25;            // dots
    int underline_distance = -4;
};

// A 64-byte format-0 font header.
std::string FontHeaderBytes(const FixtureFont& f);

// ESC *c id D, ESC )s64W and the header.
std::string DownloadHeader(int id, const FixtureFont& f);

// ESC *c code E, ESC (s#W, a class-1 descriptor and a solid block of w x h
// dots whose top-left stands at (left, -top) from the reference point.
std::string SolidCharacter(int code, int left, int top, int w, int h, int delta_quarter_dots = 0);

// The same block sent as a class-2 (run-length) character.
std::string CompressedSolidCharacter(int code, int left, int top, int w, int h);

// ESC *p x x y Y
std::string Goto(int x, int y);

// ---- EPSON ----

// ESC & NUL first last, with the same 11 columns for every code.
std::string DefineUser(int first, int last, int attribute, const std::vector<int>& columns);

// ---- Looking at pages ----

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
