// Settings, name tables and coordinate systems that setup.txt, terrain.dat
// and plants.dat define. Every table and text is a fixed field; readers cut
// what does not fit.
#pragma once

#include <cstdint>

namespace vexmoor {

constexpr int TERRAIN_MAX = 15;
constexpr int STRUCTURE_MAX = 30;
constexpr int STUFF_SLOTS = 40;  // item codes 900 to 939
constexpr int XYSYS_MAX = 20;

struct Settings {
    int lpt2 = 1;       // 1 = LPT2, 0 = LPT1
    int pagecode = 26;  // 26 = A4, 2 = Letter
    int printer = 1;    // 0 none, 1 HP LaserJet, 2 EPSON
    int epscols = 15;   // map columns of the EPSON printout
    int epsrows = 21;   // map rows of the EPSON printout
};

struct NameTables {
    int TERRAIN = 0;
    char terrain[TERRAIN_MAX][3] = {};   // 2-character abbreviations
    char terkey[TERRAIN_MAX] = {};       // quick keys
    char tername[TERRAIN_MAX][18] = {};  // full names, at most 17 characters
    int STRUCTURE = 0;
    char building[STRUCTURE_MAX][3] = {};
    char buiname[STRUCTURE_MAX][22] = {};  // at most 21 characters
    int STUFF_NO = 0;
    char stuff[STUFF_SLOTS][4] = {};  // at most 3 characters
};

struct XYSys {
    int16_t zerox = 0, zeroy = 0;
    int ydir = 1;         // +1, or -1 when y is shown growing upward
    char xyname[8] = {};  // exactly 7 characters, blank-filled, once defined
};

struct CoordSystems {
    XYSys xysys[XYSYS_MAX];
    int XYSYS_NO = 0;  // defined systems
    int xyactive = 0;
    int zerox = 0, zeroy = 0, ydir = 1;  // of the active system
};

// Database coordinates as the user sees them, and back.
inline int ShownX(const CoordSystems& c, int x) { return x - c.zerox; }
inline int ShownY(const CoordSystems& c, int y) { return (y - c.zeroy) * c.ydir; }
inline int DatabaseX(const CoordSystems& c, int X) { return X + c.zerox; }
inline int DatabaseY(const CoordSystems& c, int Y) { return Y * c.ydir + c.zeroy; }

// Makes `slot` the active system.
inline void ActivateSystem(CoordSystems& c, int slot) {
    c.xyactive = slot;
    c.zerox = c.xysys[slot].zerox;
    c.zeroy = c.xysys[slot].zeroy;
    c.ydir = c.xysys[slot].ydir;
}

// Alt-K: the next defined system, wrapping; with none defined, slot 0 stays.
inline void NextSystem(CoordSystems& c) {
    int next = c.xyactive + 1;
    if (next >= c.XYSYS_NO) next = 0;
    ActivateSystem(c, next);
}

}  // namespace vexmoor
