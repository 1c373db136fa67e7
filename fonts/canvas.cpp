/*
 * Rasterises shapes given in unit coordinates onto a 1-bit canvas. Curves become point lists,
 * which Polyline hands on as segments, and closed shapes repeat their first point; ToCanvas scales
 * the points before pixels are tested. Pixels are written through SetInk, which drops those off
 * the canvas, so shapes may overhang the edges. A const Sketch can still draw, because it holds
 * its canvas by reference.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexmoor {

Canvas MakeCanvas(int width, int height) {
    Canvas c;
    c.width = width;
    c.height = height;
    c.ink.assign(size_t(width) * size_t(height), false);
    return c;
}

bool Inked(const Canvas& c, int x, int y) {
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return false;
    return c.ink[size_t(y) * size_t(c.width) + size_t(x)];
}

void SetInk(Canvas& c, int x, int y, bool on) {
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return;
    c.ink[size_t(y) * size_t(c.width) + size_t(x)] = on;
}

namespace {

Point ToCanvas(const Sketch& s, double u, double v) { return {s.left + u * s.scalex, s.top + v * s.scaley}; }

// Inks every pixel whose centre is within the pen's half width of the
// segment; pixel centres sit at x + 0.5.
void Segment(const Sketch& s, Point a, Point b) {
    double r = s.pen / 2;
    int x0 = int(std::floor(std::min(a.first, b.first) - r));
    int x1 = int(std::ceil(std::max(a.first, b.first) + r));
    int y0 = int(std::floor(std::min(a.second, b.second) - r));
    int y1 = int(std::ceil(std::max(a.second, b.second) + r));
    double dx = b.first - a.first, dy = b.second - a.second;
    double len2 = dx * dx + dy * dy;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            double px = x + 0.5 - a.first, py = y + 0.5 - a.second;
            // t marks the nearest point along the segment, clamped so that the ends come out
            // round: from (0, 0) to (4, 0), pixel (5, 0) gives 5.5 * 4 / 16 = 1.375, held at 1.
            // Equal ends give t = 0 and a round dot instead of a division by zero.
            double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
            double ex = px - t * dx, ey = py - t * dy;
            if (ex * ex + ey * ey <= r * r) SetInk(s.canvas, x, y);
        }
    }
}

}  // namespace

void StrokeLine(const Sketch& s, double u0, double v0, double u1, double v1) {
    Segment(s, ToCanvas(s, u0, v0), ToCanvas(s, u1, v1));
}

void Polyline(const Sketch& s, const std::vector<Point>& points) {
    for (size_t i = 1; i < points.size(); ++i)
        StrokeLine(s, points[i - 1].first, points[i - 1].second, points[i].first, points[i].second);
}

void Outline(const Sketch& s, std::vector<Point> points) {
    if (points.empty()) return;
    // Repeating the first point makes Polyline draw the closing side; the by-value parameter
    // leaves the caller's list as it was.
    points.push_back(points.front());
    Polyline(s, points);
}

// Even-odd fill, sampled at pixel centres; the outline is stroked too so
// that thin shapes keep their edges on the coarse grid.
void Fill(const Sketch& s, const std::vector<Point>& points) {
    std::vector<Point> p;
    for (const Point& q : points) p.push_back(ToCanvas(s, q.first, q.second));
    // Fewer than three points draw nothing, not even the outline.
    if (p.size() < 3) return;
    for (int y = 0; y < s.canvas.height; ++y) {
        double cy = y + 0.5;
        for (int x = 0; x < s.canvas.width; ++x) {
            double cx = x + 0.5;
            bool inside = false;
            for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                // An end exactly at cy counts as not beyond it, so an outline running through that
                // height at a corner toggles once, and a level edge never crosses, which keeps the
                // division below from zero.
                bool crosses = (p[i].second > cy) != (p[j].second > cy);
                if (crosses &&
                    cx < (p[j].first - p[i].first) * (cy - p[i].second) / (p[j].second - p[i].second) + p[i].first)
                    inside = !inside;
            }
            if (inside) SetInk(s.canvas, x, y);
        }
    }
    Outline(s, points);
}

void FillRect(const Sketch& s, double u0, double v0, double u1, double v1) {
    Fill(s, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
}

void StrokeFrame(const Sketch& s, double u0, double v0, double u1, double v1) {
    Outline(s, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
}

void Disc(const Sketch& s, double u, double v, double r) {
    Point c = ToCanvas(s, u, v);
    // Never smaller than the pen, or dots vanish on the coarse grid.
    double rx = std::max(r * s.scalex, s.pen / 2), ry = std::max(r * s.scaley, s.pen / 2);
    // int() cuts toward zero, so the extra pixel on each side keeps the rim in the scan. Unequal
    // scales make the disc an ellipse on the canvas.
    for (int y = int(c.second - ry) - 1; y <= int(c.second + ry) + 1; ++y) {
        for (int x = int(c.first - rx) - 1; x <= int(c.first + rx) + 1; ++x) {
            double dx = (x + 0.5 - c.first) / rx, dy = (y + 0.5 - c.second) / ry;
            if (dx * dx + dy * dy <= 1.0) SetInk(s.canvas, x, y);
        }
    }
}

void Arc(const Sketch& s, double u, double v, double r, double a0, double a1) {
    const int steps = 24;
    std::vector<Point> points;
    for (int i = 0; i <= steps; ++i) {
        // With a0 = 0 and a1 = 180, step 12 is 90 degrees and lies at (u, v - r); the sine is
        // subtracted because v grows downwards.
        double a = (a0 + (a1 - a0) * i / steps) * std::numbers::pi / 180;
        points.push_back({u + r * std::cos(a), v - r * std::sin(a)});
    }
    Polyline(s, points);
}

void Circle(const Sketch& s, double u, double v, double r) { Arc(s, u, v, r, 0, 360); }

void Wave(const Sketch& s, double u0, double u1, double v, double amp, double waves) {
    const int steps = 32;
    std::vector<Point> points;
    for (int i = 0; i <= steps; ++i) {
        // With waves = 2, step 4 gives t = 0.125 and a sine of 1, so the line first rises to v -
        // amp.
        double t = double(i) / steps;
        points.push_back({u0 + (u1 - u0) * t, v - amp * std::sin(2 * std::numbers::pi * waves * t)});
    }
    Polyline(s, points);
}

}  // namespace vexmoor
