// Squares of any content, as a damaged or foreign database holds them,
// printed as a LaserJet and an EPSON map page with their legends.

#include <cstring>

#include "mapprint.h"
#include "support.h"

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    static bool files = false;
    if (!files) {
        PutFile("structs.dat", "1 Tower\n2 Well\n-1 Minus\n32767 Last\n");
        files = true;
    }
    // The first bytes choose the window's place in the map and the page
    // size; the rest fill the 24 x 30 window, square by square.
    uint8_t head[8] = {};
    std::memcpy(head, data, std::min(size, sizeof head));
    PrintWindow win;
    win.XX = int16_t(head[0] | head[1] << 8);
    win.YY = int16_t(head[2] | head[3] << 8);
    win.orgx = int8_t(head[4]);
    win.orgy = int8_t(head[5]);
    size_t at = std::min(size, sizeof head);
    for (int i = 0; i < WIN_COLS; i++)
        for (int j = 0; j < WIN_ROWS && at + SQUARE_BYTES <= size; j++, at += SQUARE_BYTES)
            win.squares[i][j] = DecodeSquare(data + at);

    NameTables names;
    names.TERRAIN = 3;
    names.STRUCTURE = 2;
    names.STUFF_NO = 2;
    std::strcpy(names.stuff[0], "Oak");
    std::strcpy(names.stuff[1], "Ash");
    CoordSystems xy;
    xy.zerox = int8_t(head[6]);
    xy.zeroy = int8_t(head[7]);
    Settings settings;
    settings.epscols = 1 + head[6] % 30;
    settings.epsrows = 1 + head[7] % 35;

    std::string reason;
    StructList list;
    Printout out;
    for (int r = 0; r < WIN_ROWS; r++) PrintRowHP(out, win, xy, names, list, r);
    if (!PrintStructs(out, list, 1, 26, &reason)) Broken("structs.dat is there but the printout stopped");
    PrintMapEps(out, win, xy, names, settings, list, ShownX(xy, win.orgx), win.orgy);
    if (!PrintStructs(out, list, 2, 26, &reason)) Broken("structs.dat is there but the printout stopped");
    if (list.count < 0 || list.count > STRUCTLIST_MAX) Broken("structure list out of its table");
    return 0;
}
