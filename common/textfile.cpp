/*
 * Takes lines, words and numbers from a stdio stream one character at a time. ReadLine and
 * ReadWord see the raw bytes, while the other readers go through TextGetc, which folds CR LF into
 * one line break. The word and number readers push back the character that ended them, so a
 * ReadCutLine after ReadTextNumber still gets the rest of the same line.
 */
#include "textfile.h"

#include <cstring>
#include <string_view>

#include "number.h"

namespace vexmoor {

namespace {
template <int (*Get)(FILE*)>
bool ReadLineWith(FILE* f, std::string& line, size_t size) {
    line.clear();
    int c;
    // The bound is tested before Get, so a full line takes no character that the next call would
    // miss.
    while ((size == 0 || line.size() + 1 < size) && (c = Get(f)) != EOF) {
        line.push_back(char(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

int PlainGetc(FILE* f) { return getc(f); }
}  // namespace

bool ReadLine(FILE* f, std::string& line, size_t size) { return ReadLineWith<PlainGetc>(f, line, size); }

int TextGetc(FILE* f) {
    int c = getc(f);
    if (c == '\r') {
        int next = getc(f);
        if (next == '\n') return '\n';
        if (next != EOF) ungetc(next, f);
    }
    return c;
}

bool ReadTextLine(FILE* f, std::string& line, size_t size) { return ReadLineWith<TextGetc>(f, line, size); }

bool ReadWord(FILE* f, std::string& word) {
    word.clear();
    int c;
    while ((c = getc(f)) != EOF && (c == ' ' || (c >= '\t' && c <= '\r'))) {}
    while (c != EOF && !(c == ' ' || (c >= '\t' && c <= '\r'))) {
        word.push_back(char(c));
        c = getc(f);
    }
    if (c != EOF) ungetc(c, f);
    return !word.empty();
}

bool ReadCutLine(FILE* f, std::string& line, size_t size) {
    line.clear();
    int c = EOF;
    while (line.size() < size && (c = TextGetc(f)) != EOF && c != '\n') line.push_back(char(c));
    // An empty line still succeeds, since c is then '\n', and so does a last line without a break.
    if (c == EOF && line.empty()) return false;
    if (line.size() == size && c != '\n') {
        // The buffer is full: the line break may still follow; either way
        // the rest of this line is not part of the entry.
        while ((c = TextGetc(f)) != EOF && c != '\n') {}
    }
    return true;
}

bool ReadTextNumber(FILE* f, int* number, bool* at_end) {
    int c;
    while ((c = TextGetc(f)) != EOF && IsNumberSpace(c)) {}
    *at_end = c == EOF;
    if (c == EOF) return false;
    std::string digits;
    if (c == '+' || c == '-') {
        digits.push_back(char(c));
        c = TextGetc(f);
    }
    bool any = false;
    while (c != EOF && IsDecimalDigit(c)) {
        any = true;
        digits.push_back(char(c));
        c = TextGetc(f);
    }
    if (c != EOF) ungetc(c, f);
    // Without a digit `number` keeps its old value; "-12abc" gives -12 and leaves "abc" to be
    // read.
    if (any) *number = DecimalPrefix(digits);
    return any;
}

bool ReadCutWord(FILE* f, std::string& word, size_t size) {
    word.clear();
    int c;
    while ((c = TextGetc(f)) != EOF && IsNumberSpace(c)) {}
    while (c != EOF && !IsNumberSpace(c)) {
        // Characters past `size` are consumed but not kept, so the next read starts after the
        // whole word.
        if (word.size() < size) word.push_back(char(c));
        c = TextGetc(f);
    }
    if (c != EOF) ungetc(c, f);
    return !word.empty();
}

void CopyField(char* field, size_t size, std::string_view text) {
    // With size 0, size - 1 would wrap to a huge bound.
    if (size == 0) return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace vexmoor
