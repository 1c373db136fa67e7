#include "commands.h"

#include <cstdio>
#include <string>

#include "console.h"
#include "mapprint.h"
#include "printer.h"
#include "prn.h"
#include "refsheet.h"

namespace vexmoor {

namespace {

// A missing text file ends the editor in the middle of the sheet; the
// window's edits are saved before that happens.
void SaveIfTheSheetWillFail(MapWindow& win) {
    if (!win.changed) return;
    for (const char* name : {"vxname.dat", "vxplant.dat", "vxreadit.txt"}) {
        FILE* f = std::fopen(name, "r");
        if (!f) {
            std::string error;
            WriteMap(win, win.orgx, win.orgy, &error);
            return;
        }
        std::fclose(f);
    }
}

}  // namespace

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

bool PrintMap(MapWindow& win, const Settings& settings, const NameTables& names, const CoordSystems& xy,
              std::string* message) {
    std::string error;
    // Reading the print window over edits that could not be saved would lose them.
    if (win.changed && !WriteMap(win, win.orgx, win.orgy, &error)) {
        *message = "Not printed, edits kept: " + error;
        return false;
    }
    if (!ReadMap(win, win.orgx, win.orgy, WIN_COLS, WIN_ROWS)) throw AbnormalEnd("\rCan't find '" + win.dbname + "'\n");
    if (!OpenPort(settings.lpt2, message)) return false;
    StructList structlist;
    if (settings.printer == 1) {
        PrnFont(FONT_TEXT);
        for (int i = 0; i < HP_COLS; i++) {
            PrnGoto(108 + 96 * i, 0);
            PrnText(std::to_string(int16_t(ShownX(xy, win.orgx + i))) + "\n");
        }
        for (int r = 0; r < WIN_ROWS && win.orgy + r < win.YY; r++)
            PrintRowHP(win, xy, names, structlist, r);
        PrintStructs(structlist, 1, settings.pagecode);
        PrnEject();
    } else if (settings.printer == 2) {
        PrintMapEps(win, xy, names, settings, structlist, ShownX(xy, win.orgx), win.orgy);
        PrintStructs(structlist, 2, settings.pagecode);
        PrnEject();
    }
    ClosePort();
    return true;
}

bool PrintRefSheet(MapWindow& win, const Settings& settings, const NameTables& names, std::string* message) {
    if (settings.printer != 1 && settings.printer != 2) return true;
    if (!OpenPort(settings.lpt2, message)) return false;
    SaveIfTheSheetWillFail(win);
    if (settings.printer == 1) RefSheetHP(names);
    else RefSheetEps(names);
    ClosePort();
    return true;
}

}  // namespace vexmoor
