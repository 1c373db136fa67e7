// Map printouts as prnview counts their pages: the LaserJet legend on
// Letter paper, and the largest EPSON page the settings allow.
#include <gtest/gtest.h>

#include <string>

#include "commands.h"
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
        MapWindow win;
        Printout fonts;
        bool ok = LoadFonts(fonts, settings.pagecode, settings.printer, &error) &&
                  WritePort(settings.lpt2, fonts.bytes, &error);
        if (ok) {
            ok = CreateMap("vxmap.dat", WIN_ROWS, WIN_COLS, &error) && ReadMap(win, 0, 0, WIN_COLS, WIN_ROWS);
        }
        for (int n = 1; ok && n <= structures; n++) win.mapwin[(n - 1) % 4][(n - 1) / 4].item[1] = int16_t(2000 + n);
        win.changed = true;
        ok = ok && PrintMap(win, settings, tables, xy, &message);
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
        {2, 0, "printout.pdf: 1 page\n"},   // no legend, no second page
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

TEST(Paper, LargestEpsonSettingsFitOnePage) {
    Settings s;
    std::string dbname;
    CoordSystems xy;
    FILE* f = fmemopen(const_cast<char*>("PRTR: EPSON 30 30\n"), 18, "r");
    ASSERT_NE(f, nullptr);
    ReadSetup(f, s, dbname, xy);
    std::fclose(f);
    EXPECT_EQ(s.epscols, 16);
    EXPECT_EQ(s.epsrows, 22);
    // With the longest legend (five lines): one more column wraps every line
    // of the map, one more row pushes the legend past the end of the form.
    struct Case {
        int cols, rows;
        const char* pages;
    };
    const Case cases[] = {{s.epscols, s.epsrows, "printout.pdf: 1 page\n"},
                          {s.epscols + 1, s.epsrows, "printout.pdf: 2 pages\n"},
                          {s.epscols, s.epsrows + 1, "printout.pdf: 2 pages\n"}};
    for (const Case& c : cases) {
        Settings t = s;
        t.epscols = c.cols;
        t.epsrows = c.rows;
        std::string spool = MapPrintout(t, 20);
        ASSERT_FALSE(spool.empty());
        EXPECT_EQ(Pages(spool), c.pages) << c.cols << " x " << c.rows;
    }
}

}  // namespace

}  // namespace vexmoor
