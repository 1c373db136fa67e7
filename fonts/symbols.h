// The map symbols: terrain, structures, the scouted mark and the grid, as
// the LaserJet symbol font "vx.fnt" and the EPSON character set "vxeps.fnt".
#pragma once

#include <string>

#include "softfont.h"

namespace vexmoor {

inline constexpr int kTerrainTypes = 15;
inline constexpr int kStructureTypes = 30;

// LaserJet codes: 33 + t terrain, 50 + s structure; the second glyph of a
// cell's first line is 90 (unscouted) or 91 (scouted), of its second line 92.
// Every glyph advances 48 dots, so each pair moves one 96-dot map cell.
inline constexpr int kLaserTerrain = 33;
inline constexpr int kLaserStructure = 50;
inline constexpr int kLaserUnscouted = 90;
inline constexpr int kLaserScouted = 91;
inline constexpr int kLaserGrid = 92;
inline constexpr int kLaserAdvance = 48;  // dots

// EPSON codes: 4t + 33 .. 4t + 36 terrain t and 4s + 165 .. 4s + 168
// structure s (upper left, upper right, lower left, lower right); 34 the
// top grid line; 162 the grid line with the scouted mark; 163 the right edge
// of the map. Structures from 22 on have no codes of their own (theirs would
// pass 255); 93 .. 96 hold a neutral structure glyph for them.
inline constexpr int kEpsonTerrain = 33;
inline constexpr int kEpsonStructure = 165;
inline constexpr int kEpsonStructureTypes = 22;
inline constexpr int kEpsonOtherStructure = 93;
inline constexpr int kEpsonFiller = 34;
inline constexpr int kEpsonScouted = 162;
inline constexpr int kEpsonRightEdge = 163;

// The symbols as drawings in a unit box, for any surface: the printer fonts
// and drawgrid's pictures draw them alike, so paper, screen and picture
// agree. Codes outside the tables draw nothing.
void DrawTerrainSymbol(const Sketch& s, int terrain);
void DrawStructureSymbol(const Sketch& s, int structure);
void DrawScoutedMark(const Sketch& s);

SoftFont MapSymbolFont();

// The download: ESC & definitions of the 9-pin draft characters.
std::string EpsonCharacterSet();

}  // namespace vexmoor
