#include "screen.h"

namespace {
bool OnScreen(int col, int line) {
    return col >= 1 && col <= SCREEN_WIDTH && line >= 1 && line <= SCREEN_HEIGHT;
}
}  // namespace

void GotoXY(Screen& s, int col, int line) {
    s.col = col;
    s.line = line;
}

void ClearRect(Screen& s, int left, int top, int right, int bottom) {
    const Cell blank{' ', Attr(s.fg, s.bg)};
    for (int line = top; line <= bottom; line++)
        for (int col = left; col <= right; col++)
            if (OnScreen(col, line)) s.cells[line - 1][col - 1] = blank;
}

void ClrScr(Screen& s) {
    ClearRect(s, 1, 1, SCREEN_WIDTH, SCREEN_HEIGHT);
    GotoXY(s, 1, 1);
}

void PutCh(Screen& s, uint8_t c) {
    switch (c) {
    case '\r': s.col = 1; return;
    case '\n': s.line++; return;
    case 8: if (s.col > 1) s.col--; return;
    case 7: return;
    }
    if (OnScreen(s.col, s.line)) s.cells[s.line - 1][s.col - 1] = Cell{c, Attr(s.fg, s.bg)};
    s.col++;
}

void PutStr(Screen& s, std::string_view text) {
    for (char c : text) PutCh(s, uint8_t(c));
}

std::vector<Cell> SaveRect(const Screen& s, int left, int top, int right, int bottom) {
    std::vector<Cell> saved;
    for (int line = top; line <= bottom; line++)
        for (int col = left; col <= right; col++)
            saved.push_back(OnScreen(col, line) ? s.cells[line - 1][col - 1] : Cell{});
    return saved;
}

void RestoreRect(Screen& s, int left, int top, int right, int bottom, const std::vector<Cell>& saved) {
    size_t k = 0;
    for (int line = top; line <= bottom; line++)
        for (int col = left; col <= right; col++, k++)
            if (k < saved.size() && OnScreen(col, line)) s.cells[line - 1][col - 1] = saved[k];
}

std::string_view LineText(const Screen& s, int line, std::vector<char>& buf) {
    buf.assign(SCREEN_WIDTH, ' ');
    if (line >= 1 && line <= SCREEN_HEIGHT)
        for (int c = 0; c < SCREEN_WIDTH; c++) buf[c] = char(s.cells[line - 1][c].ch);
    return std::string_view(buf.data(), buf.size());
}
