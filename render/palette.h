// Colours of the pictures: the text-mode colours the editor's screen shows,
// as the red, green and blue a VGA screen gave them.
#pragma once

#include <cstdint>

namespace vexmoor {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Text-mode colour 0 to 15.
Rgb TextModeRgb(int colour);

// A square's ground: its terrain's screen colour, lighter when scouted.
// Codes past the colour table are a neutral grey that no listed terrain has.
Rgb TerrainRgb(int ter, bool scouted);

// Symbols, items and the structure mark are drawn in whichever of black and
// white stands out on the ground.
Rgb InkOn(Rgb ground);

inline constexpr Rgb MARK_RGB{0, 255, 255};     // the rings of a search: no terrain is this cyan
inline constexpr Rgb GRID_RGB{64, 64, 64};      // grid lines
inline constexpr Rgb PAPER_RGB{255, 255, 255};  // label margins and legend
inline constexpr Rgb LABEL_RGB{0, 0, 0};

}  // namespace vexmoor
