#include "textfile.h"

#include <cstring>
#include <string_view>

namespace vexmoor {

namespace {
template <int (*Get)(FILE*)>
bool ReadLineWith(FILE* f, std::string& line, size_t size) {
    line.clear();
    int c;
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
    while ((c = getc(f)) != EOF && (c == ' ' || (c >= '\t' && c <= '\r'))) {
    }
    while (c != EOF && !(c == ' ' || (c >= '\t' && c <= '\r'))) {
        word.push_back(char(c));
        c = getc(f);
    }
    if (c != EOF) ungetc(c, f);
    return !word.empty();
}

void CopyField(char* field, size_t size, std::string_view text) {
    if (size == 0) return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace vexmoor
