#include "symbols.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace vexmoor {

namespace {

using Draw = std::function<void(const Sketch&)>;

void QuestionMark(const Sketch& s, double u, double v0, double v1) {
    double r = (v1 - v0) * 0.22;
    Arc(s, u, v0 + r, r, 160, -60);
    StrokeLine(s, u + r * 0.5, v0 + r * 1.85, u, v0 + r * 2.6);
    StrokeLine(s, u, v0 + r * 2.6, u, v0 + (v1 - v0) * 0.72);
    Disc(s, u, v1 - 0.05, 0.05);
}

void Tuft(const Sketch& s, double u, double v) {
    StrokeLine(s, u - 0.07, v, u - 0.17, v - 0.2);
    StrokeLine(s, u, v, u, v - 0.26);
    StrokeLine(s, u + 0.07, v, u + 0.17, v - 0.2);
}

void Tree(const Sketch& s, double u, double v, double r) {
    Circle(s, u, v, r);
    StrokeLine(s, u, v + r, u, v + r * 2);
}

void Conifer(const Sketch& s, double u, double v, double h) {
    Outline(s, {{u, v}, {u + h * 0.4, v + h * 0.8}, {u - h * 0.4, v + h * 0.8}});
    StrokeLine(s, u, v + h * 0.8, u, v + h);
}

void Reeds(const Sketch& s, double u, double v) {
    StrokeLine(s, u - 0.25, v, u + 0.25, v);
    StrokeLine(s, u - 0.13, v, u - 0.18, v - 0.22);
    StrokeLine(s, u, v, u, v - 0.3);
    StrokeLine(s, u + 0.13, v, u + 0.18, v - 0.22);
}

void Star(const Sketch& s, double u, double v, double r) {
    StrokeLine(s, u - r, v, u + r, v);
    StrokeLine(s, u - r * 0.5, v - r * 0.87, u + r * 0.5, v + r * 0.87);
    StrokeLine(s, u - r * 0.5, v + r * 0.87, u + r * 0.5, v - r * 0.87);
}

void House(const Sketch& s, double u, double v, double w) {  // (u, v): top of the roof
                                                             // clang-format off
    Outline(s, {{u, v}, {u + w * 0.55, v + w * 0.45}, {u + w * 0.4, v + w * 0.45},
                {u + w * 0.4, v + w}, {u - w * 0.4, v + w}, {u - w * 0.4, v + w * 0.45},
                                                             // clang-format on
                {u - w * 0.55, v + w * 0.45}});
}

void Merlons(const Sketch& s, double u0, double u1, double v, int n) {
    double step = (u1 - u0) / (2 * n - 1);
    for (int i = 0; i < n; ++i) FillRect(s, u0 + 2 * i * step, v, u0 + (2 * i + 1) * step, v + step);
}

void Flag(const Sketch& s) {
    StrokeLine(s, 0.2, 0.02, 0.2, 1.0);
    Fill(s, {{0.2, 0.02}, {0.9, 0.25}, {0.2, 0.5}});
}

// Terrain t, drawn in its box of the cell's upper left quarter. The order is
// that of the terrain codes in terrain.dat.
const Draw kTerrain[kTerrainTypes] = {
    [](const Sketch& s) {  // 0 unexplored
        // On the 9-pin grid the upper right character is the plain grid line.
        if (s.coarse) QuestionMark(s, 0.2, 0.1, 1.0);
        else QuestionMark(s, 0.5, 0.1, 0.95);
    },
    [](const Sketch& s) {  // 1 beach: sand above the surf line
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col) Disc(s, 0.1 + col * 0.26 + row * 0.13, 0.12 + row * 0.28, 0.06);
        Wave(s, 0.0, 1.0, 0.84, 0.1, 2);
    },
    [](const Sketch& s) {  // 2 meadow
        Tuft(s, 0.2, 0.4);
        Tuft(s, 0.75, 0.32);
        Tuft(s, 0.5, 0.97);
    },
    [](const Sketch& s) {  // 3 hills
        for (auto [u, v] : {Point{0.5, 0.45}, Point{0.26, 0.95}, Point{0.74, 0.95}}) Arc(s, u, v, 0.24, 0, 180);
        StrokeLine(s, 0.0, 0.95, 1.0, 0.95);
    },
    [](const Sketch& s) {  // 4 heath
        Star(s, 0.22, 0.25, 0.15);
        Star(s, 0.75, 0.38, 0.15);
        Star(s, 0.38, 0.8, 0.15);
        Disc(s, 0.85, 0.88, 0.04);
        Disc(s, 0.55, 0.1, 0.04);
    },
    [](const Sketch& s) {  // 5 forest
        Tree(s, 0.25, 0.2, 0.17);
        Tree(s, 0.73, 0.3, 0.17);
        Tree(s, 0.42, 0.62, 0.17);
    },
    [](const Sketch& s) {  // 6 mountains
        Polyline(s, {{0.0, 0.95}, {0.38, 0.08}, {0.6, 0.55}, {0.76, 0.3}, {1.0, 0.95}});
        Fill(s, {{0.38, 0.08}, {0.5, 0.35}, {0.38, 0.28}, {0.28, 0.33}});
    },
    [](const Sketch& s) {  // 7 lava field: tongues of lava, embers above
        // clang-format off
        Fill(s, {{0.0, 0.97}, {0.0, 0.62}, {0.15, 0.5}, {0.3, 0.66}, {0.48, 0.42}, {0.64, 0.6},
                 {0.8, 0.46}, {1.0, 0.58}, {1.0, 0.97}});
        // clang-format on
        for (auto [u, v] : {Point{0.15, 0.18}, Point{0.48, 0.08}, Point{0.82, 0.2}}) Disc(s, u, v, 0.07);
    },
    [](const Sketch& s) {  // 8 bare rock: angular boulders
        Outline(s, {{0.05, 0.45}, {0.2, 0.08}, {0.42, 0.2}, {0.45, 0.45}});
        Fill(s, {{0.58, 0.42}, {0.72, 0.1}, {0.92, 0.25}, {0.95, 0.42}});
        Outline(s, {{0.2, 0.95}, {0.35, 0.6}, {0.62, 0.62}, {0.8, 0.95}});
    },
    [](const Sketch& s) {  // 9 water
        for (double v : {0.15, 0.5, 0.85}) Wave(s, 0.0, 1.0, v, 0.08, 2);
    },
    [](const Sketch& s) {  // 10 swamp
        Reeds(s, 0.3, 0.4);
        Reeds(s, 0.7, 0.8);
        StrokeLine(s, 0.6, 0.2, 0.95, 0.2);
        StrokeLine(s, 0.05, 0.98, 0.4, 0.98);
    },
    [](const Sketch& s) {  // 11 pine forest
        Conifer(s, 0.22, 0.0, 0.55);
        Conifer(s, 0.75, 0.1, 0.55);
        Conifer(s, 0.48, 0.45, 0.55);
    },
    [](const Sketch& s) {  // 12 fields
        StrokeFrame(s, 0.03, 0.03, 0.47, 0.97);
        StrokeFrame(s, 0.53, 0.03, 0.97, 0.97);
        for (double v : {0.27, 0.5, 0.73}) StrokeLine(s, 0.03, v, 0.47, v);
        for (double u : {0.68, 0.82}) StrokeLine(s, u, 0.03, u, 0.97);
    },
    [](const Sketch& s) {  // 13 dunes: ridges with a gentle windward and a steep lee side
        for (auto [u, v] : {Point{0.0, 0.47}, Point{0.28, 0.95}}) {
            Polyline(s, {{u, v}, {u + 0.25, v - 0.2}, {u + 0.5, v - 0.36}, {u + 0.56, v - 0.34}, {u + 0.72, v}});
            for (double du : {0.3, 0.48}) Disc(s, u + du, v - 0.1, 0.045);
        }
    },
    [](const Sketch& s) {  // 14 cliffs
        StrokeLine(s, 0.0, 0.3, 1.0, 0.3);
        for (double u = 0.05; u < 1.0; u += 0.18) Fill(s, {{u, 0.3}, {u + 0.12, 0.3}, {u + 0.06, 0.75}});
    },
};

// Structure s, drawn in its box of the cell's lower left quarter. Codes 1 to
// 20 follow the structures of terrain.dat; the rest serve other islands.
const Draw kStructure[kStructureTypes] = {
    [](const Sketch&) {},  // 0 none
    [](const Sketch& s) {  // 1 village
        House(s, 0.25, 0.02, 0.45);
        House(s, 0.75, 0.15, 0.45);
        House(s, 0.4, 0.53, 0.45);
    },
    [](const Sketch& s) {  // 2 town
        Circle(s, 0.5, 0.5, 0.45);
        FillRect(s, 0.25, 0.3, 0.45, 0.5);
        FillRect(s, 0.55, 0.3, 0.75, 0.5);
        FillRect(s, 0.38, 0.58, 0.62, 0.75);
    },
    [](const Sketch& s) {  // 3 castle
        StrokeFrame(s, 0.15, 0.4, 0.85, 0.97);
        Merlons(s, 0.15, 0.85, 0.22, 4);
        Arc(s, 0.5, 0.8, 0.12, 0, 180);
        StrokeLine(s, 0.38, 0.8, 0.38, 0.97);
        StrokeLine(s, 0.62, 0.8, 0.62, 0.97);
    },
    [](const Sketch& s) {  // 4 watchtower
        StrokeFrame(s, 0.35, 0.3, 0.65, 0.97);
        Merlons(s, 0.28, 0.72, 0.08, 3);
        FillRect(s, 0.46, 0.45, 0.54, 0.6);
    },
    [](const Sketch& s) {  // 5 ruins
        Polyline(s, {{0.1, 0.3}, {0.1, 0.95}, {0.55, 0.95}});
        Polyline(s, {{0.1, 0.3}, {0.2, 0.45}, {0.3, 0.35}});
        StrokeLine(s, 0.7, 0.95, 0.92, 0.95);
        Polyline(s, {{0.92, 0.95}, {0.92, 0.5}, {0.82, 0.6}});
        FillRect(s, 0.45, 0.55, 0.58, 0.68);
        FillRect(s, 0.6, 0.2, 0.72, 0.32);
    },
    [](const Sketch& s) {  // 6 shrine: a roofed niche with its light, on a post
        Fill(s, {{0.5, 0.02}, {0.85, 0.3}, {0.15, 0.3}});
        StrokeFrame(s, 0.25, 0.3, 0.75, 0.6);
        Disc(s, 0.5, 0.46, 0.07);
        StrokeLine(s, 0.5, 0.6, 0.5, 0.95);
        StrokeLine(s, 0.25, 0.95, 0.75, 0.95);
    },
    [](const Sketch& s) {  // 7 mine: crossed hammers
        StrokeLine(s, 0.15, 0.9, 0.75, 0.2);
        StrokeLine(s, 0.85, 0.9, 0.25, 0.2);
        Fill(s, {{0.55, 0.05}, {0.95, 0.3}, {0.85, 0.4}, {0.5, 0.15}});
        Fill(s, {{0.45, 0.05}, {0.05, 0.3}, {0.15, 0.4}, {0.5, 0.15}});
    },
    [](const Sketch& s) {  // 8 quarry: a pit, its face hatched
        StrokeLine(s, 0.02, 0.3, 0.98, 0.3);
        Arc(s, 0.5, 0.3, 0.46, 180, 360);
        for (double a : {200, 235, 270, 305, 340}) {
            double c = std::cos(a * std::numbers::pi / 180), d = -std::sin(a * std::numbers::pi / 180);
            StrokeLine(s, 0.5 + 0.46 * c, 0.3 + 0.46 * d, 0.5 + 0.26 * c, 0.3 + 0.26 * d);
        }
    },
    [](const Sketch& s) {  // 9 farmstead
        House(s, 0.5, 0.05, 0.9);
        StrokeLine(s, 0.14, 0.45, 0.86, 0.95);
        StrokeLine(s, 0.86, 0.45, 0.14, 0.95);
    },
    [](const Sketch& s) {  // 10 mill: a windmill
        Outline(s, {{0.4, 0.45}, {0.6, 0.45}, {0.7, 0.97}, {0.3, 0.97}});
        StrokeLine(s, 0.15, 0.05, 0.85, 0.65);
        StrokeLine(s, 0.85, 0.05, 0.15, 0.65);
    },
    [](const Sketch& s) {  // 11 bridge
        StrokeLine(s, 0.2, 0.35, 0.8, 0.35);
        StrokeLine(s, 0.2, 0.65, 0.8, 0.65);
        Polyline(s, {{0.02, 0.15}, {0.2, 0.35}, {0.2, 0.65}, {0.02, 0.85}});
        Polyline(s, {{0.98, 0.15}, {0.8, 0.35}, {0.8, 0.65}, {0.98, 0.85}});
    },
    [](const Sketch& s) {  // 12 harbour: an anchor
        Circle(s, 0.5, 0.12, 0.09);
        StrokeLine(s, 0.5, 0.21, 0.5, 0.95);
        StrokeLine(s, 0.28, 0.35, 0.72, 0.35);
        Arc(s, 0.5, 0.55, 0.4, 200, 340);
        StrokeLine(s, 0.12, 0.68, 0.05, 0.55);
        StrokeLine(s, 0.88, 0.68, 0.95, 0.55);
    },
    [](const Sketch& s) {  // 13 lighthouse
        Outline(s, {{0.4, 0.3}, {0.6, 0.3}, {0.7, 0.97}, {0.3, 0.97}});
        FillRect(s, 0.4, 0.1, 0.6, 0.25);
        StrokeLine(s, 0.28, 0.05, 0.05, 0.0);
        StrokeLine(s, 0.28, 0.22, 0.05, 0.3);
        StrokeLine(s, 0.72, 0.05, 0.95, 0.0);
        StrokeLine(s, 0.72, 0.22, 0.95, 0.3);
    },
    [](const Sketch& s) {  // 14 inn: a tankard with its foam
        StrokeFrame(s, 0.2, 0.25, 0.65, 0.95);
        Arc(s, 0.65, 0.55, 0.18, -90, 90);
        for (double u : {0.25, 0.43, 0.6}) Disc(s, u, 0.15, 0.09);
    },
    [](const Sketch& s) {  // 15 cave
        Arc(s, 0.5, 0.95, 0.48, 0, 180);
        Fill(s, {{0.28, 0.95}, {0.3, 0.7}, {0.4, 0.58}, {0.5, 0.55}, {0.6, 0.58}, {0.7, 0.7}, {0.72, 0.95}});
    },
    [](const Sketch& s) {  // 16 well
        StrokeFrame(s, 0.2, 0.6, 0.8, 0.95);
        StrokeLine(s, 0.25, 0.6, 0.25, 0.1);
        StrokeLine(s, 0.75, 0.6, 0.75, 0.1);
        StrokeLine(s, 0.15, 0.1, 0.85, 0.1);
        StrokeLine(s, 0.5, 0.1, 0.5, 0.4);
        FillRect(s, 0.42, 0.38, 0.58, 0.5);
    },
    [](const Sketch& s) {  // 17 monastery: a church tower with its cross beside the hall
        StrokeLine(s, 0.22, 0.0, 0.22, 0.3);
        StrokeLine(s, 0.1, 0.1, 0.34, 0.1);
        StrokeFrame(s, 0.08, 0.3, 0.36, 0.97);
        Outline(s, {{0.36, 0.5}, {0.62, 0.35}, {0.92, 0.5}, {0.92, 0.97}, {0.36, 0.97}});
        for (double u : {0.52, 0.76}) FillRect(s, u - 0.05, 0.62, u + 0.05, 0.8);
    },
    [](const Sketch& s) {  // 18 graveyard
        StrokeLine(s, 0.5, 0.05, 0.5, 0.75);
        StrokeLine(s, 0.28, 0.28, 0.72, 0.28);
        Arc(s, 0.5, 1.1, 0.45, 25, 155);
    },
    [](const Sketch& s) {  // 19 standing stones
        FillRect(s, 0.08, 0.4, 0.25, 0.97);
        FillRect(s, 0.42, 0.15, 0.58, 0.97);
        FillRect(s, 0.75, 0.4, 0.92, 0.97);
    },
    [](const Sketch& s) {  // 20 landing place: a boat drawn up on the shore
        Fill(s, {{0.02, 0.45}, {0.98, 0.45}, {0.8, 0.68}, {0.2, 0.68}});
        StrokeLine(s, 0.5, 0.45, 0.5, 0.02);
        Fill(s, {{0.55, 0.05}, {0.55, 0.38}, {0.85, 0.38}});
        Wave(s, 0.0, 1.0, 0.88, 0.07, 2);
    },
    [](const Sketch& s) {  // 21 temple: a pediment on columns
        Fill(s, {{0.5, 0.02}, {0.95, 0.25}, {0.05, 0.25}});
        for (double u : {0.18, 0.4, 0.6, 0.82}) StrokeLine(s, u, 0.3, u, 0.85);
        FillRect(s, 0.05, 0.88, 0.95, 0.97);
    },
    [](const Sketch& s) {  // 22 fort
        StrokeFrame(s, 0.2, 0.2, 0.8, 0.8);
        for (double u : {0.2, 0.8})
            for (double v : {0.2, 0.8}) FillRect(s, u - 0.15, v - 0.15, u + 0.15, v + 0.15);
    },
    [](const Sketch& s) {  // 23 camp
        Outline(s, {{0.5, 0.05}, {0.95, 0.95}, {0.05, 0.95}});
        Fill(s, {{0.5, 0.45}, {0.65, 0.95}, {0.35, 0.95}});
    },
    [](const Sketch& s) {
        House(s, 0.5, 0.05, 0.9);
        FillRect(s, 0.42, 0.7, 0.58, 0.95);
    },                     // 24 house
    [](const Sketch& s) {  // 25 road
        StrokeLine(s, 0.0, 0.3, 1.0, 0.3);
        StrokeLine(s, 0.0, 0.7, 1.0, 0.7);
        for (double u = 0.05; u < 1.0; u += 0.35) StrokeLine(s, u, 0.5, u + 0.18, 0.5);
    },
    [](const Sketch& s) {  // 26 wall
        FillRect(s, 0.0, 0.55, 1.0, 0.8);
        Merlons(s, 0.0, 1.0, 0.35, 4);
    },
    [](const Sketch& s) {  // 27 gate
        FillRect(s, 0.1, 0.3, 0.3, 0.97);
        FillRect(s, 0.7, 0.3, 0.9, 0.97);
        Arc(s, 0.5, 0.5, 0.3, 0, 180);
        StrokeLine(s, 0.05, 0.1, 0.95, 0.1);
    },
    [](const Sketch& s) {  // 28 wreck
        Fill(s, {{0.05, 0.6}, {0.95, 0.75}, {0.7, 0.97}, {0.2, 0.9}});
        StrokeLine(s, 0.45, 0.65, 0.7, 0.05);
        StrokeLine(s, 0.55, 0.3, 0.85, 0.4);
    },
    [](const Sketch& s) {  // 29 beacon
        Fill(s, {{0.5, 0.0}, {0.72, 0.35}, {0.75, 0.6}, {0.5, 0.75}, {0.25, 0.6}, {0.28, 0.35}, {0.4, 0.45}});
        StrokeLine(s, 0.15, 0.97, 0.85, 0.8);
        StrokeLine(s, 0.15, 0.8, 0.85, 0.97);
    },
};

void OtherStructure(const Sketch& s) {  // a structure without a glyph of its own
    StrokeFrame(s, 0.2, 0.1, 0.8, 0.9);
    Disc(s, 0.5, 0.5, 0.1);
}

// --- LaserJet ---------------------------------------------------------------
// A map cell is 96 x 96 dots from the position (x0, y0) that the printout
// starts it at: the first glyph line has its baseline at y0 + 12, the second
// at y0 + 60, and the item numbers stand from x0 + 48 on baselines y0 + 52,
// 76 and 100. The grid is drawn 4 dots right and 8 down so that the lowest
// item number and three italic digits stay inside it with clear paper
// around them. Terrain and structure fill the left half, the mark the top
// of the right half, all clear of the lines too.

const int kCanvas = 104;
const int kGridX = 4, kGridY = 8, kCell = 96;
const int kLaserPen = 3;

SoftGlyph LaserGlyph(int code, int refx, int refy, double left, double top, double w, double h, const Draw& draw) {
    Canvas c = MakeCanvas(kCanvas, kCanvas);
    draw(Sketch{c, left, top, w, h, kLaserPen, false});
    return GlyphFromCanvas(code, c, refx, refy, 4 * kLaserAdvance);
}

SoftGlyph LaserGrid() {
    Canvas c = MakeCanvas(kCanvas, kCanvas);
    for (int i = 0; i < kCell; ++i) {
        SetInk(c, kGridX + i, kGridY);
        SetInk(c, kGridX + i, kGridY + kCell - 1);
        SetInk(c, kGridX, kGridY + i);
        SetInk(c, kGridX + kCell - 1, kGridY + i);
    }
    return GlyphFromCanvas(kLaserGrid, c, kLaserAdvance, 60, 4 * kLaserAdvance);
}

// --- EPSON ------------------------------------------------------------------
// A square's glyph block is 2 x 2 characters of 11 design columns (1/120
// inch; a 12th blank column follows each) by 8 pin rows (1/72 inch). The
// grid is the second column of every left character and the top row of the
// square's first line. The top row has to fire every other column from the
// first (on to the last, where the text characters' top row takes over), so
// the grid column stands one column in: the corners then meet within a pin's
// dot on the left, the closing character's line meets the top row's end on
// the right, and a blank column still parts the grid from the right-aligned
// numbers and the scouted mark of the square to its left.

const int kCols = 11;
const int kGridCol = 1;
const int kGlyphCol = 4;  // where terrain and structure drawings begin
const int kRows = 8;
const int kBlockCols = 2 * (kCols + 1);
const int kBlockRows = 2 * kRows;
const double kEpsonPen = 1.2;

// The print head cannot fire a pin in two neighbouring columns; drop the
// second dot of each such pair so that the pattern is what prints.
void Thin(Canvas& c) {
    for (int y = 0; y < c.height; ++y)
        for (int x = 1; x < c.width; ++x)
            if (Inked(c, x, y) && Inked(c, x - 1, y)) SetInk(c, x, y, false);
}

struct EpsonChar {
    int code;
    uint8_t columns[kCols];
};

EpsonChar CharFrom(int code, const Canvas& c, int x0, int y0) {
    EpsonChar e{code, {}};
    for (int x = 0; x < kCols; ++x)
        for (int y = 0; y < kRows; ++y)
            if (Inked(c, x0 + x, y0 + y)) e.columns[x] |= uint8_t(0x80 >> y);
    return e;
}

// The four characters of a terrain (with the top grid line) or structure.
void EpsonBlock(std::vector<EpsonChar>& set, int code, bool top_line, const Draw& draw) {
    Canvas c = MakeCanvas(kBlockCols, kBlockRows);
    double top = top_line ? 2 : 1;
    draw(Sketch{c, kGlyphCol, top, kBlockCols - kGlyphCol - 2, kBlockRows - top - 0.5, kEpsonPen, true});
    for (int y = 0; y < kBlockRows; ++y) {
        SetInk(c, kCols, y, false);
        SetInk(c, kBlockCols - 1, y, false);
        for (int x = 0; x < kGlyphCol; ++x) SetInk(c, x, y, false);  // the grid column stands clear
        SetInk(c, kGridCol, y);
    }
    if (top_line)
        for (int x = 0; x < kBlockCols; ++x) SetInk(c, x, 0, x % (kCols + 1) % 2 == 0);
    Thin(c);
    set.push_back(CharFrom(code, c, 0, 0));
    set.push_back(CharFrom(code + 1, c, kCols + 1, 0));
    set.push_back(CharFrom(code + 2, c, 0, kRows));
    set.push_back(CharFrom(code + 3, c, kCols + 1, kRows));
}

EpsonChar GridLine(int code, bool scouted) {
    Canvas c = MakeCanvas(kCols, kRows);
    if (scouted) Flag(Sketch{c, 1, 1.5, 7, 6.5, kEpsonPen, true});  // clear of the next grid column
    for (int x = 0; x < kCols; x += 2) SetInk(c, x, 0);
    Thin(c);
    return CharFrom(code, c, 0, 0);
}

EpsonChar RightEdge() {
    EpsonChar e{kEpsonRightEdge, {}};
    e.columns[kGridCol] = 0xFF;  // in line with the squares' grid columns
    return e;
}

// ESC & NUL n m, then per character the attribute byte (top eight pins,
// columns 0 to 11) and its eleven column bytes.
void DefineEpsonChars(std::string& out, const std::vector<EpsonChar>& run) {
    out += "\x1b&";
    out.push_back('\0');
    out.push_back(char(run.front().code));
    out.push_back(char(run.back().code));
    for (const EpsonChar& e : run) {
        out.push_back(char(0x80 | kCols));
        out.append(reinterpret_cast<const char*>(e.columns), kCols);
    }
}

}  // namespace

void DrawTerrainSymbol(const Sketch& s, int terrain) {
    if (terrain >= 0 && terrain < kTerrainTypes) kTerrain[terrain](s);
}

void DrawStructureSymbol(const Sketch& s, int structure) {
    if (structure >= 0 && structure < kStructureTypes) kStructure[structure](s);
}

void DrawScoutedMark(const Sketch& s) { Flag(s); }

SoftFont MapSymbolFont() {
    SoftFont font;
    font.type = 0;
    font.spacing = 0;
    font.symbolset = 15 * 32 + 'U' - 64;  // 15U, the pi-font set
    font.pitch = 4 * kLaserAdvance;
    font.points = kCell * 72.0 / 300;
    font.name = "Vexmoor map";
    for (int t = 0; t < kTerrainTypes; ++t)
        font.glyphs.push_back(LaserGlyph(kLaserTerrain + t, 0, 12, 9, 13, 36, 34, kTerrain[t]));
    for (int s = 0; s < kStructureTypes; ++s)
        font.glyphs.push_back(LaserGlyph(kLaserStructure + s, 0, 60, 9, 56, 36, 37, kStructure[s]));
    font.glyphs.push_back(LaserGlyph(kLaserUnscouted, kLaserAdvance, 12, 0, 0, 0, 0, [](const Sketch&) {}));
    font.glyphs.push_back(LaserGlyph(kLaserScouted, kLaserAdvance, 12, 56, 13, 28, 20, Flag));
    font.glyphs.push_back(LaserGrid());
    return font;
}

std::string EpsonCharacterSet() {
    std::vector<EpsonChar> low, high;
    for (int t = 0; t < kTerrainTypes; ++t) EpsonBlock(low, kEpsonTerrain + 4 * t, true, kTerrain[t]);
    low[1] = GridLine(kEpsonFiller, false);  // terrain 0's upper right is the filler
    EpsonBlock(low, kEpsonOtherStructure, false, OtherStructure);
    for (int s = 0; s < kEpsonStructureTypes; ++s) EpsonBlock(high, kEpsonStructure + 4 * s, false, kStructure[s]);
    std::string out;
    DefineEpsonChars(out, low);
    DefineEpsonChars(out, {GridLine(kEpsonScouted, true), RightEdge()});
    DefineEpsonChars(out, high);
    return out;
}

}  // namespace vexmoor
