#include "toolsetup.h"

#include <cstdio>
#include <string_view>

#include "setupline.h"
#include "textfile.h"

namespace vexmoor {

namespace {

// An XY line without a colon or without a y origin defines nothing.
void ReadXYLine(std::string_view line, ToolSetup& setup) {
    std::string_view value;
    XYOrigin xy;
    if (!SetupValue(line, &value) || !ReadXYOrigin(value, &xy)) return;
    setup.zerox = xy.zerox;
    setup.zeroy = xy.zeroy;
    setup.ydir = xy.ydir;
}

void ReadDbasLine(std::string_view line, ToolSetup& setup) {
    std::string_view value;
    if (!SetupValue(line, &value)) return;
    setup.dbname = std::string(SetupWord(value, 0));
}

}  // namespace

void ReadToolSetup(const char* path, ToolSetup& setup) {
    FILE* f = std::fopen(path, "r");
    if (!f) return;
    std::string line;
    // Whole lines, however long: a piece of a long line must not pass for a line.
    while (ReadTextLine(f, line)) {
        std::string_view l = line;
        if (l[0] == '\n' || l[0] == ';') continue;
        if (l.starts_with("XY")) ReadXYLine(l, setup);
        else if (l.starts_with("DBAS")) ReadDbasLine(l, setup);
    }
    std::fclose(f);
}

size_t FormatInt(int v, char* out) {
    char digits[12];
    size_t n = 0;
    unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    size_t len = 0;
    if (v < 0) out[len++] = '-';
    while (n) out[len++] = digits[--n];
    return len;
}

}  // namespace vexmoor
