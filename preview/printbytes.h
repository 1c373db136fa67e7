// LaserJet and EPSON commands as bytes: the pieces that the preview tests
// and the benchmark's hostile spool files build their streams from, with
// fixture soft fonts and user-defined characters whose shapes are known.
#pragma once

#include <string>
#include <vector>

namespace vexmoor {

inline std::string Esc(const std::string& s) { return "\x1b" + s; }

// ---- LaserJet ----

struct FixtureFont {
    int type = 1;
    int baseline = 40;
    int cell_w = 50, cell_h = 50;
    int spacing = 0;  // 0 fixed, 1 proportional
    int pitch = 25;   // dots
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

}  // namespace vexmoor
