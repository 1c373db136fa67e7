// Text that leaves a program outside the map screen: code page 437 in the
// locale's encoding, on standard output or on the console.
#pragma once

#include <string>
#include <string_view>

namespace vexmoor {

// Code page 437 byte as a Unicode code point (box drawing, accented letters).
char32_t Cp437ToUnicode(unsigned char c);

// Appends a code point below U+10000 (all that code page 437 needs) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Code page 437 text as UTF-8, every byte as the character the screen shows
// for it (0x01 a smiling face, 0x0A a circle).
std::string Cp437ToUtf8(std::string_view text);

// Whether the user's locale (LC_CTYPE, set from the environment on first
// use) is UTF-8.
bool LocaleIsUtf8();

// CP437 text from a file as it may stand in a console message: one line that
// sends no terminal command. C0 codes (the line breaks among them) and DEL
// show as '?'; the bytes from 0x80 up are CP437's letters and stay.
std::string Cp437Line(std::string_view text);

// CP437 text in the locale's encoding: UTF-8 when the locale is UTF-8,
// the bytes unchanged otherwise.
std::string Cp437ToLocale(std::string_view text);

// Messages that the DOS programs wrote straight to the console screen: they
// go to the terminal even when standard output is redirected (to standard
// error when there is no terminal). Tests may catch them with a sink.
void ConsoleWrite(std::string_view text);
void SetConsoleSink(void (*sink)(std::string_view));

// Messages for standard output, converted like the console's.
void StdoutWrite(std::string_view text);

}  // namespace vexmoor
