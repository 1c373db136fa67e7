// A 1-bit drawing surface and the few strokes the map symbols are made of.
#pragma once

#include <utility>
#include <vector>

namespace vexmoor {

// Pixel (0, 0) is the top left; y grows downwards.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<bool> ink;  // width * height, row by row
};

Canvas MakeCanvas(int width, int height);
bool Inked(const Canvas& c, int x, int y);  // false outside the canvas
void SetInk(Canvas& c, int x, int y, bool on = true);

// Draws shapes given in a unit box (u to the right, v downwards, both 0..1)
// that is mapped onto a rectangle of the canvas. The same symbol description
// thus serves the 300-dpi LaserJet glyph and the coarse 9-pin dot grid.
struct Sketch {
    Canvas& canvas;
    double left, top;       // canvas position of u = 0, v = 0
    double scalex, scaley;  // canvas pixels per unit
    double pen;             // stroke width in pixels
    bool coarse;            // the 9-pin grid: symbols may simplify themselves
};

using Point = std::pair<double, double>;  // (u, v)

void StrokeLine(const Sketch& s, double u0, double v0, double u1, double v1);
void Polyline(const Sketch& s, const std::vector<Point>& points);
void Outline(const Sketch& s, std::vector<Point> points);  // closed polygon
void Fill(const Sketch& s, const std::vector<Point>& points);
void FillRect(const Sketch& s, double u0, double v0, double u1, double v1);
void StrokeFrame(const Sketch& s, double u0, double v0, double u1, double v1);
void Disc(const Sketch& s, double u, double v, double r);
// Circular arc of radius r from angle a0 to a1 in degrees, counter-clockwise
// as seen on paper (0 = right, 90 = up).
void Arc(const Sketch& s, double u, double v, double r, double a0, double a1);
void Circle(const Sketch& s, double u, double v, double r);
// A wavy line from u0 to u1 around height v: `waves` periods of amplitude amp.
void Wave(const Sketch& s, double u0, double u1, double v, double amp, double waves);

}  // namespace vexmoor
