/*
 * Draws into the cell buffer by changing the Screen it is given. The cursor and colours kept there
 * carry over from one call to the next. Rectangles are clipped before their cells are touched,
 * while single characters are checked one by one. Coordinates count from 1 and the array from 0,
 * hence the - 1 in each index.
 */
#include "screen.h"

#include <algorithm>

namespace vexmoor {

namespace {
bool OnScreen(int col, int line) { return col >= 1 && col <= SCREEN_WIDTH && line >= 1 && line <= SCREEN_HEIGHT; }

// A rectangle cut to the screen, so that work and memory stay bounded by the
// screen however large a box a menu file asks for; empty when it misses it.
void Clip(int& left, int& top, int& right, int& bottom) {
    // A rectangle off the screen ends up reversed: columns 90 to 95 become 90 to 80, and the
    // callers' loops do not run.
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, SCREEN_WIDTH);
    bottom = std::min(bottom, SCREEN_HEIGHT);
}
}  // namespace

void GotoXY(Screen& s, int col, int line) {
    s.col = col;
    s.line = line;
}

void ClearRect(Screen& s, int left, int top, int right, int bottom) {
    const Cell blank{' ', Attr(s.fg, s.bg)};
    Clip(left, top, right, bottom);
    for (int line = top; line <= bottom; line++)
        for (int col = left; col <= right; col++) s.cells[line - 1][col - 1] = blank;
}

void ClrScr(Screen& s) {
    ClearRect(s, 1, 1, SCREEN_WIDTH, SCREEN_HEIGHT);
    GotoXY(s, 1, 1);
}

void PutCh(Screen& s, uint8_t c) {
    switch (c) {
    case '\r': s.col = 1; return;
    case '\n': s.line++; return;
    case 8:
        if (s.col > 1) s.col--;
        return;
    case 7: return;
    }
    // Past the edge the character is dropped but the cursor still moves, without wrapping: after
    // column 80 it stands at 81.
    if (OnScreen(s.col, s.line)) s.cells[s.line - 1][s.col - 1] = Cell{c, Attr(s.fg, s.bg)};
    s.col++;
}

void PutStr(Screen& s, std::string_view text) {
    for (char c : text) PutCh(s, uint8_t(c));
}

std::vector<Cell> SaveRect(const Screen& s, int left, int top, int right, int bottom) {
    std::vector<Cell> saved;
    Clip(left, top, right, bottom);
    for (int line = top; line <= bottom; line++)
        for (int col = left; col <= right; col++) saved.push_back(s.cells[line - 1][col - 1]);
    return saved;
}

void RestoreRect(Screen& s, int left, int top, int right, int bottom, const std::vector<Cell>& saved) {
    size_t k = 0;
    // Clipped as in SaveRect, so the same rectangle finds its cells in the same order; a shorter
    // `saved` leaves the remaining cells unchanged.
    Clip(left, top, right, bottom);
    for (int line = top; line <= bottom; line++)
        for (int col = left; col <= right && k < saved.size(); col++, k++) s.cells[line - 1][col - 1] = saved[k];
}

std::string_view LineText(const Screen& s, int line, std::vector<char>& buf) {
    buf.assign(SCREEN_WIDTH, ' ');
    if (line >= 1 && line <= SCREEN_HEIGHT)
        for (int c = 0; c < SCREEN_WIDTH; c++) buf[c] = char(s.cells[line - 1][c].ch);
    // The view points into buf and holds only while buf is unchanged; a line off the screen gives
    // 80 blanks.
    return std::string_view(buf.data(), buf.size());
}

}  // namespace vexmoor
