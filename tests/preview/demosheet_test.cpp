// The demo island's reference sheet, printed by the editor's print library
// from the demo's own data files with the generated fonts, and drawn: it must
// come out as one page on either printer with nothing printed over anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "escp.h"
#include "fixtures.h"
#include "mapwindow.h"
#include "pcl.h"
#include "printer.h"
#include "printfolder.h"
#include "printing.h"
#include "prn.h"
#include "run_program.h"
#include "settings.h"

namespace vexmoor {

namespace {

// Downloads the fonts and prints the sheet in a fresh directory laid out
// like the demo's, for `printer` on the demo's port and paper; returns the
// spool file.
std::string DemoSheet(int printer) {
    return PrintInFontFolder([&] {
        for (const char* f : {"setup.txt", "terrain.dat", "vxname.dat", "vxplant.dat", "vxreadit.txt"})
            WriteFile(f, ReadFile(SourcePath(std::string("data/") + f)));
        Settings settings;
        std::string dbname;
        CoordSystems xy;
        NameTables names;
        bool ok = false;
        if (FILE* f = std::fopen("setup.txt", "r")) {
            ReadSetup(f, settings, dbname, xy);
            std::fclose(f);
            if ((f = std::fopen("terrain.dat", "r"))) {
                std::string reason;
                ok = ReadTerrain(f, names, &reason);
                std::fclose(f);
            }
        }
        settings.printer = printer;
        std::string message;
        Printout fonts;
        if (ok)
            ok = LoadFonts(fonts, settings.pagecode, printer, &message) &&
                 WritePort(settings.lpt2, fonts.bytes, &message);
        if (ok) ok = PrintRefSheet(settings, names, &message);
        return ok ? ReadFile(PortName(settings.lpt2)) : "";
    });
}

TEST(DemoSheet, LaserJetSheetIsOnePageWithTheStructuresClearOfThePlants) {
    std::string spool = DemoSheet(1);
    ASSERT_FALSE(spool.empty());
    auto pages = RenderPclPages(spool);
    ASSERT_EQ(pages.size(), 1u) << "a line feed past the bottom margin ejects a blank page";
    const Page& page = pages[0];
    // The plant heading stands on y = 1300 from x = 1000; the lines of the
    // sheet are 50 dots apart and its capitals reach up to 35 dots above
    // their line. The line above the heading stays blank in the structure
    // column.
    const int heading = 1300, line = 50, capitals = 35;
    EXPECT_TRUE(InkBox(page, PclPixelX(kA4, 1500), PclPixelY(heading - capitals - line), page.width,
                       PclPixelY(heading - capitals))
                    .empty());
    // The free text ends well above the half-inch bottom margin.
    Box all = InkBox(page, 0, 0, page.width, page.height);
    ASSERT_FALSE(all.empty());
    EXPECT_LT(all.y1, page.height - 150 - 2 * line);
}

TEST(DemoSheet, EpsonSheetIsOnePage) {
    std::string spool = DemoSheet(2);
    ASSERT_FALSE(spool.empty());
    auto pages = RenderEscpPages(spool);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FALSE(InkBox(pages[0], 0, 0, pages[0].width, pages[0].height).empty());
}

}  // namespace

}  // namespace vexmoor
