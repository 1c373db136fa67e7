#include "refsheet.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "mapprint.h"
#include "prn.h"
#include "textfile.h"

namespace vexmoor {

namespace {

constexpr size_t WORD_MAX = 29;     // name words of vxname.dat and vxplant.dat
constexpr size_t EPS_LINE_MAX = 29;     // their lines on the EPSON sheet, line break included
constexpr size_t HP_NAME_WIDTH = 20;
constexpr int EPS_TERRAIN_GROUP = 6;
constexpr int EPS_STRUCT_GROUP = 5;
constexpr int EPS_LIST_PER_LINE = 5;

FILE* OpenOrEnd(const char* name, const char* message) {
    FILE* f = std::fopen(name, "r");
    if (!f) MissingFile(message);
    return f;
}

// "_" stands for a blank; padded with blanks to `width`.
std::string Blanked(std::string word, size_t width = 0) {
    std::replace(word.begin(), word.end(), '_', ' ');
    if (word.size() < width) word.resize(width, ' ');
    return word;
}

// Copies a text file to the text channel character by character.
void CopyText(FILE* f) {
    int c;
    while ((c = TextGetc(f)) != EOF) PrnText(std::string(1, char(c)));
}

// Sample of one glyph of font 2 with its name on the LaserJet sheet.
void SampleHP(int x, int glyph, const char* name) {
    PrnGotoX(x);
    PrnFont(FONT_SYMBOLS);
    PrnChar(glyph);
    PrnFont(FONT_TEXT);
    PrnEsc("*p+32Y");
    PrnText(std::string(" ") + name + "\n\r");
    PrnEsc("*p-32Y");
}

void HeadingHP(int x, int y, const char* text) {
    PrnGoto(x, y);
    PrnEsc("&d3D");
    PrnText(text);
    PrnEsc("&d@");
}

// Two glyph characters of the user-defined set in pica, then a field.
void SampleEps(int left, int right, std::string_view text, int width) {
    PrnEsc("%1");
    PrnEsc("!\x18");
    PrnChar(left);
    PrnChar(right);
    EpsField(text, width);
}

// Lines of vxname.dat or vxplant.dat as fields, five to a line.
void ListEps(FILE* f) {
    std::string line;
    int fields = 0;
    while (ReadCutLine(f, line, EPS_LINE_MAX)) {
        EpsField(Blanked(line), 25);
        if (++fields % EPS_LIST_PER_LINE == 0) PrnChar('\n');
    }
    if (fields % EPS_LIST_PER_LINE != 0) PrnChar('\n');
}

}  // namespace

void EpsField(std::string_view text, int width) {
    PrnEsc("%0");
    PrnEsc("!\x1D");
    std::string field = " " + std::string(text);
    if (field.size() < size_t(width)) field.resize(size_t(width), ' ');
    for (char c : field) PrnChar(uint8_t(c));
}

void RefSheetHP(const NameTables& names) {
    PrnFont(FONT_TITLE);
    PrnGotoX(0);
    PrnText("Vexmoor\n\r");
    PrnText("Map Reference Sheet\n\r");
    PrnFont(FONT_TEXT);

    HeadingHP(1000, 100, "Terrain types: \n\r");
    for (int t = 1; t < names.TERRAIN; t++) SampleHP(1000, 33 + t, names.tername[t]);
    HeadingHP(1500, 100, "Structures: \n\r");
    for (int s = 1; s < names.STRUCTURE; s++) SampleHP(1500, 50 + s, names.buiname[s]);
    PrnGotoX(1000);
    PrnEsc("*p-140Y");
    PrnFont(FONT_SYMBOLS);
    PrnChar('[');
    PrnFont(FONT_TEXT);
    PrnEsc("*p+32Y");
    PrnText(" scouted square\n\r");
    PrnEsc("*p-32Y");

    HeadingHP(0, 200, "\n\rCreatures:                      \n\r");
    PrnFont(FONT_SMALL);
    FILE* f = OpenOrEnd("vxname.dat", "Can't find file vxname.dat\n");
    int n;
    std::string w;
    for (;;) {
        bool at_end;
        if (!ReadNumber(f, &n, &at_end) || !ReadCutWord(f, w, WORD_MAX)) break;
        PrnText("#" + std::to_string(int16_t(n)) + ": " + Blanked(w, HP_NAME_WIDTH));
        if (!ReadNumber(f, &n, &at_end) || !ReadCutWord(f, w, WORD_MAX)) {
            PrnText("\n\r");
            break;
        }
        PrnText("   #" + std::to_string(int16_t(n)) + ": " + Blanked(w, HP_NAME_WIDTH) + "\n\r");
    }
    std::fclose(f);

    PrnGoto(1000, 1300);
    PrnEsc("&d3D");
    PrnFont(FONT_TEXT);
    PrnText("Plants & other stuffs (italics): \n\r");
    PrnEsc("&d@");
    PrnFont(FONT_SMALL);
    f = OpenOrEnd("vxplant.dat", "Can't find file vxplant.dat\n");
    std::string abbr, name;
    while (ReadCutWord(f, abbr, WORD_MAX)) {
        // A last word without its name still prints.
        if (!ReadCutWord(f, name, WORD_MAX)) name.clear();
        PrnGotoX(1000);
        PrnText(Blanked(abbr, HP_NAME_WIDTH));
        PrnText("         " + Blanked(name, HP_NAME_WIDTH) + "\n\r");
    }
    std::fclose(f);

    PrnFont(FONT_TEXT);
    PrnEsc("&a37L");
    PrnText("\n\n");
    f = OpenOrEnd("vxreadit.txt", "can't find file vxreadit.txt\n");
    CopyText(f);
    PrnText("\n\r");
    PrnEsc("&a0L");
    std::fclose(f);
    PrnEject();
}

void RefSheetEps(const NameTables& names) {
    PrnEsc("@");
    PrnEsc("!(");
    PrnEsc("A\x0C");
    PrnText("Vexmoor\n");
    PrnText("Map Reference Sheet\n");

    PrnEsc("!\x88");
    PrnText("Terrain types: \n");
    PrnEsc("A\x08");
    const int last_group = names.TERRAIN - 1 > 0 ? (names.TERRAIN - 2) / EPS_TERRAIN_GROUP * EPS_TERRAIN_GROUP : -1;
    for (int g = 0; g < names.TERRAIN - 1; g += EPS_TERRAIN_GROUP) {
        const int end = std::min(g + EPS_TERRAIN_GROUP, names.TERRAIN - 1);
        for (int t = g + 1; t <= end; t++) SampleEps(4 * t + 33, 4 * t + 34, names.tername[t], 16);
        PrnChar('\n');
        for (int t = g + 1; t <= end; t++) SampleEps(4 * t + 35, 4 * t + 36, " ", 16);
        // The scouted mark is shown once, after the last group's samples.
        if (g == last_group) SampleEps(34, 162, "scouted square", 16);
        PrnChar('\n');
    }
    if (last_group < 0) {
        SampleEps(34, 162, "scouted square", 16);
        PrnChar('\n');
    }

    PrnEsc("A\x0C\n");
    PrnEsc("!\x88");
    PrnText("Structures: \n");
    PrnEsc("A\x08");
    for (int g = 0; g < names.STRUCTURE - 1; g += EPS_STRUCT_GROUP) {
        const int end = std::min(g + EPS_STRUCT_GROUP, names.STRUCTURE - 1);
        for (int s = g + 1; s <= end; s++)
            SampleEps(EpsStructGlyph(s, 0), EpsStructGlyph(s, 1), names.buiname[s], 22);
        PrnChar('\n');
        for (int s = g + 1; s <= end; s++) SampleEps(EpsStructGlyph(s, 2), EpsStructGlyph(s, 3), " ", 22);
        PrnChar('\n');
    }

    PrnEsc("%0");
    PrnEsc("A\x0C");
    PrnEsc("!\x88");
    PrnText("\nCreatures:" + std::string(49, ' ') + "\n");
    PrnEsc("A\x09");
    PrnEsc("!\x1D");
    FILE* f = OpenOrEnd("vxname.dat", "Can't find file vxname.dat\n");
    ListEps(f);
    std::fclose(f);

    PrnEsc("A\x0C\n");
    PrnEsc("!\x88");
    PrnText("\nPlants & other stuffs (italics):" + std::string(26, ' ') + "\n");
    PrnEsc("A\x09");
    PrnEsc("!\x1D");
    f = OpenOrEnd("vxplant.dat", "Can't find file vxplant.dat\n");
    ListEps(f);
    std::fclose(f);

    PrnEsc("!\x0C");
    PrnText("\n\n");
    f = OpenOrEnd("vxreadit.txt", "can't find file vxreadit.txt\n");
    CopyText(f);
    PrnText("\n");
    std::fclose(f);
    PrnEject();
}

}  // namespace vexmoor
