// The map printouts: the LaserJet rows, the EPSON page and the legend of the
// numbered structures met on the page.
#pragma once

#include <cstdio>
#include <string>

#include "mapfile.h"
#include "tables.h"

namespace vexmoor {

constexpr int STRUCTLIST_MAX = 19;
constexpr int HP_COLS = 23;  // map columns on a LaserJet page

// Numbered structures met during one map printout, one entry per occurrence.
struct StructList {
    int count = 0;
    int num[STRUCTLIST_MAX] = {};
};

void AddStruct(StructList& list, int n);

// Row r of the window as the r-th row of cells on the LaserJet page.
void PrintRowHP(const MapWindow& win, const CoordSystems& xy, const NameTables& names,
                StructList& list, int r);

// The legend from structs.dat, in the LaserJet form (printer 1) or the EPSON
// form (printer 2). Nothing, and no file read, when the list is empty. On
// Letter paper (pagecode 2) the LaserJet legend begins a new page.
void PrintStructs(const StructList& list, int printer, int pagecode);

// The EPSON map page: sx is the shown x of the window's first column, y0 its
// database row. Empties the list first.
void PrintMapEps(const MapWindow& win, const CoordSystems& xy, const NameTables& names,
                 const Settings& settings, StructList& list, int sx, int y0);

// Item code n as the 3-character EPSON field.
void EpsItem(const NameTables& names, StructList& list, int n);

// The number in decimal after blanks up to `width`; longer numbers are whole.
std::string RightJust(int number, int width);

// EPSON glyph k (0 upper left, 1 upper right, 2 lower left, 3 lower right) of
// structure type u.
int EpsStructGlyph(int u, int k);

// The abbreviation of plant code 900 + k; "?" for a code past the names read.
std::string_view PlantName(const NameTables& names, int k);

}  // namespace vexmoor
