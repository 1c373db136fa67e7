/*
 * Asks the font question on the console and runs the two print commands; each printout is built in
 * memory first and then handed to WritePort. A builder's false result is acted on only after that
 * write, so when the port fails its error is reported and no ProgramEnd is thrown. PrintMap first
 * has MoveWindow save and read the window, then prints from a copy of it.
 */
#include "printing.h"

#include <utility>

#include "commands.h"
#include "console.h"
#include "printer.h"
#include "prn.h"

namespace vexmoor {

namespace {

// Copies the full WIN_COLS by WIN_ROWS block, so it must follow a MoveWindow that read that many
// squares.
PrintWindow PrintWindowOf(const MapWindow& win) {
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

void FontQuestion(KeyInput& keys, const Settings& settings) {
    ConsoleWrite("\rLoad fonts to your HP Laserjet / EPSON printer? (y/n)");
    int key;
    // An extended key is 0 and its scan code: the scan code is no answer.
    while ((key = keys.GetKey()) != 'y' && key != 'n')
        if (key == 0) keys.GetKey();
    ConsoleWrite(std::string(1, char(key)));
    if (key == 'y' && settings.printer != 0) {
        Printout out;
        std::string stopped, error;
        const bool whole = LoadFonts(out, settings.pagecode, settings.printer, &stopped);
        if (!WritePort(settings.lpt2, out.bytes, &error)) ConsoleWrite("\n" + error);
        else if (!whole) throw ProgramEnd(1, stopped);
    }
    ConsoleWrite("\n");
}

bool PrintMap(Session& s, const Settings& settings, const NameTables& names, const CoordSystems& xy,
              std::vector<SquarePos>* replaced, std::string* error) {
    // Reading the print window over edits that could not be saved would lose them.
    WindowMove move;
    if (!MoveWindow(s, s.win.orgx, s.win.orgy, WIN_COLS, WIN_ROWS, &move, error)) {
        *error = "Not printed, edits kept: " + *error;
        return false;
    }
    *replaced = std::move(move.replaced);
    // Any edits are on the map by now: a port failure below returns false with *replaced already
    // filled.
    Printout out;
    std::string stopped;
    const bool whole = MapPrintout(out, PrintWindowOf(s.win), settings, names, xy, &stopped);
    if (!WritePort(settings.lpt2, out.bytes, error)) return false;
    if (!whole) throw ProgramEnd(1, stopped);
    return true;
}

bool PrintRefSheet(const Settings& settings, const NameTables& names, std::string* error) {
    // Another printer number counts as success: nothing is built and the port is not touched.
    if (settings.printer != 1 && settings.printer != 2) return true;
    Printout out;
    std::string stopped;
    const bool whole = SheetPrintout(out, settings, names, &stopped);
    if (!WritePort(settings.lpt2, out.bytes, error)) return false;
    if (!whole) throw ProgramEnd(1, stopped);
    return true;
}

}  // namespace vexmoor
