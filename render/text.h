// Text in the pictures, drawn from the DejaVu faces through FreeType: the
// coordinate labels and the legend in the sans face, items as on the
// LaserJet printout (creature numbers upright in the fixed-pitch face,
// plant names and numbered structures in italics).
#pragma once

#include <string>
#include <string_view>

#include "image.h"

namespace vexmoor {

enum class Face { sans, mono, italic };

// Opens the faces once; false with a line naming the font file that cannot
// be read. Every other function here needs it done.
bool LoadFaces(std::string* error);

// Width in pixels of the text at `px` pixels a line.
int TextWidth(std::u32string_view text, Face face, int px);

// Draws the text with its baseline at y, from x, blended over what is there
// and cut to the clip.
void DrawText(Image& img, Clip clip, int x, int baseline, std::u32string_view text, Face face, int px, Rgb colour);

// Plain ASCII as text to draw.
std::u32string Ascii(std::string_view s);
// Code page 437 text (names from the data files) as text to draw.
std::u32string FromCp437(std::string_view s);

}  // namespace vexmoor
