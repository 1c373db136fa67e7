// Pieces of setup.txt lines that every reader of the file takes the same way.
// A blank is the space character only.
#pragma once

#include <cstdint>
#include <string_view>

#include "number.h"

namespace vexmoor {

// The value of a line: what follows its first ':', after the blanks and line
// breaks that follow the colon. False, and an empty value, when the line has
// no ':'.
inline bool SetupValue(std::string_view line, std::string_view* value) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        *value = {};
        return false;
    }
    size_t i = colon + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\n')) i++;
    *value = line.substr(i);
    return true;
}

inline size_t SkipBlanks(std::string_view s, size_t i) {
    while (i < s.size() && s[i] == ' ') i++;
    return i;
}

// From i to the next blank or line break: a file or system name.
inline std::string_view SetupWord(std::string_view s, size_t i) {
    size_t end = i;
    while (end < s.size() && s[end] != ' ' && s[end] != '\n') end++;
    return s.substr(i, end - i);
}

// Two numbers from i: a token up to the next blank, then, after exactly one
// blank, the token up to the blank after it. Returns where the second ends.
inline size_t ReadNumberPair(std::string_view s, size_t i, int16_t* first, int16_t* second) {
    auto token = [&s](size_t from) { return s.substr(from, s.find(' ', from) - from); };
    std::string_view a = token(i);
    *first = DecimalPrefix(a);
    i += a.size();
    if (i < s.size()) i++;
    std::string_view b = token(i);
    *second = DecimalPrefix(b);
    return i + b.size();
}

// The origin and y direction of an XY value: the number pair, then blanks
// skipped and "UP" for a y that grows upward. `rest` is where that word
// begins. False when nothing but blanks and line breaks follows the x
// origin, so that the line names no y origin.
struct XYOrigin {
    int16_t zerox = 0, zeroy = 0;
    int ydir = 1;
    size_t rest = 0;
};

inline bool ReadXYOrigin(std::string_view value, XYOrigin* xy) {
    xy->rest = SkipBlanks(value, ReadNumberPair(value, 0, &xy->zerox, &xy->zeroy));
    xy->ydir = value.substr(xy->rest, 2) == "UP" ? -1 : 1;
    size_t blank = value.find(' ');
    return blank != std::string_view::npos && value.find_first_not_of(" \n", blank) != std::string_view::npos;
}

}  // namespace vexmoor
