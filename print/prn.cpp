/*
 * Appends printer commands, text and font files to Printout.bytes in the order the printer must
 * receive them; no port is opened here. Commands pass through PrnEsc, which adds them untouched,
 * while PrnText puts a carriage return before each line feed. What LoadFonts makes has to reach
 * the printer before a page that selects the downloaded fonts.
 */
#include "prn.h"

#include <cstdio>

namespace vexmoor {

// Both tables are indexed by the FONT_ constants, so their order must agree: FONT_SYMBOLS is
// vx.fnt under ID 1100.
const char* const fontfile[FONTS] = {"hv060ipn.hup", "co060rpn.hup", "vx.fnt", "co100rpn.hup", "tr140ipn.hup"};
const char* const fontid[FONTS] = {"1010", "1020", "1100", "1030", "1040"};

namespace {

constexpr size_t ESC3_MAX = 39;  // the joined text of PrnEsc3
constexpr int ESC = 27;

// Sends every byte of an open file, from the first to the last.
void SendFile(Printout& out, FILE* f) {
    int c;
    while ((c = getc(f)) != EOF) out.bytes.push_back(char(c));
}

}  // namespace

void PrnChar(Printout& out, int c) { out.bytes.push_back(char(uint8_t(c))); }

void PrnEsc(Printout& out, std::string_view s) {
    PrnChar(out, ESC);
    out.bytes.append(s);
}

void PrnEsc3(Printout& out, std::string_view s1, std::string_view s2, std::string_view s3) {
    std::string joined = std::string(s1).append(s2).append(s3);
    if (joined.size() > ESC3_MAX) joined.resize(ESC3_MAX);
    PrnEsc(out, joined);
}

// The lower-case x lets PCL join both moves in one sequence, which the capital Y ends; 300 and 0
// give *p300x0Y after the ESC.
void PrnGoto(Printout& out, int x, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "*p%dx%dY", int16_t(x), int16_t(y));
    PrnEsc(out, buf);
}

void PrnGotoX(Printout& out, int x) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "*p%dX", int16_t(x));
    PrnEsc(out, buf);
}

void PrnFont(Printout& out, int i) { PrnEsc3(out, "(", fontid[i], "X"); }

void PrnEject(Printout& out) { PrnChar(out, 12); }

void PrnText(Printout& out, std::string_view text) {
    for (char c : text) {
        if (c == '\n') out.bytes.push_back('\r');
        out.bytes.push_back(c);
    }
}

// The ID has to be set before the font data arrives, and the closing 5F makes the font permanent,
// so that it outlasts a printer reset.
bool SendFont(Printout& out, const char* file, const char* id, std::string* error) {
    FILE* f = std::fopen(file, "rb");
    if (!f) {
        *error = std::string("can't find file ") + file + "\n";
        return false;
    }
    PrnEsc3(out, "*c", id, "D");
    SendFile(out, f);
    PrnEsc3(out, "*c", id, "d5F");
    std::fclose(f);
    return true;
}

bool LoadFonts(Printout& out, int pagecode, int printer, std::string* error) {
    if (printer == 1) {
        PrnEsc(out, "E");
        // Deletes the soft fonts the printer still holds before their IDs are used again.
        PrnEsc(out, "*c0F");
        for (int i = 0; i < FONTS; i++)
            if (!SendFont(out, fontfile[i], fontid[i], error)) return false;
        PrnEsc(out, "(s0P");
        PrnFont(out, FONT_SMALL);
        PrnEsc3(out, "&l", std::to_string(int16_t(pagecode)), "A");
    } else if (printer == 2) {
        PrnEsc(out, "@");
        FILE* f = std::fopen("vxeps.fnt", "rb");
        if (!f) {
            *error = "can't find file 'vxeps.fnt'\n";
            return false;
        }
        SendFile(out, f);
        std::fclose(f);
    }
    return true;
}

}  // namespace vexmoor
