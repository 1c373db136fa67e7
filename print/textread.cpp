/*
 * Reads characters, lines, numbers and words from a C stream, folding CR LF into one LF. The line,
 * number and word readers take their input through GetTextChar, so a line break looks the same to
 * each of them. Number and word reads push back the character that ended them, and the next call
 * starts on it; a line read consumes its break.
 */
#include "textread.h"

#include "number.h"

namespace vexmoor {

namespace {
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
}  // namespace

int GetTextChar(FILE* f) {
    int c = getc(f);
    if (c == '\r') {
        int d = getc(f);
        if (d == '\n') return d;
        if (d != EOF) ungetc(d, f);
    }
    return c;
}

bool ReadCutLine(FILE* f, std::string& line, size_t size) {
    line.clear();
    int c = EOF;
    while (line.size() < size && (c = GetTextChar(f)) != EOF && c != '\n') line.push_back(char(c));
    // A blank line also leaves `line` empty, but c is then '\n', so it still counts as a line.
    if (c == EOF && line.empty()) return false;
    if (line.size() == size && c != '\n') {
        // The buffer is full: the line break may still follow; either way
        // the rest of this line is not part of the entry.
        while ((c = GetTextChar(f)) != EOF && c != '\n') {
        }
    }
    return true;
}

bool ReadNumber(FILE* f, int* number, bool* at_end) {
    int c;
    while ((c = GetTextChar(f)) != EOF && IsSpace(c)) {
    }
    *at_end = c == EOF;
    if (c == EOF) return false;
    std::string digits;
    if (c == '+' || c == '-') {
        digits.push_back(char(c));
        c = GetTextChar(f);
    }
    bool any = false;
    while (c != EOF && IsDigit(c)) {
        any = true;
        digits.push_back(char(c));
        c = GetTextChar(f);
    }
    if (c != EOF) ungetc(c, f);
    if (any) *number = DecimalPrefix(digits);
    return any;
}

bool ReadCutWord(FILE* f, std::string& word, size_t size) {
    word.clear();
    int c;
    while ((c = GetTextChar(f)) != EOF && IsSpace(c)) {
    }
    while (c != EOF && !IsSpace(c)) {
        // Characters past `size` are read but dropped: with size 3, "abcde" gives "abc" and the
        // next read starts after the "e".
        if (word.size() < size) word.push_back(char(c));
        c = GetTextChar(f);
    }
    if (c != EOF) ungetc(c, f);
    return !word.empty();
}

}  // namespace vexmoor
