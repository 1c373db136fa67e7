// Line, word and number reading for the plain-text setting, name and
// printout files, bounded so that no input, however long, writes past a field.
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

// Reads like fgets over TextGetc with a buffer of size + 1 bytes (at most
// `size` characters, a line break among them included) and drops the rest of
// a longer line, so that every call takes exactly one line. The line break
// is not kept. False at the end of the file when nothing was read.
bool ReadCutLine(FILE* f, std::string& line, size_t size);

// A number like fscanf("%d") over TextGetc: white space skipped, an optional
// sign, digits, read as DecimalPrefix reads them (in 16 bits). False, having
// consumed nothing but white space and a sign, when no digit follows; false
// at the end of the file, with *at_end set.
bool ReadTextNumber(FILE* f, int* number, bool* at_end);

// A word like fscanf("%s") over TextGetc, cut to `size` characters. False at
// the end of the file.
bool ReadCutWord(FILE* f, std::string& word, size_t size);

// Copies at most `size - 1` characters of `text` into the fixed field `field`
// of `size` bytes and NUL-terminates it.
void CopyField(char* field, size_t size, std::string_view text);

// Whether `text` holds nothing but blanks (an empty text does).
inline bool AllBlanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// A fixed text field as a string, never reading past the field.
inline std::string_view FieldText(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) n++;
    return std::string_view(field, n);
}

}  // namespace vexmoor
