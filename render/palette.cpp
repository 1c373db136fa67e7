#include "palette.h"

#include "tercolor.h"

namespace vexmoor {

namespace {

constexpr Rgb VGA[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};
constexpr Rgb UNLISTED{128, 128, 128};

// By code: unexplored, beach, meadow, hills, heath, forest, mountains, lava
// field, bare rock, water, swamp, pine forest, fields, dunes, and a lavender
// for the last code. Each pair, and each with the search rings' cyan, stays
// at least 13 apart in CIEDE2000 (14 in CIE76) in normal vision and as the
// three dichromacies see it (Machado's simulation).
constexpr Rgb MAP_COLOURS[TERCOLOR_NO] = {
    {0, 0, 0},       {252, 252, 212}, {204, 248, 112}, {150, 114, 12},  {104, 50, 120},
    {40, 108, 70},   {104, 92, 108},  {136, 0, 0},     {164, 182, 184}, {64, 110, 216},
    {116, 130, 118}, {36, 60, 52},    {178, 164, 4},   {246, 166, 142}, {180, 156, 224},
};
// Greys that stand apart from the colours above in normal vision.
constexpr uint8_t MAP_GREYS[4] = {64, 104, 144, 224};

uint8_t Lighter(uint8_t c) { return uint8_t(c + (255 - c) * 2 / 5); }

}  // namespace

Rgb TextModeRgb(int colour) { return VGA[colour & 15]; }

Rgb TerrainRgb(int ter, bool scouted, Colors colors) {
    const bool listed = ter >= 0 && ter < TERCOLOR_NO;
    const uint8_t grey = MAP_GREYS[(ter - TERCOLOR_NO) & 3];
    Rgb c = colors == Colors::screen ? (listed ? VGA[tercolor[ter]] : UNLISTED)
                                     : (listed ? MAP_COLOURS[ter] : Rgb{grey, grey, grey});
    if (scouted) c = Rgb{Lighter(c.r), Lighter(c.g), Lighter(c.b)};
    return c;
}

Rgb InkOn(Rgb ground) {
    int luma = (299 * ground.r + 587 * ground.g + 114 * ground.b) / 1000;
    return luma >= 110 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

}  // namespace vexmoor
