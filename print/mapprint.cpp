/*
 * Lays out the map page for both printers and the legend that follows it. The LaserJet form places
 * symbols and items by cursor moves, one row per call; the EPSON form sends the whole page line by
 * line, four print lines to a row of squares. In both, item codes from BANG_MARK up are collected
 * in the caller's StructList as they print, so PrintStructs must run after the map.
 */
#include "mapprint.h"

#include <cstdio>

#include "prn.h"
#include "structsfile.h"

namespace vexmoor {

namespace {

constexpr int EPS_LEGEND_COL = 35;
constexpr int EPS_LEGEND_PER_LINE = 4;
constexpr int EPS_LEGEND_LINES = 5;
constexpr int HP_LEGEND_PER_COL = 5;
// Below the map on A4. Letter's text length ends at 3000, where every line
// feed would eject a page: its legend goes on a page of its own, from the top.
constexpr int HP_LEGEND_Y = 3000, HP_LETTER_LEGEND_Y = 36;
constexpr int PAGE_LETTER = 2;

// EPSON glyph codes of structure types from 22 on would wrap into the
// printer's control codes (29 would send ESC): they share the neutral
// structure glyph of codes 93 to 96 instead, which no terrain uses.
constexpr int EPS_STRUCT_GLYPHS = 22;
constexpr int EPS_OTHER_STRUCT = 93;

// A terrain code past the table, which only a damaged database holds, would
// send a control code (250 + 33 wraps to ESC): it prints as terrain 0.
int GlyphTerrain(int ter) { return ter < TERRAIN_MAX ? ter : 0; }

// Numbers reach the printer as the 16-bit values they were.
std::string Num(int n) { return std::to_string(int16_t(n)); }

int HpColumns(const PrintWindow& win) {
    int n = 0;
    while (n < HP_COLS && win.orgx + n < win.XX) n++;
    return n;
}

// The EPSON page is cut to the settings, and to the window.
int EpsColumns(const PrintWindow& win, const Settings& settings) {
    int n = 0;
    while (n < settings.epscols && n < WIN_COLS && win.orgx + n < win.XX) n++;
    return n;
}

int EpsRows(const PrintWindow& win, const Settings& settings, int y0) {
    int n = 0;
    while (n < settings.epsrows && n < WIN_ROWS && y0 + n < win.YY) n++;
    return n;
}

void SendChars(Printout& out, std::string_view s) { out.bytes.append(s); }

}  // namespace

// Type 21 ends at code 252. Type 22 would reach 4 * 22 + 165 + 3 = 256, which PrnChar sends as 0,
// so 93 + k takes over there.
int EpsStructGlyph(int u, int k) { return u < EPS_STRUCT_GLYPHS ? 4 * u + 165 + k : EPS_OTHER_STRUCT + k; }

std::string_view PlantName(const NameTables& names, int k) {
    if (k < 0 || k >= STUFF_SLOTS) return "?";
    return k < names.STUFF_NO ? names.stuff[k] : "";
}

// Entries past the nineteenth are dropped, which keeps num within bounds; their numbers still
// print on the map but add no legend entry.
void AddStruct(StructList& list, int n) {
    if (list.count < STRUCTLIST_MAX) list.num[list.count++] = n;
}

// A row takes 96 dots. Symbols fill two lines at 12 and 60 dots down, and the items have their own
// positions at 52, 76 and 100; for r = 2 those are 244, 268 and 292.
void PrintRowHP(Printout& out, const PrintWindow& win, const CoordSystems& xy, const NameTables& names,
                StructList& list, int r) {
    const int cols = HpColumns(win);
    PrnFont(out, FONT_TEXT);
    PrnGoto(out, 0, 96 * r + 60);
    PrnText(out, Num(ShownY(xy, win.orgy + r)) + "\n");

    PrnFont(out, FONT_SYMBOLS);
    PrnGoto(out, 96, 96 * r + 12);
    for (int i = 0; i < cols; i++) {
        const square& s = win.squares[i][r];
        PrnChar(out, GlyphTerrain(s.ter) + 33);
        PrnChar(out, s.bui & SCOUTED ? '[' : 'Z');
    }
    PrnGoto(out, 96, 96 * r + 60);
    for (int i = 0; i < cols; i++) {
        PrnChar(out, (win.squares[i][r].bui & STRUCT_MASK) + 50);
        PrnChar(out, '\\');
    }

    for (int i = 0; i < cols; i++) {
        for (int j = 0; j < 3; j++) {
            int n = win.squares[i][r].item[j];
            if (n == 0) continue;
            PrnGoto(out, 96 * i + 144, 96 * r + 52 + 24 * j);
            if (n < PLANT_BASE) {
                PrnFont(out, FONT_SMALL);
                PrnText(out, Num(n) + "\n");
                continue;
            }
            PrnFont(out, FONT_ITALIC);
            // A BANG_MARK code is also above STAR_MARK, so it is tested first. What remains from
            // PLANT_BASE up to STAR_MARK is a plant: 903 prints the name in slot 3.
            if (n >= BANG_MARK) {
                PrnText(out, Num(n - BANG_MARK) + "\n");
                AddStruct(list, n - BANG_MARK);
            } else if (n >= STAR_MARK) {
                PrnText(out, Num(n - STAR_MARK) + "\n");
            } else {
                PrnText(out, std::string(PlantName(names, n - PLANT_BASE)) + "\n");
            }
        }
    }
}

// Walks structs.dat once and prints an entry for each time its number is in the list, so the
// legend follows the file's order and a structure met twice is listed twice.
bool PrintStructs(Printout& out, const StructList& list, int printer, int pagecode, std::string* error) {
    if (list.count == 0) return true;
    FILE* f = std::fopen("structs.dat", "r");
    if (!f) {
        *error = "Can't find 'structs.dat'\n";
        return false;
    }

    const bool hp = printer == 1;
    const bool letter = pagecode == PAGE_LETTER;
    int column = 0, line = 0;  // LaserJet legend position
    bool started = false;      // a LaserJet legend entry was printed
    std::string B;             // EPSON line buffer
    int entries = 0, full_lines = 0;
    if (hp) {
        PrnFont(out, FONT_SMALL);
    } else {
        PrnEsc(out, "%0");
        PrnEsc(out, "!\x0D");
        PrnEsc(out, "A\x09");
    }

    int number;
    std::string rest;
    while ((hp || full_lines < EPS_LEGEND_LINES) && ReadStructEntry(f, &number, rest)) {
        for (int e = 0; e < list.count; e++) {
            if (list.num[e] != number) continue;
            if (hp) {
                char num[8];
                std::snprintf(num, sizeof num, "%3d", int16_t(number));
                // Ejecting at the first match, not before the loop, avoids an extra page when none
                // of the numbers is in the file.
                if (letter && !started) PrnEject(out);
                started = true;
                PrnGoto(out, 580 * column, (letter ? HP_LETTER_LEGEND_Y : HP_LEGEND_Y) + 36 * line);
                PrnText(out, std::string(num) + ": " + rest + "\r\n");
                // Five entries to a column, then 580 dots to the right: the seventh A4 entry lands
                // at x 580, y 3036.
                if (++line == HP_LEGEND_PER_COL) {
                    line = 0;
                    column++;
                }
            } else {
                B += Num(number) + rest;
                entries++;
                // Pads to the next multiple of 35 so that the columns line up. An entry of 40
                // characters runs over, and padding after the next one brings the pair to 70 if
                // both fit.
                if (B.size() < size_t(EPS_LEGEND_COL * entries)) B.resize(EPS_LEGEND_COL * entries, ' ');
                if (entries == EPS_LEGEND_PER_LINE) {
                    SendChars(out, B);
                    PrnChar(out, '\n');
                    B.clear();
                    entries = 0;
                    full_lines++;
                }
            }
        }
    }
    if (!hp) {
        if (entries > 0) SendChars(out, B);
        PrnChar(out, '\n');
    }
    std::fclose(f);
    return true;
}

std::string RightJust(int number, int width) {
    std::string s = Num(number);
    if (s.size() < size_t(width)) s.insert(0, size_t(width) - s.size(), ' ');
    return s;
}

// Returns to the built-in set first, because the glyphs before it are in the user-defined one.
// Mode Y is 0x59, that is 0x19 plus the italic bit 0x40, so marked numbers and plant names come
// out in italics.
void EpsItem(Printout& out, const NameTables& names, StructList& list, int n) {
    PrnEsc(out, "%0");
    PrnEsc(out, n < PLANT_BASE ? "!\x19" : "!Y");
    std::string F;
    if (n == 0) {
        F = "   ";
    } else if (n < PLANT_BASE) {
        F = RightJust(n, 3);
    } else if (n >= BANG_MARK) {
        F = RightJust(n - BANG_MARK, 3);
        AddStruct(list, n - BANG_MARK);
    } else if (n >= STAR_MARK) {
        F = RightJust(n - STAR_MARK, 3);
    } else {
        F = PlantName(names, n - PLANT_BASE);
    }
    // Cuts or pads to exactly three characters, so a longer name or number can't push the rest of
    // the line to the right.
    F.resize(3, ' ');
    SendChars(out, F);
}

// The squares are indexed from the window's origin, while the row numbers and the row limit count
// from y0, so y0 must equal win.orgy, as MapPrintout passes it.
void PrintMapEps(Printout& out, const PrintWindow& win, const CoordSystems& xy, const NameTables& names,
                 const Settings& settings, StructList& list, int sx, int y0) {
    const int cols = EpsColumns(win, settings);
    const int rows = EpsRows(win, settings, y0);
    list.count = 0;
    PrnEsc(out, "@");

    PrnEsc(out, "!\x18    ");
    for (int i = 0; i < cols; i++) {
        // A column number is split to match a square's width of two pica and three elite
        // characters: 12 becomes a pica blank, then a blank, 1 and 2 in elite, then a pica blank.
        std::string L = RightJust(sx + i, 4);
        PrnChar(out, uint8_t(L[0]));
        PrnEsc(out, "!\x19");
        SendChars(out, std::string_view(L).substr(1, 3));
        PrnEsc(out, "!\x18 ");
    }
    PrnChar(out, '\n');
    PrnEsc(out, "A\x08");

    for (int j = 0; j < rows; j++) {
        for (int k = 0; k < 4; k++) {
            std::string M = k == 1 ? RightJust(ShownY(xy, y0 + j), 4) : "    ";
            PrnEsc(out, "%0");
            SendChars(out, std::string_view(M).substr(0, 4));
            for (int i = 0; i < cols; i++) {
                const square& s = win.squares[i][j];
                const int t = GlyphTerrain(s.ter), u = s.bui & STRUCT_MASK;
                // Each square selects its mode and set anew, because the square before it ended in
                // elite and, for k from 1 to 3, in the built-in set.
                PrnEsc(out, "!\x18");
                PrnEsc(out, "%1");
                switch (k) {
                case 0:
                    PrnChar(out, 4 * t + 33);
                    PrnChar(out, 4 * t + 34);
                    PrnEsc(out, "!\x19");
                    PrnChar(out, 34);
                    PrnChar(out, 34);
                    PrnChar(out, s.bui & SCOUTED ? 162 : 34);
                    break;
                case 1:
                    PrnChar(out, 4 * t + 35);
                    PrnChar(out, 4 * t + 36);
                    EpsItem(out, names, list, s.item[0]);
                    break;
                case 2:
                    PrnChar(out, EpsStructGlyph(u, 0));
                    PrnChar(out, EpsStructGlyph(u, 1));
                    EpsItem(out, names, list, s.item[1]);
                    break;
                case 3:
                    PrnChar(out, EpsStructGlyph(u, 2));
                    PrnChar(out, EpsStructGlyph(u, 3));
                    EpsItem(out, names, list, s.item[2]);
                    break;
                }
            }
            PrnEsc(out, "!\x18");
            PrnEsc(out, "%1");
            PrnChar(out, 163);
            PrnChar(out, '\n');
        }
    }

    // Each column gets two pica and three elite characters, the same width as its squares; the
    // four blanks stand under the row numbers.
    for (int n = 0; n < 4; n++) PrnChar(out, 32);
    for (int i = 0; i < 2 * cols; i++) PrnChar(out, 34);
    PrnEsc(out, "!\x19");
    for (int i = 0; i < 3 * cols; i++) PrnChar(out, 34);
    PrnChar(out, '\n');
}

}  // namespace vexmoor
