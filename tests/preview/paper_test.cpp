// Map printouts as prnview counts their pages: the LaserJet legend on
// Letter paper, and the largest EPSON page the settings allow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "escp.h"
#include "fixtures.h"
#include "mapfile.h"
#include "mapwindow.h"
#include "printer.h"
#include "printfolder.h"
#include "printing.h"
#include "prn.h"
#include "run_program.h"
#include "settings.h"

namespace vexmoor {

namespace {

// A map whose print window holds numbered structures 1 to `structures` (all
// named in structs.dat), printed after the font download; returns the spool.
std::string MapPrintout(Settings settings, int structures) {
    return PrintInFontFolder([&] {
        std::string names;
        for (int n = 1; n <= 20; n++) names += std::to_string(n) + " Structure number " + std::to_string(n) + "\n";
        WriteFile("structs.dat", names);
        std::string error, message;
        NameTables tables;
        CoordSystems xy;
        Session session;
        MapWindow& win = session.win;
        std::vector<SquarePos> replaced;
        Printout fonts;
        bool ok = LoadFonts(fonts, settings.pagecode, settings.printer, &error) &&
                  WritePort(settings.lpt2, fonts.bytes, &error);
        if (ok) {
            ok = CreateMap("vxmap.dat", WIN_ROWS, WIN_COLS, &error) && ReadMap(win, 0, 0, WIN_COLS, WIN_ROWS);
        }
        for (int n = 1; ok && n <= structures; n++) win.mapwin[(n - 1) % 4][(n - 1) / 4].item[1] = int16_t(2000 + n);
        win.changed = true;
        ok = ok && PrintMap(session, settings, tables, xy, &replaced, &message);
        return ok ? ReadFile(PortName(settings.lpt2)) : "";
    });
}

// prnview's own count, from its last line.
std::string Pages(const std::string& spool) {
    RunResult r = RunProgram("prnview", {"lpt2"}, {{"lpt2", spool}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    size_t at = r.out.rfind("printout.pdf: ");
    return at == std::string::npos ? r.out : r.out.substr(at);
}

TEST(Paper, LaserJetLegendOnLetterTakesOnePageOfItsOwn) {
    struct Case {
        int pagecode, structures;
        const char* pages;
    };
    const Case cases[] = {
        {2, 19, "printout.pdf: 2 pages\n"},  // the map, then the whole legend
        {2, 0, "printout.pdf: 1 page\n"},    // no legend, no second page
        {26, 19, "printout.pdf: 1 page\n"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.printer = 1;
        s.pagecode = c.pagecode;
        std::string spool = MapPrintout(s, c.structures);
        ASSERT_FALSE(spool.empty());
        EXPECT_EQ(Pages(spool), c.pages) << c.pagecode << " " << c.structures;
    }
}

// prnview's page: its count, and the first page's width in pixels from the
// PNG header.
struct PrnviewPage {
    std::string pages;
    int width = 0;
};
PrnviewPage PageOf(const std::string& spool) {
    RunResult r = RunProgram("prnview", {"lpt2"}, {{"lpt2", spool}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    PrnviewPage p;
    size_t at = r.out.rfind("printout.pdf: ");
    p.pages = at == std::string::npos ? r.out : r.out.substr(at);
    const std::string& png = r.files["page-1.png"];
    if (png.size() >= 24)
        for (int k = 16; k < 20; k++) p.width = p.width * 256 + uint8_t(png[size_t(k)]);
    return p;
}

Settings Epson(const char* line) {
    Settings s;
    std::string dbname;
    CoordSystems xy;
    FILE* f = fmemopen(const_cast<char*>(line), std::strlen(line), "r");
    EXPECT_NE(f, nullptr);
    if (f) {
        ReadSetup(f, s, dbname, xy);
        std::fclose(f);
    }
    return s;
}

// The whole print window, 24 x 30, as the settings allow: a printout wider
// than the 8 inches of the usual carriage is drawn on the wide carriage's
// paper, whole; rows past the fold go on to the next sheet of the forms.
TEST(Paper, EpsonAtThePrintWindowsLimitsShowsWhole) {
    Settings limits = Epson("PRTR: EPSON 30 31\n");
    EXPECT_EQ(limits.epscols, 24);
    EXPECT_EQ(limits.epsrows, 30);
    struct Case {
        const char* setup;
        int width;  // pixels at 360 dpi
        const char* pages;
    };
    const Case cases[] = {
        {"PRTR: EPSON 16 22\n", kEscpPaperWidth, "printout.pdf: 1 page\n"},  // the most an 8.5-inch page holds
        {"PRTR: EPSON 17 22\n", kEscpWidePaperWidth, "printout.pdf: 1 page\n"},
        {"PRTR: EPSON 24 30\n", kEscpWidePaperWidth, "printout.pdf: 2 pages\n"},
    };
    for (const Case& c : cases) {
        Settings s = Epson(c.setup);
        std::string spool = MapPrintout(s, 20);
        ASSERT_FALSE(spool.empty());
        PrnviewPage p = PageOf(spool);
        EXPECT_EQ(p.width, c.width) << c.setup;
        EXPECT_EQ(p.pages, c.pages) << c.setup;
        // No line wrapped: the closing line of every map row stands where the
        // last column ends, on the first page's first row.
        std::vector<Page> pages = RenderEscpPages(spool);
        ASSERT_FALSE(pages.empty());
        const int right = kEscpLeftOffset + 144 + 162 * s.epscols;  // 0.4-inch labels, 0.45-inch squares
        Box closing = InkBox(pages[0], right, kEscpTopOffset + 80, right + 36, kEscpTopOffset + 200);
        EXPECT_FALSE(closing.empty()) << c.setup;
        EXPECT_TRUE(InkBox(pages[0], right + 36, 0, pages[0].width, kEscpTopOffset + 60 + 160 * 2).empty()) << c.setup;
    }
}

// The grid of an EPSON printout as prnview draws it: at the four corners of
// the squares at the map's corners and of one inside, the lines meet, with
// no gap, and overhang the outer lines by less than a pin's dot.
TEST(Paper, EpsonGridCornersMeet) {
    Settings s = Epson("PRTR: EPSON 24 6\n");
    std::vector<Page> pages = RenderEscpPages(MapPrintout(s, 0));
    ASSERT_EQ(pages.size(), 1u);
    const Page& page = pages[0];
    const int left = kEscpLeftOffset + 144, top = kEscpTopOffset + 60;  // below the label line
    const int cols = s.epscols, rows = s.epsrows;
    // The vertical line at square boundary i: its inked columns in the
    // middle of a row's third line.
    auto vertical = [&](int i, int j) {
        const int x = left + 162 * i, y = top + 160 * j + 100;
        return InkBox(page, x - 8, y, x + 16, y + 1);
    };
    // The horizontal line at row boundary j: its pin row's band.
    auto band = [&](int j) { return std::pair{top + 160 * j, top + 160 * j + 7}; };
    auto inked_column = [&](int x, std::pair<int, int> b) {
        return !InkBox(page, x, b.first, x + 1, b.second).empty();
    };
    for (auto [i, j] : {std::pair{0, 0}, {cols - 1, 0}, {0, rows - 1}, {cols - 1, rows - 1}, {cols / 2, rows / 2}}) {
        SCOPED_TRACE("square " + std::to_string(i) + "," + std::to_string(j));
        const Box l = vertical(i, j), r = vertical(i + 1, j);
        ASSERT_FALSE(l.empty());
        ASSERT_FALSE(r.empty());
        for (int edge : {j, j + 1}) {
            const auto b = band(edge);
            int gaps = 0;
            for (int x = l.x0; x <= r.x1; x++) gaps += !inked_column(x, b);
            EXPECT_EQ(gaps, 0) << "line " << edge;  // from the left line to the right one
            if (i == 0) {
                int overhang = 0;
                for (int x = l.x0 - 1; x > l.x0 - 20 && inked_column(x, b); x--) overhang++;
                EXPECT_LT(overhang, kEscpPinPitch) << "left of line " << edge;
            }
            if (i == cols - 1) {
                EXPECT_FALSE(inked_column(r.x1 + 1, b)) << "right of line " << edge;
            }
        }
        for (const Box& v : {l, r}) {  // and the verticals reach both lines
            const int x = (v.x0 + v.x1) / 2;
            for (int y = band(j).first; y <= band(j + 1).first; y++)
                if (InkBox(page, x, y, x + 1, y + 1).empty()) {
                    ADD_FAILURE() << "vertical at " << x << " broken at " << y;
                    break;
                }
        }
    }
}

}  // namespace

}  // namespace vexmoor
