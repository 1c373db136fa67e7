#include "settings.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "cp437.h"
#include "number.h"
#include "setupline.h"
#include "square.h"
#include "textfile.h"
#include "window.h"

namespace vexmoor {

namespace {

constexpr size_t SETUP_LINE = 200;  // setup.txt is read through a 200-byte line buffer
constexpr int EPSCOLS_DEFAULT = 15, EPSROWS_DEFAULT = 21;
constexpr int PLANT_ATTEMPTS = 40;  // this read fails, whatever it finds

// ---- setup.txt ----

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The quoted text is one line that sends the terminal no command; the line
// break that ends a quoted line stays, as the message always showed it.
void SetupMessage(std::string_view head, std::string_view text, std::string_view tail) {
    const bool ends_line = !text.empty() && text.back() == '\n';
    if (ends_line) text.remove_suffix(1);
    std::string msg = "\rSETUP.TXT: ";
    msg.append(head).append(Cp437Line(text)).append(ends_line ? "\n" : "").append(tail);
    ConsoleWrite(msg);
}

void PortLine(std::string_view v, Settings& s) {
    if (StartsWith(v, "LPT1")) s.lpt2 = 0;
    else if (StartsWith(v, "LPT2")) s.lpt2 = 1;
    else SetupMessage("Can't use PORT: ", v, "\n");
}

void PageLine(std::string_view v, Settings& s) {
    if (StartsWith(v, "A4")) {
        s.pagecode = 26;
    } else if (StartsWith(v, "LETTER")) {
        s.pagecode = 2;
    } else {
        SetupMessage("Can't use PAGE: ", v, "\n");
        s.pagecode = 26;
    }
}

void PrinterLine(std::string_view v, Settings& s) {
    if (StartsWith(v, "HP")) {
        s.printer = 1;
    } else if (StartsWith(v, "EPSON")) {
        s.printer = 2;
        int16_t cols, rows;
        ReadNumberPair(v, SkipBlanks(v, 5), &cols, &rows);
        // The printout takes its squares from the 24 x 30 print window; a
        // setting past 16 columns needs a wide carriage, past 22 rows goes on
        // over the fold of continuous forms, and the user who sets it means it.
        s.epscols = cols == 0 ? EPSCOLS_DEFAULT : std::min<int>(cols, WIN_COLS);
        s.epsrows = rows == 0 ? EPSROWS_DEFAULT : std::min<int>(rows, WIN_ROWS);
    } else {
        SetupMessage("Can't use PRINTER: ", v, "\n");
        s.printer = 0;
    }
}

// Fills slot XYSYS_NO; only a named system is counted, so an unnamed one is
// overwritten by the next XY line.
void XyLine(std::string_view v, CoordSystems& xy) {
    if (xy.XYSYS_NO >= XYSYS_MAX) return;
    XYSys& sys = xy.xysys[xy.XYSYS_NO];
    XYOrigin origin;
    ReadXYOrigin(v, &origin);  // a line without a y origin still counts: its y is 0
    sys.zerox = origin.zerox;
    sys.zeroy = origin.zeroy;
    sys.ydir = origin.ydir;
    // "UP", else "DOWN" or whatever four characters stand there
    size_t i = std::min(origin.rest + (origin.ydir < 0 ? 2 : 4), v.size());
    std::string_view name = SetupWord(v, SkipBlanks(v, i));
    if (name.empty()) return;
    constexpr size_t width = sizeof sys.xyname - 1;
    name = name.substr(0, width);
    std::memset(sys.xyname, ' ', width);
    std::memcpy(sys.xyname, name.data(), name.size());
    sys.xyname[width] = '\0';
    xy.XYSYS_NO++;
}

void SetupLine(std::string_view line, Settings& s, std::string& dbname, CoordSystems& xy) {
    if (!line.empty() && (line[0] == '\n' || line[0] == ';')) return;
    std::string_view v;
    SetupValue(line, &v);
    if (StartsWith(line, "PORT")) PortLine(v, s);
    else if (StartsWith(line, "PAGE")) PageLine(v, s);
    else if (StartsWith(line, "DBAS")) dbname = SetupWord(v, 0);
    else if (StartsWith(line, "XY")) XyLine(v, xy);
    else if (StartsWith(line, "PRTR")) PrinterLine(v, s);
    else SetupMessage("Unrecognized line: '", line, "'\n");
}

// ---- plants.dat and terrain.dat ----

bool LoadNameFile(const char* file, bool (*read)(FILE*, NameTables&, std::string*), NameTables& t, std::string* error) {
    FILE* f = std::fopen(file, "r");
    if (!f) {
        *error = std::string("Can't find file '") + file + "'\n";
        return false;
    }
    bool ok = read(f, t, error);
    std::fclose(f);
    return ok;
}

bool FailWith(std::string text, std::string* error) {
    *error = std::move(text);
    return false;
}

bool LineError(int line, std::string* error) {
    return FailWith("\nError in terrain.dat, line " + std::to_string(line) + "\n", error);
}

// A count line; the caller's check bounds it from above.
int ReadCountLine(FILE* f) {
    std::string line;
    ReadTextLine(f, line);
    return std::max<int>(DecimalPrefix(line), 0);
}

// The first `n` characters of a line, read as they come (a line break among
// them is just a character). False when the file ends first.
bool ReadChars(FILE* f, int* chars, int n) {
    for (int k = 0; k < n; k++)
        if ((chars[k] = TextGetc(f)) == EOF) return false;
    return true;
}

// Passes over everything up to and including the first ';'. False when the
// file ends first.
bool SkipToSemicolon(FILE* f) {
    int c;
    while ((c = TextGetc(f)) != EOF)
        if (c == ';') return true;
    return false;
}

// Blanks, then the name up to the line break or the end of the file. Keeps
// what fits the field and returns the name's whole length.
size_t ReadName(FILE* f, char* field, size_t size) {
    int c;
    while ((c = TextGetc(f)) == ' ') {}
    std::string kept;
    size_t length = 0;
    for (; c != EOF && c != '\n'; c = TextGetc(f), length++)
        if (kept.size() + 1 < size) kept.push_back(char(c));
    CopyField(field, size, kept);
    return length;
}

void SetAbbreviation(char (&field)[3], const int* chars) {
    field[0] = char(chars[0]);
    field[1] = char(chars[1]);
    field[2] = '\0';
}

bool ReadTerrainLines(FILE* f, NameTables& t, std::string* error) {
    for (int i = 0; i < t.TERRAIN; i++) {
        int chars[4];  // abbreviation, separator, quick key
        if (!ReadChars(f, chars, 4) || !SkipToSemicolon(f)) return LineError(i + 2, error);
        SetAbbreviation(t.terrain[i], chars);
        t.terkey[i] = char(chars[3]);
        if (ReadName(f, t.tername[i], sizeof t.tername[i]) >= sizeof t.tername[i])
            return FailWith("\nError in terrain.dat, (terrain name too long) line " + std::to_string(i + 2) + "\n",
                            error);
    }
    return true;
}

bool ReadStructureLines(FILE* f, NameTables& t, std::string* error) {
    for (int j = 0; j < t.STRUCTURE; j++) {
        int line = t.TERRAIN + j + 3;
        int chars[2];
        if (!ReadChars(f, chars, 2) || !SkipToSemicolon(f)) return LineError(line, error);
        SetAbbreviation(t.building[j], chars);
        if (ReadName(f, t.buiname[j], sizeof t.buiname[j]) >= sizeof t.buiname[j])
            return FailWith("\nError in terrain.dat, (structure name too long) line " + std::to_string(line) + "\n",
                            error);
    }
    return true;
}

}  // namespace

void ReadSetup(FILE* f, Settings& s, std::string& dbname, CoordSystems& xy) {
    std::string line;
    while (ReadTextLine(f, line, SETUP_LINE)) {
        // A NUL byte ends a line, as it ends the C string it is read into.
        SetupLine(std::string_view(line.c_str()), s, dbname, xy);
    }
    ActivateSystem(xy, 0);
}

void LoadSetup(Settings& s, std::string& dbname, CoordSystems& xy) {
    FILE* f = std::fopen("setup.txt", "r");
    if (!f) return;
    ReadSetup(f, s, dbname, xy);
    std::fclose(f);
}

bool ReadPlants(FILE* f, NameTables& t, std::string* error) {
    t.STUFF_NO = 0;
    std::string word;
    for (int attempt = 1;; attempt++) {
        if (attempt == PLANT_ATTEMPTS) return FailWith("Error in plants.dat: Too many plant names\n", error);
        if (!ReadWord(f, word) || word[0] == '*') return true;
        CopyField(t.stuff[t.STUFF_NO++], sizeof t.stuff[0], word);
    }
}

bool LoadPlants(NameTables& t, std::string* error) { return LoadNameFile("plants.dat", ReadPlants, t, error); }

bool ReadTerrain(FILE* f, NameTables& t, std::string* error) {
    t.TERRAIN = t.STRUCTURE = 0;
    int terrains = ReadCountLine(f);
    if (terrains > TERRAIN_MAX) return FailWith("Error in terrain.dat: Too many terrain names\n", error);
    t.TERRAIN = terrains;
    if (!ReadTerrainLines(f, t, error)) return false;
    int structures = ReadCountLine(f);
    if (structures > STRUCTURE_MAX) return FailWith("Error in terrain.dat: Too many structure names\n", error);
    t.STRUCTURE = structures;
    return ReadStructureLines(f, t, error);
}

bool LoadTerrain(NameTables& t, std::string* error) { return LoadNameFile("terrain.dat", ReadTerrain, t, error); }

std::string ItemToText(int code, const NameTables& names) {
    const ItemParts p = SplitItem(code);
    const int k = p.rest - PLANT_BASE;
    // A plant shows by name, and its mark is dropped; a plant code without a
    // name stays a number, so that it reads back as the same code.
    if (k >= 0 && k < std::min(names.STUFF_NO, STUFF_SLOTS))
        return std::string(FieldText(names.stuff[k], sizeof names.stuff[k]));
    const char* mark = p.mark == BANG_MARK ? "!" : p.mark == STAR_MARK ? "*" : "";
    return mark + std::to_string(p.rest);
}

int16_t TextToItem(std::string_view text, const NameTables& names) {
    int plant = -1;
    for (int k = 0; k < names.STUFF_NO && k < STUFF_SLOTS; k++)
        if (text == FieldText(names.stuff[k], sizeof names.stuff[k])) plant = k;
    if (plant >= 0) return int16_t(PLANT_BASE + plant);
    int mark = 0;
    if (!text.empty() && text[0] == '*') mark = STAR_MARK;
    if (!text.empty() && text[0] == '!') mark = BANG_MARK;
    if (mark) text.remove_prefix(1);
    return int16_t(DecimalPrefix(text) + mark);
}

}  // namespace vexmoor
