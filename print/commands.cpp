#include "commands.h"

#include <string>

#include "console.h"
#include "mapprint.h"
#include "printer.h"
#include "prn.h"
#include "refsheet.h"

namespace {

// One line in the message area of the status line, cut to fit; an empty
// text clears the area.
void ShowPrintMessage(Screen& screen, const std::string& text) {
    const int width = SCREEN_WIDTH - PRINT_MSG_COL + 1;
    const uint8_t fg = screen.fg, bg = screen.bg;
    const int col = screen.col, line = screen.line;
    TextColor(screen, LIGHTRED);
    TextBackground(screen, BLACK);
    GotoXY(screen, PRINT_MSG_COL, PRINT_MSG_LINE);
    std::string shown = text.substr(0, size_t(width));
    shown.resize(size_t(width), ' ');
    PutStr(screen, shown);
    screen.fg = fg;
    screen.bg = bg;
    GotoXY(screen, col, line);
}

bool OpenPrn(Screen& screen, const Settings& settings) {
    std::string error;
    if (OpenPort(settings.lpt2, &error)) {
        ShowPrintMessage(screen, "");
        return true;
    }
    ShowPrintMessage(screen, error);
    return false;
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

void PrintMap(Screen& screen, MapWindow& win, const Settings& settings, const NameTables& names,
              const CoordSystems& xy) {
    if (win.changed) {
        std::string error;
        // Reading the print window over edits that could not be saved would lose them.
        if (!WriteMap(win, win.orgx, win.orgy, &error)) {
            ShowPrintMessage(screen, error);
            return;
        }
    }
    if (!ReadMap(win, win.orgx, win.orgy, WIN_COLS, WIN_ROWS)) {
        RestoreTerminal();
        StdoutWrite("\rCan't find '" + win.dbname + "'\n");
        AbnormalEnd();
    }
    if (!OpenPrn(screen, settings)) return;
    StructList structlist;
    if (settings.printer == 1) {
        PrnFont(FONT_TEXT);
        for (int i = 0; i < HP_COLS; i++) {
            PrnGoto(108 + 96 * i, 0);
            PrnText(std::to_string(int16_t(ShownX(xy, win.orgx + i))) + "\n");
        }
        structlist.count = 0;
        for (int r = 0; r < WIN_ROWS && win.orgy + r < win.YY; r++)
            PrintRowHP(win, xy, names, structlist, r);
        PrintStructs(structlist, 1);
        PrnEject();
    } else if (settings.printer == 2) {
        PrintMapEps(win, xy, names, settings, structlist, ShownX(xy, win.orgx), win.orgy);
        PrintStructs(structlist, 2);
        PrnEject();
    }
    ClosePort();
}

void PrintRefSheet(Screen& screen, const Settings& settings, const NameTables& names) {
    if (settings.printer != 1 && settings.printer != 2) return;
    if (!OpenPrn(screen, settings)) return;
    if (settings.printer == 1) RefSheetHP(names);
    else RefSheetEps(names);
    ClosePort();
}
