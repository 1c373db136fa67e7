// Colours of the pictures: by default the text-mode colours the editor's
// screen shows, as the red, green and blue a VGA screen gave them; or the
// map colours, where each terrain has a colour of its own.
#pragma once

#include <cstdint>

namespace vexmoor {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Text-mode colour 0 to 15.
Rgb TextModeRgb(int colour);

// The screen colours share one green among five terrains; the map colours
// give each code of the colour table its own, chosen to stay apart for the
// common kinds of colour blindness (protanopia, deuteranopia, tritanopia).
enum class Colors { screen, map };

// A square's ground: its terrain's colour, lighter when scouted. Codes past
// the colour table are a neutral grey that no listed terrain has, or, in the
// map colours, one of a scale of greys by code.
Rgb TerrainRgb(int ter, bool scouted, Colors colors);

// Symbols, items and the structure mark are drawn in whichever of black and
// white stands out on the ground.
Rgb InkOn(Rgb ground);

inline constexpr Rgb MARK_RGB{0, 255, 255};     // the rings of a search: no terrain is this cyan
inline constexpr Rgb GRID_RGB{64, 64, 64};      // grid lines
inline constexpr Rgb PAPER_RGB{255, 255, 255};  // label margins and legend
inline constexpr Rgb LABEL_RGB{0, 0, 0};

}  // namespace vexmoor
