// The island beside or below the map screen on a terminal larger than 80 x 25.
#include "overview.h"

#include "editmap.h"
#include "map_fixture.h"
#include "mapview.h"

namespace vexmoor {

namespace {

class OverviewTest : public MapFixture {
protected:
    // A 36 x 28 map: terrain 1 in columns 0 to 17, terrain 9 from 18 on.
    void SetUp() override {
        MapFixture::SetUp();
        MakeMap(36, 28);
        std::string data = ReadFile(st.win.dbname);
        for (int x = 0; x < 36; x++)
            for (int y = 0; y < 28; y++) data[size_t(SquareOffset(x, y, 28))] = char(x < 18 ? 1 : 9);
        WriteFile(st.win.dbname, data);
        ASSERT_TRUE(ShowMap(st, 0, 0));
    }
    Cell PanelAt(int cx, int cy) const {
        const Panel& p = *keys.panel;
        return p.cells[size_t(cy) * size_t(p.cols) + size_t(cx)];
    }
    void ExpectFrame(int left, int top, int right, int bottom) {
        EXPECT_EQ(PanelAt(left, top).ch, 218);
        EXPECT_EQ(PanelAt(right, top).ch, 191);
        EXPECT_EQ(PanelAt(left, bottom).ch, 192);
        EXPECT_EQ(PanelAt(right, bottom).ch, 217);
        EXPECT_EQ(PanelAt(left + 1, top).ch, 196);
        EXPECT_EQ(PanelAt(left, top + 1).ch, 179);
        EXPECT_EQ(CellFg(PanelAt(left, top)), WHITE);
    }
    void Run(std::initializer_list<int> scans) {
        for (int s : scans) keys.Extended(s);
        keys.Extended(SCAN_F1);
        EXPECT_TRUE(EditMap(st));
    }
};

TEST_F(OverviewTest, RoomBesideOrBelowTheScreen) {
    struct Case {
        int cols, lines;
        bool shown;
        int col, line, pcols, plines;
    };
    const Case cases[] = {
        {80, 25, false, 0, 0, 0, 0},    {100, 30, true, 81, 1, 20, 30},
        {80, 40, true, 1, 26, 80, 15},  {82, 25, false, 0, 0, 0, 0},  // two columns leave no room inside the margin
        {120, 26, true, 81, 1, 40, 26},
    };
    for (const Case& c : cases) {
        keys.size = {c.cols, c.lines};
        UpdateOverview(st);
        ASSERT_EQ(keys.panel != nullptr, c.shown) << c.cols << "x" << c.lines;
        if (!c.shown) continue;
        EXPECT_EQ(keys.panel->col, c.col);
        EXPECT_EQ(keys.panel->line, c.line);
        EXPECT_EQ(keys.panel->cols, c.pcols);
        EXPECT_EQ(keys.panel->lines, c.plines);
        EXPECT_EQ(keys.panel->cells.size(), size_t(c.pcols * c.plines));
    }
}

TEST_F(OverviewTest, CellsTakeTheCommonTerrainAndTheWindowIsFramed) {
    keys.size = {100, 30};
    Run({});
    // 18 x 7 picture cells inside the margin: two map columns and four rows a cell.
    for (int cy = 0; cy < 7; cy++)
        for (int cx : {0, 8, 9, 17}) {
            const Cell c = PanelAt(cx + 1, cy + 1);
            if (cy <= 2 && cx <= 7) continue;  // under or beside the frame
            EXPECT_EQ(c.ch, 219) << cx << "," << cy;
            EXPECT_EQ(CellFg(c), cx < 9 ? YELLOW : BLUE) << cx << "," << cy;
        }
    EXPECT_EQ(PanelAt(19, 0).ch, ' ');         // the margin
    EXPECT_EQ(PanelAt(1, 9).ch, ' ');          // below the island
    ExpectFrame(0, 0, 8, 3);                   // window columns 0 to 12 in cells 0 to 6, rows 0 to 5 in cells 0 and 1
    EXPECT_EQ(CellFg(PanelAt(1, 1)), YELLOW);  // the window's own cells keep their terrain

    Run({SCAN_CTRL_RIGHT, SCAN_CTRL_DOWN});  // origin (12, 5)
    ExpectFrame(6, 1, 14, 4);
    EXPECT_EQ(PanelAt(0, 0).ch, ' ');  // the old place is plain again
    EXPECT_EQ(CellFg(PanelAt(1, 1)), YELLOW);
}

// A cell covers twice as many squares down as across, so the picture has
// the island's shape: a 72 x 50 map is 38 x 13 cells beside a 120 x 36
// screen, a 50 x 200 one 12 x 23 below a 132 x 50 one; a small map takes
// at least a square across a cell.
TEST_F(OverviewTest, ThePictureHasTheIslandsShape) {
    struct Case {
        int XX, YY, cols, lines, pcols, plines;
    };
    const Case cases[] = {{72, 50, 120, 36, 38, 13}, {50, 200, 132, 50, 12, 23}, {10, 30, 100, 30, 10, 15}};
    for (const Case& c : cases) {
        MakeMap(c.XX, c.YY);
        st.win.XX = c.XX;
        st.win.YY = c.YY;
        std::string data = ReadFile(st.win.dbname);
        for (int x = 0; x < c.XX; x++)
            for (int y = 0; y < c.YY; y++) data[size_t(SquareOffset(x, y, c.YY))] = 1;
        WriteFile(st.win.dbname, data);
        ASSERT_TRUE(ShowMap(st, 0, 0));
        keys.size = {c.cols, c.lines};
        UpdateOverview(st);
        ASSERT_NE(keys.panel, nullptr);
        EXPECT_EQ(st.overview.cols, c.pcols) << c.XX << " x " << c.YY;
        EXPECT_EQ(st.overview.lines, c.plines) << c.XX << " x " << c.YY;
        // Inked up to the last cell and not past it (cells from 1, inside the margin).
        EXPECT_EQ(PanelAt(c.pcols, c.plines).ch, 219) << c.XX << " x " << c.YY;
        EXPECT_EQ(PanelAt(c.pcols, c.plines + 1).ch, ' ') << c.XX << " x " << c.YY;
        EXPECT_EQ(PanelAt(c.pcols + 1, c.plines).ch, ' ') << c.XX << " x " << c.YY;
        const double shape = double(c.pcols) / (OVERVIEW_CELL_ASPECT * c.plines), island = double(c.XX) / c.YY;
        EXPECT_NEAR(shape / island, 1.0, 0.1) << c.XX << " x " << c.YY;
    }
}

TEST_F(OverviewTest, EditsShowAtOnce) {
    keys.size = {100, 30};
    st.curx = 2;
    st.cury = 0;  // squares (2 0) to (3 3): picture cell (1 0)
    Run({SCAN_ALT_C, SCAN_DOWN, SCAN_ALT_C, SCAN_DOWN, SCAN_ALT_C, SCAN_DOWN, SCAN_ALT_C, SCAN_RIGHT, SCAN_ALT_C,
         SCAN_UP, SCAN_ALT_C, SCAN_UP, SCAN_ALT_C, SCAN_UP, SCAN_ALT_C});
    EXPECT_EQ(CellFg(PanelAt(2, 1)), BLACK);  // terrain 0 now
    Run({SCAN_ALT_U, SCAN_ALT_U, SCAN_ALT_U, SCAN_ALT_U});
    EXPECT_EQ(CellFg(PanelAt(2, 1)), BLACK);  // four of eight back: a tie goes to the lower code
    Run({SCAN_ALT_U});
    EXPECT_EQ(CellFg(PanelAt(2, 1)), YELLOW);
}

// A marked block is framed in yellow over the window's white frame, and goes
// with it; a click on the picture brings the window to the square there.
TEST_F(OverviewTest, AMarkedBlockIsFramedAndAClickMovesTheWindow) {
    keys.size = {100, 30};
    keys.Extended(SCAN_ALT_B);
    Run({SCAN_CTRL_RIGHT, SCAN_CTRL_DOWN, SCAN_END, SCAN_PGDN});  // the block (0 0) to (24 10)
    EXPECT_EQ(PanelAt(14, 0).ch, 191);
    EXPECT_EQ(CellFg(PanelAt(14, 0)), YELLOW);
    EXPECT_EQ(PanelAt(0, 4).ch, 192);
    EXPECT_EQ(CellFg(PanelAt(0, 4)), YELLOW);
    keys.keys.push_back(KEY_ESC_CODE);
    Run({});
    EXPECT_EQ(PanelAt(14, 0).ch, ' ');

    keys.Mouse(MouseKind::press, 81 + 1 + 15, 1 + 1 + 5);  // picture cell (15 5): squares 30-31, 20-23
    keys.Mouse(MouseKind::release, 81 + 1 + 15, 1 + 1 + 5);
    Run({});
    EXPECT_EQ(st.win.orgx, 23);
    EXPECT_EQ(st.win.orgy, 20);
    EXPECT_EQ(st.win.orgx + st.curx, 31);
    EXPECT_EQ(st.win.orgy + st.cury, 22);
}

TEST_F(OverviewTest, TheMapScreenIsTheSameAtEverySize) {
    const auto screen_after = [&](TermSize size) {
        ASSERT_TRUE(ShowMap(st, 0, 0));
        keys.size = size;
        st.curx = st.cury = 0;
        Run({SCAN_DOWN, SCAN_ALT_C, SCAN_CTRL_RIGHT, SCAN_ALT_U});
    };
    screen_after({80, 25});
    EXPECT_EQ(keys.panel, nullptr);
    const Screen small = st.screen;
    screen_after({132, 50});
    EXPECT_NE(keys.panel, nullptr);
    EXPECT_EQ(std::memcmp(&small.cells, &st.screen.cells, sizeof small.cells), 0);
}

}  // namespace

}  // namespace vexmoor
