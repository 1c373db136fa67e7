// Line and word reading for the plain-text setting and name files, bounded so
// that no input, however long, writes past a field.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vexmoor {

// Reads like fgets with a buffer of `size` bytes: at most size - 1
// characters, stopping after a line break. A longer line is returned in
// pieces, one per call. size 0 reads the whole line, however long.
// False at the end of the file when nothing was read.
bool ReadLine(FILE* f, std::string& line, size_t size = 0);

// One character the way DOS text mode read it: CR LF arrives as a single line
// break, so files written on DOS read like files written here.
int TextGetc(FILE* f);

// ReadLine over TextGetc: the bound counts CR LF as one character.
bool ReadTextLine(FILE* f, std::string& line, size_t size = 0);

// Reads one word like fscanf("%s"): white space (blanks, tabs, line breaks)
// skipped, then the run of other characters. False at the end of the file.
bool ReadWord(FILE* f, std::string& word);

// Copies at most `size - 1` characters of `text` into the fixed field `field`
// of `size` bytes and NUL-terminates it.
void CopyField(char* field, size_t size, std::string_view text);

// A fixed text field as a string, never reading past the field.
inline std::string_view FieldText(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) n++;
    return std::string_view(field, n);
}

}  // namespace vexmoor
