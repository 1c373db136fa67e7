// Printouts made by the editor's own print library, with the generated
// printer fonts, drawn and compared: changing one square changes the page
// only inside that square's cell.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands.h"
#include "escp.h"
#include "fixtures.h"
#include "mapfile.h"
#include "mapwindow.h"
#include "pcl.h"
#include "printer.h"
#include "printfolder.h"
#include "printing.h"
#include "prn.h"
#include "run_program.h"
#include "square.h"

namespace vexmoor {

namespace {

constexpr int kColumn = 2, kRow = 1;

// Downloads the fonts (unless `send_fonts` is false: the font question
// answered n) and prints a 5 x 3 map whose square (2, 1) is `s`, in a fresh
// directory; returns the spool file.
std::string Spool(int printer, const square& s, bool send_fonts = true) {
    return PrintInFontFolder([&] {
        WriteFile("structs.dat", "12 Old watchtower\n");
        std::string error;
        Settings settings;
        settings.printer = printer;
        NameTables names;
        names.STUFF_NO = 6;
        for (int k = 0; k < 6; ++k) names.stuff[k][0] = char('A' + k);
        CoordSystems xy;
        Session session;
        MapWindow& win = session.win;
        std::vector<SquarePos> replaced;
        std::string message;
        Printout fonts;
        bool ok = !send_fonts || (LoadFonts(fonts, settings.pagecode, printer, &error) &&
                                  WritePort(settings.lpt2, fonts.bytes, &error));
        if (ok) {
            ok = CreateMap("vxmap.dat", 6, 13, &error) && ReadMap(win, 0, 0, WIN_COLS, WIN_ROWS);
        }
        if (ok) {
            win.mapwin[kColumn][kRow] = s;
            win.changed = true;
            ok = PrintMap(session, settings, names, xy, &replaced, &message);
        }
        return ok ? ReadFile("lpt2") : "";
    });
}

struct Diff {
    Box inside;       // differences within the window
    int outside = 0;  // differences elsewhere
};

Diff Compare(const Page& a, const Page& b, int x0, int y0, int x1, int y1) {
    Diff d;
    Page changed = BlankPage(a.width, a.height, a.dpi);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (PageInked(a, x, y) == PageInked(b, x, y)) continue;
            if (x >= x0 && x < x1 && y >= y0 && y < y1) InkDot(changed, x, y);
            else ++d.outside;
        }
    d.inside = InkBox(changed, x0, y0, x1, y1);
    return d;
}

const square kBusy = {3, SCOUTED | 2, {17, 905, 2012}};
const square kQuiet = {5, 4, {0, 0, 0}};

TEST(RealPrintout, LaserJetSquareStaysInItsCellAndTheLegendFollows) {
    auto busy = RenderPclPages(Spool(1, kBusy));
    auto quiet = RenderPclPages(Spool(1, kQuiet));
    ASSERT_EQ(busy.size(), 1u);
    ASSERT_EQ(quiet.size(), 1u);
    // The cell of square (2, 1), with a few dots to spare for the grid the
    // font draws around it.
    int x0 = PclPixelX(kA4, 96 + 96 * kColumn), y0 = PclPixelY(96 * kRow);
    int slack = 8;
    int legend = PclPixelY(3000) - 40;
    Diff map = Compare(busy[0], quiet[0], x0 - slack, y0 - slack, x0 + 96 + slack, y0 + 96 + slack);
    Box legend_ink = InkBox(busy[0], 0, legend, busy[0].width, busy[0].height);
    EXPECT_FALSE(map.inside.empty());
    // Only the legend of numbered structure 12 differs outside the cell.
    EXPECT_FALSE(legend_ink.empty());
    EXPECT_TRUE(InkBox(quiet[0], 0, legend, quiet[0].width, quiet[0].height).empty());
    EXPECT_EQ(map.outside, InkCount(busy[0], 0, legend, busy[0].width, busy[0].height));
    EXPECT_GE(legend_ink.x0, PclPixelX(kA4, 0));
    EXPECT_LT(legend_ink.y1, PclPixelY(3000 + 36));
}

TEST(RealPrintout, EpsonSquareStaysInItsBlock) {
    auto busy = RenderEscpPages(Spool(2, kBusy));
    auto quiet = RenderEscpPages(Spool(2, kQuiet));
    ASSERT_EQ(busy.size(), 1u);
    ASSERT_EQ(quiet.size(), 1u);
    // Squares are 0.45 inch wide after a 0.4-inch margin and 32/72 inch tall
    // below the 1/6-inch label line.
    auto px = [](double inches) { return int(inches * kEscpDpi + 0.5); };
    int x0 = kEscpLeftOffset + px(0.4 + 0.45 * kColumn), y0 = kEscpTopOffset + px(1 / 6.0 + kRow * 32 / 72.0);
    int x1 = x0 + px(0.45), y1 = y0 + px(32 / 72.0);
    // The dots of the numbers' last column reach a little past the block,
    // into the clear columns before the next square's grid line.
    Diff map = Compare(busy[0], quiet[0], x0, y0, x1 + kEscpPinPitch, y1 + 3);
    EXPECT_FALSE(map.inside.empty());
    // Below the map (6 rows of 4 lines, then the closing line): the legend,
    // whose tallest letters reach a little above the line's top pin.
    int below = kEscpTopOffset + px(1 / 6.0 + 6 * 32 / 72.0 + 8 / 72.0) - kEscpPinPitch;
    EXPECT_FALSE(InkBox(busy[0], 0, below, busy[0].width, busy[0].height).empty());
    EXPECT_TRUE(InkBox(quiet[0], 0, below, quiet[0].width, quiet[0].height).empty());
    EXPECT_EQ(map.outside, InkCount(busy[0], 0, below, busy[0].width, busy[0].height));
}

// The font question answered n, then Alt-P: the map printout comes without
// its fonts, which the stream then names; with them it names none.
TEST(RealPrintout, WithoutTheFontDownloadTheStreamNamesWhatItLacks) {
    RenderLog sent, not_sent;
    RenderPclPages(Spool(1, kBusy), &sent);
    RenderPclPages(Spool(1, kBusy, false), &not_sent);
    EXPECT_TRUE(sent.fonts_not_downloaded.empty());
    // The labels' and the symbols' fonts, the small one of the creature and
    // the italic one of the plant and the structure.
    std::set<int> used;
    for (int font : {FONT_ITALIC, FONT_SMALL, FONT_SYMBOLS, FONT_TEXT}) used.insert(std::stoi(fontid[font]));
    EXPECT_EQ(not_sent.fonts_not_downloaded, used);
    EXPECT_EQ(not_sent.page_without_fonts, 1);

    RenderLog eps_sent, eps_not_sent;
    RenderEscpPages(Spool(2, kBusy), &eps_sent);
    RenderEscpPages(Spool(2, kBusy, false), &eps_not_sent);
    EXPECT_FALSE(eps_sent.user_set_not_defined);
    EXPECT_TRUE(eps_not_sent.user_set_not_defined);
    EXPECT_EQ(eps_not_sent.page_without_fonts, 1);
}

}  // namespace

}  // namespace vexmoor
