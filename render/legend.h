// A picture's legend: a strip below the map with a sample and a name for each
// terrain and structure drawn, and for a search's rings.
#pragma once

#include <string>
#include <vector>

#include "image.h"
#include "palette.h"

namespace vexmoor {

struct LegendEntry {
    enum class Kind { terrain, structure, rings } kind;
    int code;  // the terrain's or the structure's
    std::u32string text;
};

// The strip, `width` pixels wide and as high as its rows of entries need.
Image DrawLegend(const std::vector<LegendEntry>& entries, int width, Colors colors);

}  // namespace vexmoor
