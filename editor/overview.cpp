#include "overview.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "blocks.h"
#include "fileio.h"
#include "mapaccess.h"
#include "mapview.h"
#include "state.h"

namespace vexmoor {

namespace {

// Columns counted per picture cell at most: enough for the majority, and a
// map of 32767 columns is read in a bounded time.
constexpr int COLUMNS_PER_CELL = 8;
constexpr uint8_t FULL_BLOCK = 219;
// Another editor's window: a colour no terrain has.
constexpr int OTHER_FRAME_COLOR = LIGHTCYAN;
constexpr uint8_t FRAME_TL = 218, FRAME_TR = 191, FRAME_BL = 192, FRAME_BR = 217, FRAME_H = 196, FRAME_V = 179;

int Bucket(int ter) { return ter < OVERVIEW_TERRAINS - 1 ? ter : OVERVIEW_TERRAINS - 1; }
int CellX(const Overview& o, int x) { return int(int64_t(x) * o.cols / o.XX); }
int CellY(const Overview& o, int y) { return int(int64_t(y) * o.lines / o.YY); }

// The larger of the two rooms, beside the screen or below it.
void Layout(Overview& o, int term_cols, int term_lines, int XX, int YY) {
    o = Overview{};
    o.term_cols = term_cols;
    o.term_lines = term_lines;
    o.XX = XX;
    o.YY = YY;
    const int64_t beside = int64_t(std::max(term_cols - SCREEN_WIDTH, 0)) * term_lines;
    const int64_t below = int64_t(std::max(term_lines - SCREEN_HEIGHT, 0)) * term_cols;
    Panel& p = o.panel;
    if (beside > 0 && beside >= below) {
        p.col = SCREEN_WIDTH + 1;
        p.cols = term_cols - SCREEN_WIDTH;
        p.lines = term_lines;
    } else if (below > 0) {
        p.line = SCREEN_HEIGHT + 1;
        p.cols = term_cols;
        p.lines = term_lines - SCREEN_HEIGHT;
    }
    const int room_cols = std::min(p.cols - 2, OVERVIEW_MAX_COLS);
    const int room_lines = std::min(p.lines - 2, OVERVIEW_MAX_LINES);
    if (room_cols >= 1 && room_lines >= 1 && XX > 0 && YY > 0) {
        // Squares across a cell: as few as the room allows, never below one;
        // down a cell there are OVERVIEW_CELL_ASPECT times as many.
        const double across = std::max({double(XX) / room_cols, double(YY) / (OVERVIEW_CELL_ASPECT * room_lines), 1.0});
        o.cols = std::clamp(int(std::lround(XX / across)), 1, room_cols);
        o.lines = std::clamp(int(std::lround(YY / (OVERVIEW_CELL_ASPECT * across))), 1, room_lines);
    }
    if (o.cols < 1 || o.lines < 1) {
        o.cols = o.lines = 0;
        p = Panel{};
        return;
    }
    p.cells.assign(size_t(p.cols) * size_t(p.lines), Cell{});
    o.counts.assign(size_t(o.cols) * size_t(o.lines), {});
    o.stride = std::max(1, (XX + o.cols * COLUMNS_PER_CELL - 1) / (o.cols * COLUMNS_PER_CELL));
}

// Terrain counts of the counted columns, the window's squares as held (with
// their edits). A map that cannot be read leaves the picture blank: it is
// only a guide.
bool CountTerrains(Overview& o, const MapWindow& w, MapUse use = MapUse::editor_scan) {
    OpenedMap m;
    if (!OpenMapFor(use, w.dbname, m) || m.h.XX != o.XX || m.h.YY != o.YY) return false;
    std::vector<int> row_cell(size_t(o.YY));
    for (int y = 0; y < o.YY; y++) row_cell[size_t(y)] = CellY(o, y) * o.cols;
    std::vector<uint8_t> column(size_t(o.YY) * SQUARE_BYTES);
    for (int x = 0; x < o.XX; x += o.stride) {
        size_t got = ReadAt(m.fd, column.data(), column.size(), SquareOffset(x, 0, o.YY));
        const int cx = CellX(o, x);
        const bool in_window = x >= w.orgx && x < w.orgx + SCREEN_COLS_SQ;
        for (size_t y = 0; y < got / SQUARE_BYTES; y++) {
            int ter = column[y * SQUARE_BYTES];
            if (in_window && int(y) >= w.orgy && int(y) < w.orgy + SCREEN_ROWS_SQ)
                ter = w.mapwin[x - w.orgx][int(y) - w.orgy].ter;
            o.counts[size_t(row_cell[y] + cx)][size_t(Bucket(ter))]++;
        }
        if (got < column.size()) break;
    }
    return true;
}

void PutPanelCell(Overview& o, int cx, int cy, uint8_t ch, int fg) {
    Panel& p = o.panel;
    if (cx < 0 || cy < 0 || cx >= p.cols || cy >= p.lines) return;
    p.cells[size_t(cy) * size_t(p.cols) + size_t(cx)] = Cell{ch, Attr(fg, BLACK)};
}

// The frame around the cells of a window from (x0, y0), in the margin where
// it reaches.
void DrawFrame(Overview& o, int x0, int y0, int columns, int rows, int color) {
    if (columns <= 0 || rows <= 0 || x0 < 0 || y0 < 0 || x0 >= o.XX || y0 >= o.YY) return;
    const int left = CellX(o, x0), right = CellX(o, std::min(x0 + columns, o.XX) - 1) + 2;
    const int top = CellY(o, y0), bottom = CellY(o, std::min(y0 + rows, o.YY) - 1) + 2;
    for (int cx = left + 1; cx < right; cx++) {
        PutPanelCell(o, cx, top, FRAME_H, color);
        PutPanelCell(o, cx, bottom, FRAME_H, color);
    }
    for (int cy = top + 1; cy < bottom; cy++) {
        PutPanelCell(o, left, cy, FRAME_V, color);
        PutPanelCell(o, right, cy, FRAME_V, color);
    }
    PutPanelCell(o, left, top, FRAME_TL, color);
    PutPanelCell(o, right, top, FRAME_TR, color);
    PutPanelCell(o, left, bottom, FRAME_BL, color);
    PutPanelCell(o, right, bottom, FRAME_BR, color);
}

// Terrain of the most squares of each cell (the lower code on a tie), then
// the frames of the other editors' windows, this window's over them, and a
// marked block's.
void Draw(Overview& o, int orgx, int orgy, const std::vector<RunningEditor>& others, const Area& block) {
    std::fill(o.panel.cells.begin(), o.panel.cells.end(), Cell{});
    for (int cy = 0; cy < o.lines; cy++)
        for (int cx = 0; cx < o.cols; cx++) {
            const auto& n = o.counts[size_t(cy) * size_t(o.cols) + size_t(cx)];
            int best = 0;
            for (int t = 1; t < OVERVIEW_TERRAINS; t++)
                if (n[size_t(t)] > n[size_t(best)]) best = t;
            if (n[size_t(best)] > 0) PutPanelCell(o, cx + 1, cy + 1, FULL_BLOCK, TerrainColor(best));
        }
    for (const RunningEditor& e : others)
        if (e.window) DrawFrame(o, e.window->x, e.window->y, e.window->columns, e.window->rows, OTHER_FRAME_COLOR);
    DrawFrame(o, orgx, orgy, SCREEN_COLS_SQ, SCREEN_ROWS_SQ, WHITE);
    DrawFrame(o, block.x, block.y, block.width, block.height, YELLOW);
}

}  // namespace

void UpdateOverview(EditorState& st) {
    Overview& o = st.overview;
    const TermSize t = st.keys->Size();
    if (t.cols != o.term_cols || t.lines != o.term_lines || st.win.XX != o.XX || st.win.YY != o.YY) {
        Layout(o, t.cols, t.lines, st.win.XX, st.win.YY);
        if (o.cols > 0) CountTerrains(o, st.win);
    }
    if (o.cols == 0) {
        st.keys->ShowPanel(nullptr);
        return;
    }
    Draw(o, st.win.orgx, st.win.orgy, st.others.running, MarkedBlock(st));
    st.keys->ShowPanel(&o.panel);
}

void RecountOverview(EditorState& st) {
    Overview& o = st.overview;
    if (o.cols == 0) return;
    std::vector<std::array<uint32_t, OVERVIEW_TERRAINS>> before = o.counts;
    std::fill(o.counts.begin(), o.counts.end(), std::array<uint32_t, OVERVIEW_TERRAINS>{});
    if (!CountTerrains(o, st.win, MapUse::editor_look)) o.counts = std::move(before);  // a writer busy: as it was
    UpdateOverview(st);
}

bool OverviewSquare(const Overview& o, int col, int line, int* x, int* y) {
    const int cx = col - o.panel.col - 1, cy = line - o.panel.line - 1;
    if (o.cols == 0 || cx < 0 || cy < 0 || cx >= o.cols || cy >= o.lines) return false;
    *x = int((int64_t(cx) * 2 + 1) * o.XX / (2 * o.cols));
    *y = int((int64_t(cy) * 2 + 1) * o.YY / (2 * o.lines));
    return true;
}

void OverviewChange(Overview& o, int x, int y, int old_ter, int new_ter) {
    if (o.cols == 0 || x % o.stride != 0 || x < 0 || y < 0 || x >= o.XX || y >= o.YY) return;
    auto& n = o.counts[size_t(CellY(o, y)) * size_t(o.cols) + size_t(CellX(o, x))];
    if (n[size_t(Bucket(old_ter))] > 0) n[size_t(Bucket(old_ter))]--;
    n[size_t(Bucket(new_ter))]++;
}

}  // namespace vexmoor
