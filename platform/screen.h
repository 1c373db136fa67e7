// The 80 x 25 colour text screen of the PC, kept as a cell buffer. Everything
// the editor and the menus draw goes here; a terminal backend shows it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vexmoor {

constexpr int SCREEN_WIDTH = 80;
constexpr int SCREEN_HEIGHT = 25;

// Standard text-mode colour numbers.
enum : uint8_t {
    // clang-format off
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
    // clang-format on
};

struct Cell {
    uint8_t ch = ' ';     // code page 437 byte
    uint8_t attr = 0x07;  // foreground in bits 0-3, background in bits 4-6
};

inline uint8_t Attr(int fg, int bg) { return uint8_t((fg & 15) | ((bg & 7) << 4)); }
inline int CellFg(Cell c) { return c.attr & 15; }
inline int CellBg(Cell c) { return (c.attr >> 4) & 7; }

struct Screen {
    Cell cells[SCREEN_HEIGHT][SCREEN_WIDTH];
    int col = 1, line = 1;  // cursor, both counted from 1
    uint8_t fg = LIGHTGRAY, bg = BLACK;
};

// Cells a terminal larger than 80 x 25 shows beside or below the screen: a
// rectangle from terminal column `col`, line `line` (1-based), row by row.
struct Panel {
    int col = 1, line = 1;
    int cols = 0, lines = 0;
    std::vector<Cell> cells;
};

// Positions past the screen are kept as given: text written there is dropped.
void GotoXY(Screen& s, int col, int line);
inline int WhereX(const Screen& s) { return s.col; }
inline int WhereY(const Screen& s) { return s.line; }
inline void TextColor(Screen& s, int fg) { s.fg = uint8_t(fg & 15); }
inline void TextBackground(Screen& s, int bg) { s.bg = uint8_t(bg & 7); }

// Blanks in the current colours; ClrScr also homes the cursor.
void ClrScr(Screen& s);
void ClearRect(Screen& s, int left, int top, int right, int bottom);

// Writes at the cursor in the current colours and moves it right. \r goes to
// column 1, \n one line down, 8 one column left, 7 (bell) draws nothing.
void PutCh(Screen& s, uint8_t c);
void PutStr(Screen& s, std::string_view text);

// Cells of a rectangle (inclusive, 1-based), row by row; only the part on
// the screen is kept and put back.
std::vector<Cell> SaveRect(const Screen& s, int left, int top, int right, int bottom);
void RestoreRect(Screen& s, int left, int top, int right, int bottom, const std::vector<Cell>& saved);

// The characters of one line (1-based), as CP437 bytes, for tests and dumps.
std::string_view LineText(const Screen& s, int line, std::vector<char>& buf);

}  // namespace vexmoor
