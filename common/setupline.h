// Pieces of setup.txt lines that every reader of the file takes the same way.
// A blank is the space character only.
#pragma once

#include <cstdint>
#include <string_view>

#include "number.h"

// The value of a line: what follows its first ':', after the blanks and line
// breaks that follow the colon. False when the line has no ':'.
inline bool SetupValue(std::string_view line, std::string_view* value) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    size_t i = colon + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\n')) i++;
    *value = line.substr(i);
    return true;
}

// The numbers of an XY value: the x origin up to the first blank, the y
// origin from right after that one blank to the next blank; then blanks are
// skipped and "UP" means that y grows upward. `rest` is where the y direction
// word begins. False when no blank follows the x origin: the y origin is
// then missing.
struct XYOrigin {
    int16_t zerox = 0, zeroy = 0;
    int ydir = 1;
    size_t rest = 0;
};

inline bool ReadXYOrigin(std::string_view value, XYOrigin* xy) {
    size_t blank = value.find(' ');
    if (blank == std::string_view::npos) return false;
    xy->zerox = DecimalValue(value.substr(0, blank));
    size_t ystart = blank + 1;
    size_t yend = value.find(' ', ystart);
    if (yend == std::string_view::npos) yend = value.size();
    xy->zeroy = DecimalValue(value.substr(ystart, yend - ystart));
    size_t i = yend;
    while (i < value.size() && value[i] == ' ') i++;
    xy->ydir = value.substr(i, 2) == "UP" ? -1 : 1;
    xy->rest = i;
    return true;
}
