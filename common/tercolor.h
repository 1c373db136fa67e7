// The colour of each terrain code on the map screen, as a text-mode colour
// number (0 black ... 15 white). The editor draws with it and drawgrid
// paints its pictures with it, so screen and picture agree.
#pragma once

#include <cstdint>

namespace vexmoor {

constexpr int TERCOLOR_NO = 15;
// black, yellow, light green, brown, magenta, green, red, light red,
// light grey, blue, then green for the rest
inline constexpr uint8_t tercolor[TERCOLOR_NO] = {0, 14, 10, 6, 5, 2, 4, 12, 7, 1, 2, 2, 2, 2, 2};

}  // namespace vexmoor
