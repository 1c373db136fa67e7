#include "mapview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"

namespace vexmoor {

namespace {

constexpr uint8_t BOX_CORNER = 218, BOX_HLINE = 196, BOX_VLINE = 179;
constexpr int STATUS_LINE = 25;
constexpr int NAME_COL = 14, CURSOR_COL = 22;

// A fixed field: `text` up to its NUL (at most `width` characters), then
// blanks, so a shorter name never leaves a piece of the old one behind.
template <size_t N>
std::string_view Field(const char* text, char (&buf)[N]) {
    constexpr size_t width = N - 1;
    size_t n = strnlen(text, width);
    std::memcpy(buf, text, n);
    std::memset(buf + n, ' ', width - n);
    buf[width] = '\0';
    return std::string_view(buf, width);
}

int CellCol(int i) { return 6 * i + 1; }
int CellLine(int j) { return 4 * j + 1; }

void ShowOrigin(EditorState& st) {
    char text[40];
    std::snprintf(text, sizeof text, "(%d %d)    ", ShownX(st.xy, st.win.orgx), ShownY(st.xy, st.win.orgy));
    GotoXY(st.screen, 1, STATUS_LINE);
    TextColor(st.screen, LIGHTGRAY);
    TextBackground(st.screen, BLACK);
    PutStr(st.screen, text);
}

// Under a message only the terminal's cursor goes where the coordinates
// would leave it, so it stands in one place whatever line 25 shows.
void ShowCursorPos(EditorState& st, int i, int j, bool draw) {
    char text[40];
    int n =
        std::snprintf(text, sizeof text, "(%d,%d)    ", ShownX(st.xy, st.win.orgx + i), ShownY(st.xy, st.win.orgy + j));
    if (!draw) {
        GotoXY(st.screen, CURSOR_COL + n, STATUS_LINE);
        return;
    }
    GotoXY(st.screen, CURSOR_COL, STATUS_LINE);
    TextColor(st.screen, GREEN);
    TextBackground(st.screen, BLACK);
    PutStr(st.screen, text);
}

// The whole screen from the window as it is held.
void Redraw(EditorState& st) {
    TextColor(st.screen, LIGHTGRAY);
    TextBackground(st.screen, BLACK);
    ClrScr(st.screen);
    st.alert = false;
    ShowOrigin(st);
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int j = 0; j < SCREEN_ROWS_SQ; j++)
            if (st.win.orgx + i < st.win.XX && st.win.orgy + j < st.win.YY) ShowSquare(st, i, j);
    ShowSysName(st);
}

void StatusMessage(EditorState& st, std::string_view text, int background) {
    TextColor(st.screen, WHITE);
    TextBackground(st.screen, background);
    ClearRect(st.screen, 1, STATUS_LINE, SCREEN_WIDTH, STATUS_LINE);
    GotoXY(st.screen, 1, STATUS_LINE);
    PutStr(st.screen, text.substr(0, SCREEN_WIDTH));
    TextBackground(st.screen, BLACK);
    st.alert = true;
    st.status_messages++;
}

// A line that names one square of several, and how many more there are
// where the line has room for it.
std::string WithMore(const std::string& line, int more) {
    if (more <= 0) return line;
    const std::string more_text = line + " (and " + std::to_string(more) + " more)";
    return more_text.size() <= size_t(SCREEN_WIDTH) ? more_text : line;
}

constexpr char BUSY_NOTE[] = "Another program is changing the map: these squares may change";

}  // namespace

std::string ReplacedNote(const CoordSystems& xy, const std::vector<SquarePos>& replaced) {
    std::string text;
    for (size_t named = std::min<size_t>(replaced.size(), 3); named > 0; named--) {
        text = "Saved; your values replaced another program's on ";
        for (size_t k = 0; k < named; k++) text += (k ? ", " : "") + ShownSquare(xy, replaced[k].x, replaced[k].y);
        if (named < replaced.size()) text += " and " + std::to_string(replaced.size() - named) + " more";
        if (text.size() <= size_t(SCREEN_WIDTH)) break;
    }
    return text;
}

int TerrainColor(int ter) { return ter >= 0 && ter < TERCOLOR_NO ? int(tercolor[ter]) : int(LIGHTGRAY); }

std::string_view TerrainText(const NameTables& names, int ter, char (&buf)[3]) {
    if (ter < 0 || ter >= TERRAIN_MAX) return Field("??", buf);
    return Field(ter < names.TERRAIN ? names.terrain[ter] : "", buf);
}

std::string_view StructureText(const NameTables& names, int bui, char (&buf)[3]) {
    int code = bui & STRUCT_MASK;
    if (code >= STRUCTURE_MAX) return Field("??", buf);
    return Field(code < names.STRUCTURE ? names.building[code] : "", buf);
}

int ItemColor(int code) {
    switch (SplitItem(code).mark) {
    case BANG_MARK: return LIGHTRED;
    case STAR_MARK: return LIGHTGREEN;
    default: return LIGHTGRAY;
    }
}

std::string_view ItemText(const NameTables& names, int code, char (&buf)[4]) {
    int rest = SplitItem(code).rest;
    if (rest == 0) return Field("", buf);
    if (rest >= PLANT_BASE) {
        int k = rest - PLANT_BASE;
        if (k >= STUFF_SLOTS) return Field("???", buf);
        return Field(k < names.STUFF_NO ? names.stuff[k] : "", buf);
    }
    char number[16];
    int n = std::snprintf(number, sizeof number, "%d", rest);
    if (n > 3) return Field("???", buf);  // below -99: does not fit the field
    return Field(number, buf);
}

bool WriteBack(EditorState& st, std::string_view note) {
    std::vector<SquarePos> replaced;
    std::string error;
    if (Save(st, &replaced, &error)) return true;
    ShowAlert(st, std::string(note) + error);  // what it means first: a long name may be cut
    return false;
}

bool ShowMap(EditorState& st, int x0, int y0) {
    WindowMove move;
    std::string error;
    if (!MoveWindow(st, x0, y0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ, &move, &error)) {
        if (x0 == st.win.orgx && y0 == st.win.orgy) Redraw(st);  // nothing moves: edits stay
        ShowAlert(st, KEPT_NOTE + error);
        return false;
    }
    Redraw(st);
    // What was replaced cannot be read again, so it goes before the warning
    // about this read, which the next look mends.
    if (!move.replaced.empty()) ShowAlert(st, ReplacedNote(st.xy, move.replaced));
    else if (!move.locked) ShowAlert(st, BUSY_NOTE);
    return true;
}

void ShowSquare(EditorState& st, int i, int j) { ShowSquareOf(st, i, j, st.win.mapwin[i][j]); }

void ReverseCell(EditorState& st, int i, int j) {
    for (int line = CellLine(j) + 1; line < CellLine(j) + 4; line++)
        for (int col = CellCol(i) + 1; col < CellCol(i) + 6; col++) {
            Cell& c = st.screen.cells[line - 1][col - 1];
            // What was drawn on its own colour (terrain 0, a blank) shows on grey.
            const int back = (CellFg(c) & 7) != CellBg(c) ? CellFg(c) & 7 : LIGHTGRAY;
            c.attr = Attr(CellBg(c), back);
        }
}

void ShowSquareOf(EditorState& st, int i, int j, const square& s) {
    Screen& scr = st.screen;
    char name[3];
    TextBackground(scr, BLACK);

    GotoXY(scr, CellCol(i), CellLine(j));
    TextColor(scr, LIGHTGRAY);
    PutCh(scr, BOX_CORNER);
    for (int k = 0; k < 5; k++) PutCh(scr, BOX_HLINE);

    GotoXY(scr, CellCol(i), CellLine(j) + 1);
    TextColor(scr, LIGHTGRAY);
    PutCh(scr, BOX_VLINE);
    TextColor(scr, TerrainColor(s.ter));
    PutStr(scr, TerrainText(st.names, s.ter, name));
    ShowItem(st, s.item[0]);

    GotoXY(scr, CellCol(i), CellLine(j) + 2);
    TextColor(scr, LIGHTGRAY);
    PutCh(scr, BOX_VLINE);
    TextColor(scr, WHITE);
    PutStr(scr, StructureText(st.names, s.bui, name));
    ShowItem(st, s.item[1]);

    GotoXY(scr, CellCol(i), CellLine(j) + 3);
    TextColor(scr, LIGHTGRAY);
    PutCh(scr, BOX_VLINE);
    PutStr(scr, (s.bui & SCOUTED) ? "* " : "  ");
    ShowItem(st, s.item[2]);
}

void ShowItem(EditorState& st, int code) {
    char text[4];
    TextColor(st.screen, ItemColor(code));
    PutStr(st.screen, ItemText(st.names, code, text));
}

void ShowSysName(EditorState& st) {
    char name[8];
    GotoXY(st.screen, NAME_COL, STATUS_LINE);
    TextColor(st.screen, GREEN);
    TextBackground(st.screen, BLACK);
    PutStr(st.screen, Field(st.xy.xysys[st.xy.xyactive].xyname, name));
}

void MarkCursor(EditorState& st, int i, int j, bool on) {
    const square& s = st.win.mapwin[i][j];
    char name[3];
    GotoXY(st.screen, CellCol(i) + 1, CellLine(j) + 1);
    TextBackground(st.screen, on ? CYAN : BLACK);
    TextColor(st.screen, TerrainColor(s.ter));
    PutStr(st.screen, TerrainText(st.names, s.ter, name));
    TextBackground(st.screen, BLACK);
    // A message on the status line stays until the next key.
    ShowCursorPos(st, i, j, !st.alert);
}

void ShowAlert(EditorState& st, std::string_view text) { StatusMessage(st, text, RED); }

void ShowNote(EditorState& st, std::string_view text) { StatusMessage(st, text, BLUE); }

void ClearAlert(EditorState& st) {
    if (!st.alert) return;
    st.alert = false;
    TextColor(st.screen, LIGHTGRAY);
    TextBackground(st.screen, BLACK);
    ClearRect(st.screen, 1, STATUS_LINE, SCREEN_WIDTH, STATUS_LINE);
    ShowOrigin(st);
    ShowSysName(st);
    ShowCursorPos(st, st.curx, st.cury, true);
}

void FollowOtherPrograms(EditorState& st) {
    const WindowChanges c = LookAtMap(st.win);
    if (c.file_changed || c.count > 0) RecountOverview(st);  // squares elsewhere may have changed
    if (c.count == 0 && c.kept == 0) return;
    const MapWindow& w = st.win;
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int j = 0; j < SCREEN_ROWS_SQ; j++)
            if (c.cells[i][j]) ShowSquare(st, i, j);
    // A saved square that changed under the user's eyes first: an edit kept
    // is named again by the write-back.
    if (c.lost > 0)
        ShowAlert(st, WithMore(SavedReplacedLine(st.xy, st.names, w.orgx + c.lost_i, w.orgy + c.lost_j, c.lost_value,
                                                 w.mapwin[c.lost_i][c.lost_j]),
                               c.lost - 1 + c.kept));
    else if (c.kept > 0)
        ShowAlert(st, WithMore(AlsoChangedLine(st.xy, st.names, w.orgx + c.kept_i, w.orgy + c.kept_j,
                                               w.diskwin[c.kept_i][c.kept_j], w.mapwin[c.kept_i][c.kept_j]),
                               c.kept - 1));
    MarkCursor(st, st.curx, st.cury, true);
}

bool ShowSquareAt(EditorState& st, int x, int y) {
    const MapWindow& w = st.win;
    const bool inside = x >= w.orgx && x < w.orgx + SCREEN_COLS_SQ && y >= w.orgy && y < w.orgy + SCREEN_ROWS_SQ;
    // The middle cell: six columns on either side, two rows above, three below.
    auto centred = [](int at, int middle, int span, int size) {
        return std::max(0, std::min(at - middle, size - span));
    };
    if (!inside && !ShowMap(st, centred(x, SCREEN_COLS_SQ / 2, SCREEN_COLS_SQ, w.XX),
                            centred(y, (SCREEN_ROWS_SQ - 1) / 2, SCREEN_ROWS_SQ, w.YY)))
        return false;
    st.curx = x - w.orgx;
    st.cury = y - w.orgy;
    return true;
}

}  // namespace vexmoor
