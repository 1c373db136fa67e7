// Printouts as bytes for the printer port: the command builders, the text
// channel, the LaserJet soft font table and the font download at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexmoor {

constexpr int FONTS = 5;
extern const char* const fontfile[FONTS];
extern const char* const fontid[FONTS];

// Font indexes by use.
enum : int { FONT_ITALIC = 0, FONT_SMALL = 1, FONT_SYMBOLS = 2, FONT_TEXT = 3, FONT_TITLE = 4 };

// A printout as it is made: the bytes for the port, in the order sent. The
// byte channel and the text channel of the printouts both add to it.
struct Printout {
    std::string bytes;
};

// Byte channel.
void PrnChar(Printout& out, int c);              // the byte c (taken modulo 256)
void PrnEsc(Printout& out, std::string_view s);  // ESC, then s
void PrnEsc3(Printout& out, std::string_view s1, std::string_view s2, std::string_view s3);
void PrnGoto(Printout& out, int x, int y);  // LaserJet cursor to x, y in dots
void PrnGotoX(Printout& out, int x);
void PrnFont(Printout& out, int i);  // soft font i as the primary font
void PrnEject(Printout& out);        // form feed

// Text channel: every LF reaches the printer as CR LF.
void PrnText(Printout& out, std::string_view text);

// A printout stops at an input file that cannot be opened: false, with the
// message the editor ends with in *error; what was made before stays in
// the printout, for the printer still receives it.

// Downloads one LaserJet soft font file unchanged under font ID `id`.
bool SendFont(Printout& out, const char* file, const char* id, std::string* error);

// The start-up download for `printer` (1 LaserJet, 2 EPSON, 0 nothing).
bool LoadFonts(Printout& out, int pagecode, int printer, std::string* error);

}  // namespace vexmoor
