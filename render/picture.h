// A whole picture of a map as PNG: coordinate labels along the top and left
// edge, the map drawn band by band, a legend strip below.
#pragma once

#include <string>

#include "render.h"
#include "tables.h"

namespace vexmoor {

constexpr int PICTURE_SIDE_MAX = 8192;  // the default scale keeps the map within this
constexpr int PICTURE_PIXELS_MAX = 32;  // and never draws squares larger than this
constexpr int PICTURE_TOP = 18;         // the strip of column labels above the map
constexpr int PICTURE_THREADS = 16;     // the most a picture's bands are drawn and compressed on

// The default scale of a map of XX x YY squares: the largest size up to 32
// pixels that keeps its longer side within 8192 pixels, else the smallest
// block of squares a pixel that does.
Scale DefaultScale(int XX, int YY);

struct PictureLayout {
    Scale scale;
    int x0 = 0, y0 = 0;                // database square of the area's top left (for the labels)
    const CoordSystems* xy = nullptr;  // labels in its active system
    const HuntTarget* mark = nullptr;
    std::string mark_text;  // the target as typed, for the legend
    Colors colors = Colors::screen;
    int threads = 1;
};

struct PictureResult {
    int width = 0, height = 0;
    int64_t matches = 0;
};

// Writes the PNG to `fd` from its start (a regular file: the header's height
// is written last). False with a one-line reason naming `name`.
bool WritePicture(const MapArea& map, const NameTables& names, const PictureLayout& layout, int fd,
                  const std::string& name, PictureResult* result, std::string* error);

}  // namespace vexmoor
