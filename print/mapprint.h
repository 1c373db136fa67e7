// The map printouts: the LaserJet rows, the EPSON page and the legend of the
// numbered structures met on the page.
#pragma once

#include <cstdio>
#include <string>

#include "prn.h"
#include "square.h"
#include "tables.h"
#include "window.h"

namespace vexmoor {

// What a map printout shows, handed over by the editor: the squares of the
// print window, squares[i][j] being square (orgx + i, orgy + j), and the
// map's size.
struct PrintWindow {
    square squares[WIN_COLS][WIN_ROWS] = {};
    int orgx = 0, orgy = 0;
    int XX = 0, YY = 0;
};

constexpr int STRUCTLIST_MAX = 19;
constexpr int HP_COLS = 23;  // map columns on a LaserJet page

// Numbered structures met during one map printout, one entry per occurrence.
struct StructList {
    int count = 0;
    int num[STRUCTLIST_MAX] = {};
};

void AddStruct(StructList& list, int n);

// Row r of the window as the r-th row of cells on the LaserJet page.
void PrintRowHP(Printout& out, const PrintWindow& win, const CoordSystems& xy, const NameTables& names,
                StructList& list, int r);

// The legend from structs.dat, in the LaserJet form (printer 1) or the EPSON
// form (printer 2). Nothing, and no file read, when the list is empty. On
// Letter paper (pagecode 2) the LaserJet legend begins a new page. A missing
// structs.dat stops the printout as prn.h says.
bool PrintStructs(Printout& out, const StructList& list, int printer, int pagecode, std::string* error);

// The EPSON map page: sx is the shown x of the window's first column, y0 its
// database row. Empties the list first.
void PrintMapEps(Printout& out, const PrintWindow& win, const CoordSystems& xy, const NameTables& names,
                 const Settings& settings, StructList& list, int sx, int y0);

// Item code n as the 3-character EPSON field.
void EpsItem(Printout& out, const NameTables& names, StructList& list, int n);

// The number in decimal after blanks up to `width`; longer numbers are whole.
std::string RightJust(int number, int width);

// EPSON glyph k (0 upper left, 1 upper right, 2 lower left, 3 lower right) of
// structure type u.
int EpsStructGlyph(int u, int k);

// The abbreviation of plant code 900 + k: nothing for a slot past the names
// read, "?" for a code past the table.
std::string_view PlantName(const NameTables& names, int k);

}  // namespace vexmoor
