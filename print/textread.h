// Reading the printouts' text files the way a DOS text stream read them: a
// CR LF line break reads as a single LF. Every read is bounded.
#pragma once

#include <cstdio>
#include <string>

namespace vexmoor {

// One character; CR LF comes as LF. EOF at the end of the file.
int GetTextChar(FILE* f);

// Reads like fgets with a buffer of size + 1 bytes (at most `size`
// characters, a line break among them included) and drops the rest of a
// longer line, so that every call takes exactly one line. The line break is
// not kept.
// False at the end of the file when nothing was read.
bool ReadCutLine(FILE* f, std::string& line, size_t size);

// A number like fscanf("%d"): white space skipped, an optional sign, digits,
// held in 16 bits. False, having consumed nothing but white space and a
// sign, when no digit follows; false at the end of the file.
bool ReadNumber(FILE* f, int* number, bool* at_end);

// A word like fscanf("%s"), cut to `size` characters. False at the end of
// the file.
bool ReadCutWord(FILE* f, std::string& word, size_t size);

}  // namespace vexmoor
