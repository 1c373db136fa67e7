#include "palette.h"

#include "tercolor.h"

namespace vexmoor {

namespace {

constexpr Rgb VGA[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},     {0, 170, 170},   {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},    {85, 85, 255},   {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};
constexpr Rgb UNLISTED{128, 128, 128};

uint8_t Lighter(uint8_t c) { return uint8_t(c + (255 - c) * 2 / 5); }

}  // namespace

Rgb TextModeRgb(int colour) { return VGA[colour & 15]; }

Rgb TerrainRgb(int ter, bool scouted) {
    Rgb c = ter >= 0 && ter < TERCOLOR_NO ? VGA[tercolor[ter]] : UNLISTED;
    if (scouted) c = Rgb{Lighter(c.r), Lighter(c.g), Lighter(c.b)};
    return c;
}

Rgb InkOn(Rgb ground) {
    int luma = (299 * ground.r + 587 * ground.g + 114 * ground.b) / 1000;
    return luma >= 110 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

}  // namespace vexmoor
