#include "commands.h"

#include <string>

#include "console.h"
#include "printer.h"
#include "prn.h"
#include "refsheet.h"

namespace vexmoor {

void FontQuestion(KeyInput& keys, const Settings& settings) {
    ConsoleWrite("\rLoad fonts to your HP Laserjet / EPSON printer? (y/n)");
    int key;
    // An extended key is 0 and its scan code: the scan code is no answer.
    while ((key = keys.GetKey()) != 'y' && key != 'n')
        if (key == 0) keys.GetKey();
    ConsoleWrite(std::string(1, char(key)));
    if (key == 'y' && settings.printer != 0) {
        std::string error;
        if (OpenPort(settings.lpt2, &error)) {
            LoadFonts(settings.pagecode, settings.printer);
            ClosePort();
        } else {
            ConsoleWrite("\n" + error);
        }
    }
    ConsoleWrite("\n");
}

void PrintMapPage(const PrintWindow& w, const Settings& settings, const NameTables& names, const CoordSystems& xy) {
    StructList structlist;
    if (settings.printer == 1) {
        PrnFont(FONT_TEXT);
        for (int i = 0; i < HP_COLS; i++) {
            PrnGoto(108 + 96 * i, 0);
            PrnText(std::to_string(int16_t(ShownX(xy, w.orgx + i))) + "\n");
        }
        for (int r = 0; r < WIN_ROWS && w.orgy + r < w.YY; r++) PrintRowHP(w, xy, names, structlist, r);
        PrintStructs(structlist, 1, settings.pagecode);
        PrnEject();
    } else if (settings.printer == 2) {
        PrintMapEps(w, xy, names, settings, structlist, ShownX(xy, w.orgx), w.orgy);
        PrintStructs(structlist, 2, settings.pagecode);
        PrnEject();
    }
}

void PrintSheet(const Settings& settings, const NameTables& names) {
    if (settings.printer == 1) RefSheetHP(names);
    else if (settings.printer == 2) RefSheetEps(names);
}

}  // namespace vexmoor
