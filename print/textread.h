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

// The name files of the reference sheet: vxname.dat holds a creature number
// and a name word per entry, vxplant.dat a plant abbreviation and a name
// word; "_" in a word stands for a blank (Blanked). Words are cut to
// NAME_WORD_MAX characters.
constexpr size_t NAME_WORD_MAX = 29;

// False at the end of the file or where an entry has no number or no name.
bool ReadCreatureEntry(FILE* f, int* number, std::string& name);

// False at the end of the file; a last abbreviation without its name comes
// with an empty name.
bool ReadPlantEntry(FILE* f, std::string& abbr, std::string& name);

// A name word as it is shown: "_" as a blank, padded with blanks to `width`.
std::string Blanked(std::string word, size_t width = 0);

}  // namespace vexmoor
