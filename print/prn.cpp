#include "prn.h"

#include <cstdio>
#include <string>

#include "console.h"
#include "printer.h"

namespace vexmoor {

const char* const fontfile[FONTS] = {"hv060ipn.hup", "co060rpn.hup", "vx.fnt", "co100rpn.hup",
                                     "tr140ipn.hup"};
const char* const fontid[FONTS] = {"1010", "1020", "1100", "1030", "1040"};

namespace {

constexpr size_t ESC3_MAX = 39;  // the joined text of PrnEsc3
constexpr int ESC = 27;

// Sends every byte of an open file, from the first to the last.
void SendFile(FILE* f) {
    int c;
    while ((c = getc(f)) != EOF) PortByte(uint8_t(c));
}

}  // namespace

void PrnChar(int c) { PortByte(uint8_t(c)); }

void PrnEsc(std::string_view s) {
    PrnChar(ESC);
    for (char c : s) PrnChar(uint8_t(c));
}

void PrnEsc3(std::string_view s1, std::string_view s2, std::string_view s3) {
    std::string joined = std::string(s1).append(s2).append(s3);
    if (joined.size() > ESC3_MAX) joined.resize(ESC3_MAX);
    PrnEsc(joined);
}

void PrnGoto(int x, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "*p%dx%dY", int16_t(x), int16_t(y));
    PrnEsc(buf);
}

void PrnGotoX(int x) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "*p%dX", int16_t(x));
    PrnEsc(buf);
}

void PrnFont(int i) { PrnEsc3("(", fontid[i], "X"); }

void PrnEject() { PrnChar(12); }

void PrnText(std::string_view text) { PortText(text); }

void MissingFile(std::string_view message) {
    ClosePort();
    throw ProgramEnd(1, std::string(message));
}

void SendFont(const char* file, const char* id) {
    FILE* f = std::fopen(file, "rb");
    if (!f) MissingFile(std::string("can't find file ") + file + "\n");
    PrnEsc3("*c", id, "D");
    SendFile(f);
    PrnEsc3("*c", id, "d5F");
    std::fclose(f);
}

void LoadFonts(int pagecode, int printer) {
    if (printer == 1) {
        PrnEsc("E");
        PrnEsc("*c0F");
        for (int i = 0; i < FONTS; i++) SendFont(fontfile[i], fontid[i]);
        PrnEsc("(s0P");
        PrnFont(FONT_SMALL);
        PrnEsc3("&l", std::to_string(int16_t(pagecode)), "A");
    } else if (printer == 2) {
        PrnEsc("@");
        FILE* f = std::fopen("vxeps.fnt", "rb");
        if (!f) MissingFile("can't find file 'vxeps.fnt'\n");
        SendFile(f);
        std::fclose(f);
    }
}

}  // namespace vexmoor
