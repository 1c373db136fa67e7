// Command builders on the printer port, the LaserJet soft font table and the
// font download at start-up.
#pragma once

#include <cstdint>
#include <string_view>

namespace vexmoor {

constexpr int FONTS = 5;
extern const char* const fontfile[FONTS];
extern const char* const fontid[FONTS];

// Font indexes by use.
enum : int { FONT_ITALIC = 0, FONT_SMALL = 1, FONT_SYMBOLS = 2, FONT_TEXT = 3, FONT_TITLE = 4 };

// Byte channel.
void PrnChar(int c);                      // the byte c (taken modulo 256)
void PrnEsc(std::string_view s);          // ESC, then s
void PrnEsc3(std::string_view s1, std::string_view s2, std::string_view s3);
void PrnGoto(int x, int y);               // LaserJet cursor to x, y in dots
void PrnGotoX(int x);
void PrnFont(int i);                      // soft font i as the primary font
void PrnEject();                          // form feed

// Text channel (LF reaches the printer as CR LF).
void PrnText(std::string_view text);

// Downloads one LaserJet soft font file unchanged under font ID `id`.
void SendFont(const char* file, const char* id);

// The start-up download for `printer` (1 LaserJet, 2 EPSON, 0 nothing) on
// the open port.
void LoadFonts(int pagecode, int printer);

// A missing input file of a download or printout: the port is closed with
// what was sent and the editor ends with `message` and status 1 (ProgramEnd).
[[noreturn]] void MissingFile(std::string_view message);

}  // namespace vexmoor
