#include "printing.h"

#include <cstdio>

#include "commands.h"
#include "console.h"
#include "printer.h"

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

PrintWindow Snapshot(const MapWindow& win) {
    PrintWindow w;
    for (int i = 0; i < WIN_COLS; i++)
        for (int j = 0; j < WIN_ROWS; j++) w.squares[i][j] = win.mapwin[i][j];
    w.orgx = win.orgx;
    w.orgy = win.orgy;
    w.XX = win.XX;
    w.YY = win.YY;
    return w;
}

}  // namespace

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
    PrintMapPage(Snapshot(win), settings, names, xy);
    ClosePort();
    return true;
}

bool PrintRefSheet(MapWindow& win, const Settings& settings, const NameTables& names, std::string* message) {
    if (settings.printer != 1 && settings.printer != 2) return true;
    if (!OpenPort(settings.lpt2, message)) return false;
    SaveIfTheSheetWillFail(win);
    PrintSheet(settings, names);
    ClosePort();
    return true;
}

}  // namespace vexmoor
