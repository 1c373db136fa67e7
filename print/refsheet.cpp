/*
 * Builds the legend sheet in two separate layouts. The LaserJet version sets samples, creatures
 * and plants in columns by cursor position, while the EPSON version runs down the page line by
 * line, with each glyph split over two print lines. Both take terrain and structure names from
 * NameTables and the rest from text files, each closed before the next is opened. Glyph codes must
 * agree with those of the map printouts, or the sheet would explain the wrong symbols. A missing
 * file ends the sheet before its form feed.
 */
#include "refsheet.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "mapprint.h"
#include "namefiles.h"
#include "prn.h"
#include "textfile.h"

namespace vexmoor {

namespace {

constexpr size_t EPS_LINE_MAX = 29;  // lines of vxname.dat and vxplant.dat on the EPSON sheet, line break included
constexpr size_t HP_NAME_WIDTH = 20;
constexpr int EPS_TERRAIN_GROUP = 6;
constexpr int EPS_STRUCT_GROUP = 5;
constexpr int EPS_LIST_PER_LINE = 5;

// A text file of the sheet; null, with the message the editor ends with in
// *error, when it cannot be opened.
FILE* OpenText(const char* name, const char* message, std::string* error) {
    FILE* f = std::fopen(name, "r");
    if (!f) *error = message;
    return f;
}

// Copies a text file to the text channel character by character.
void CopyText(Printout& out, FILE* f) {
    int c;
    while ((c = TextGetc(f)) != EOF) PrnText(out, std::string(1, char(c)));
}

// Sample of one glyph of font 2 with its name on the LaserJet sheet.
void SampleHP(Printout& out, int x, int glyph, const char* name) {
    // Only x is set, so samples follow one another downwards. The 32 dots moved down for the name
    // are taken back after its line break, leaving a net step of one line.
    PrnGotoX(out, x);
    PrnFont(out, FONT_SYMBOLS);
    PrnChar(out, glyph);
    PrnFont(out, FONT_TEXT);
    PrnEsc(out, "*p+32Y");
    PrnText(out, std::string(" ") + name + "\n\r");
    PrnEsc(out, "*p-32Y");
}

void HeadingHP(Printout& out, int x, int y, const char* text) {
    PrnGoto(out, x, y);
    PrnEsc(out, "&d3D");
    PrnText(out, text);
    PrnEsc(out, "&d@");
}

// Two glyph characters of the user-defined set in pica, then a field.
void SampleEps(Printout& out, int left, int right, std::string_view text, int width) {
    // Set and mode are chosen for each sample because EpsField leaves the built-in set and
    // condensed elite selected.
    PrnEsc(out, "%1");
    PrnEsc(out, "!\x18");
    PrnChar(out, left);
    PrnChar(out, right);
    EpsField(out, text, width);
}

// Lines of vxname.dat or vxplant.dat as fields, five to a line.
void ListEps(Printout& out, FILE* f) {
    std::string line;
    int fields = 0;
    while (ReadCutLine(f, line, EPS_LINE_MAX)) {
        EpsField(out, Blanked(line), 25);
        if (++fields % EPS_LIST_PER_LINE == 0) PrnChar(out, '\n');
    }
    // Only a part-filled last line needs its own line feed: seven names leave two on it, while ten
    // or none add nothing here.
    if (fields % EPS_LIST_PER_LINE != 0) PrnChar(out, '\n');
}

}  // namespace

void EpsField(Printout& out, std::string_view text, int width) {
    PrnEsc(out, "%0");
    PrnEsc(out, "!\x1D");
    std::string field = " " + std::string(text);
    if (field.size() < size_t(width)) field.resize(size_t(width), ' ');
    out.bytes.append(field);
}

bool RefSheetHP(Printout& out, const NameTables& names, std::string* error) {
    PrnFont(out, FONT_TITLE);
    PrnGotoX(out, 0);
    PrnText(out, "Vexmoor\n\r");
    PrnText(out, "Map Reference Sheet\n\r");
    PrnFont(out, FONT_TEXT);

    HeadingHP(out, 1000, 100, "Terrain types: \n\r");
    // Entry 0 is skipped; 33 + t is the code PrintRowHP sends for terrain t.
    for (int t = 1; t < names.TERRAIN; t++) SampleHP(out, 1000, 33 + t, names.tername[t]);
    HeadingHP(out, 1500, 100, "Structures: \n\r");
    for (int s = 1; s < names.STRUCTURE; s++) SampleHP(out, 1500, 50 + s, names.buiname[s]);
    PrnGotoX(out, 1000);
    // The move is relative: the sample lands 140 dots above where the structure list ended, but in
    // the terrain column.
    PrnEsc(out, "*p-140Y");
    PrnFont(out, FONT_SYMBOLS);
    PrnChar(out, '[');
    PrnFont(out, FONT_TEXT);
    PrnEsc(out, "*p+32Y");
    PrnText(out, " scouted square\n\r");
    PrnEsc(out, "*p-32Y");

    HeadingHP(out, 0, 200, "\n\rCreatures:                      \n\r");
    PrnFont(out, FONT_SMALL);
    FILE* f = OpenText("vxname.dat", "Can't find file vxname.dat\n", error);
    if (!f) return false;
    int n;
    std::string w;
    for (;;) {
        if (!ReadCreatureEntry(f, &n, w)) break;
        PrnText(out, "#" + std::to_string(int16_t(n)) + ": " + Blanked(w, HP_NAME_WIDTH));
        // Reads the second entry of the pair; with an odd number of creatures the line is closed
        // here.
        if (!ReadCreatureEntry(f, &n, w)) {
            PrnText(out, "\n\r");
            break;
        }
        PrnText(out, "   #" + std::to_string(int16_t(n)) + ": " + Blanked(w, HP_NAME_WIDTH) + "\n\r");
    }
    std::fclose(f);

    PrnGoto(out, 1000, 1300);
    PrnEsc(out, "&d3D");
    PrnFont(out, FONT_TEXT);
    PrnText(out, "Plants & other stuffs (italics): \n\r");
    PrnEsc(out, "&d@");
    PrnFont(out, FONT_SMALL);
    f = OpenText("vxplant.dat", "Can't find file vxplant.dat\n", error);
    if (!f) return false;
    std::string abbr, name;
    while (ReadPlantEntry(f, abbr, name)) {
        // Each line break returns the cursor to the left margin, so x is set again for every
        // entry.
        PrnGotoX(out, 1000);
        PrnText(out, Blanked(abbr, HP_NAME_WIDTH));
        PrnText(out, "         " + Blanked(name, HP_NAME_WIDTH) + "\n\r");
    }
    std::fclose(f);

    PrnFont(out, FONT_TEXT);
    // Moves the left margin to column 37, so the carriage returns in the copied text come back
    // there. It is set to 0 again before the eject, or later pages would keep it.
    PrnEsc(out, "&a37L");
    PrnText(out, "\n\n");
    f = OpenText("vxreadit.txt", "can't find file vxreadit.txt\n", error);
    if (!f) return false;
    CopyText(out, f);
    PrnText(out, "\n\r");
    PrnEsc(out, "&a0L");
    std::fclose(f);
    PrnEject(out);
    return true;
}

bool RefSheetEps(Printout& out, const NameTables& names, std::string* error) {
    PrnEsc(out, "@");
    PrnEsc(out, "!(");
    PrnEsc(out, "A\x0C");
    PrnText(out, "Vexmoor\n");
    PrnText(out, "Map Reference Sheet\n");

    PrnEsc(out, "!\x88");
    PrnText(out, "Terrain types: \n");
    PrnEsc(out, "A\x08");
    // Start index of the last group of six: a TERRAIN of 14 means 13 samples, and 12 / 6 * 6 = 12.
    // With no samples it is -1, which the loop never meets and the test after it catches.
    const int last_group = names.TERRAIN - 1 > 0 ? (names.TERRAIN - 2) / EPS_TERRAIN_GROUP * EPS_TERRAIN_GROUP : -1;
    for (int g = 0; g < names.TERRAIN - 1; g += EPS_TERRAIN_GROUP) {
        const int end = std::min(g + EPS_TERRAIN_GROUP, names.TERRAIN - 1);
        for (int t = g + 1; t <= end; t++) SampleEps(out, 4 * t + 33, 4 * t + 34, names.tername[t], 16);
        PrnChar(out, '\n');
        // The lower halves. Their blank fields are as wide as the names above, which keeps each
        // pair under its upper half for names of up to 15 characters.
        for (int t = g + 1; t <= end; t++) SampleEps(out, 4 * t + 35, 4 * t + 36, " ", 16);
        // The scouted mark is shown once, after the last group's samples.
        if (g == last_group) SampleEps(out, 34, 162, "scouted square", 16);
        PrnChar(out, '\n');
    }
    if (last_group < 0) {
        SampleEps(out, 34, 162, "scouted square", 16);
        PrnChar(out, '\n');
    }

    PrnEsc(out, "A\x0C\n");
    PrnEsc(out, "!\x88");
    PrnText(out, "Structures: \n");
    PrnEsc(out, "A\x08");
    // Codes come from EpsStructGlyph as on the map, so types from 22 on show the same neutral
    // glyph here.
    for (int g = 0; g < names.STRUCTURE - 1; g += EPS_STRUCT_GROUP) {
        const int end = std::min(g + EPS_STRUCT_GROUP, names.STRUCTURE - 1);
        for (int s = g + 1; s <= end; s++)
            SampleEps(out, EpsStructGlyph(s, 0), EpsStructGlyph(s, 1), names.buiname[s], 22);
        PrnChar(out, '\n');
        for (int s = g + 1; s <= end; s++) SampleEps(out, EpsStructGlyph(s, 2), EpsStructGlyph(s, 3), " ", 22);
        PrnChar(out, '\n');
    }

    PrnEsc(out, "%0");
    PrnEsc(out, "A\x0C");
    PrnEsc(out, "!\x88");
    // Mode 0x88 includes underlining, so the trailing blanks carry the line on beyond the word.
    PrnText(out, "\nCreatures:" + std::string(49, ' ') + "\n");
    PrnEsc(out, "A\x09");
    PrnEsc(out, "!\x1D");
    FILE* f = OpenText("vxname.dat", "Can't find file vxname.dat\n", error);
    if (!f) return false;
    ListEps(out, f);
    std::fclose(f);

    PrnEsc(out, "A\x0C\n");
    PrnEsc(out, "!\x88");
    PrnText(out, "\nPlants & other stuffs (italics):" + std::string(26, ' ') + "\n");
    PrnEsc(out, "A\x09");
    PrnEsc(out, "!\x1D");
    f = OpenText("vxplant.dat", "Can't find file vxplant.dat\n", error);
    if (!f) return false;
    ListEps(out, f);
    std::fclose(f);

    PrnEsc(out, "!\x0C");
    PrnText(out, "\n\n");
    f = OpenText("vxreadit.txt", "can't find file vxreadit.txt\n", error);
    if (!f) return false;
    CopyText(out, f);
    PrnText(out, "\n");
    std::fclose(f);
    PrnEject(out);
    return true;
}

}  // namespace vexmoor
