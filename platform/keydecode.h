// Turns the bytes a terminal sends into keys in the PC keyboard's form.
// Pure functions: the terminal backend feeds them what it read, tests feed
// them byte strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

// A key as one number: an ordinary key is its code (0-255), an extended key
// is ExtendedKey(scan), delivered as 0 and then the scan code.
constexpr int ExtendedKey(int scan) { return 0x100 | scan; }
constexpr bool IsExtendedKey(int key) { return key >= 0x100; }

// The mouse's first button pressed, dragged or released at a cell (column
// and line counted from 1, below 1024), as one number above every key.
constexpr int MOUSE_KEY = 1 << 24;
constexpr int MouseKey(int kind, int col, int line) { return MOUSE_KEY | kind << 20 | line << 10 | col; }
constexpr bool IsMouseKey(int key) { return key >= MOUSE_KEY; }
constexpr int MouseKindOf(int key) { return (key >> 20) & 0xF; }
constexpr int MouseLineOf(int key) { return (key >> 10) & 0x3FF; }
constexpr int MouseColOf(int key) { return key & 0x3FF; }

struct KeySequence {
    std::string bytes;
    int key;
};
using KeyTable = std::vector<KeySequence>;

// Builds the table of known sequences. `lookup` gives the terminal's own
// string for a terminfo key capability ("kf1", "kLFT5" ...) or nullptr; those
// strings come first and win over the fixed xterm, tmux, rxvt and Linux
// console forms that are always known. `lookup` may itself be nullptr.
KeyTable MakeKeyTable(const char* (*lookup)(const char* capability));

struct DecodedKey {
    size_t used = 0;  // bytes consumed; 0 means wait for more input
    int key = -1;     // -1 when the bytes were dropped (unknown sequence)
};

// Decodes the first key in `input`. While `more_may_follow`, an input that
// may still grow into a longer sequence (a lone Esc, half a sequence or half
// a UTF-8 character) is left waiting; once the escape delay has passed the
// caller decodes again without it and gets what the bytes mean alone.
// Alt+letter comes as Esc and the letter, or as the letter with the 8th bit
// set; the latter only where it cannot be text: always when `utf8` is false,
// otherwise only from bytes that are not valid UTF-8. UTF-8 text is mapped to
// code page 437; characters that have no place there are dropped. A mouse
// report in the SGR form (ESC [ < b ; x ; y, then M or m) of the first
// button gives a MouseKey (1 press, 2 drag, 3 release); of another, nothing.
DecodedKey DecodeKey(const KeyTable& table, std::string_view input, bool more_may_follow, bool utf8);

// The code page 437 byte showing `cp`, or -1 when there is none.
int UnicodeToCp437(char32_t cp);

}  // namespace vexmoor
