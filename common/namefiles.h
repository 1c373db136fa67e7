// vxname.dat and vxplant.dat as the reference sheet and drawgrid's server
// read them: vxname.dat holds a creature number and a name word per entry,
// vxplant.dat a plant abbreviation and a name word; "_" in a word stands for
// a blank (Blanked). Words are cut to NAME_WORD_MAX characters.
#pragma once

#include <cstdio>
#include <string>

namespace vexmoor {

constexpr size_t NAME_WORD_MAX = 29;

// False at the end of the file or where an entry has no number or no name.
bool ReadCreatureEntry(FILE* f, int* number, std::string& name);

// False at the end of the file; a last abbreviation without its name comes
// with an empty name.
bool ReadPlantEntry(FILE* f, std::string& abbr, std::string& name);

// A name word as it is shown: "_" as a blank, padded with blanks to `width`.
std::string Blanked(std::string word, size_t width = 0);

}  // namespace vexmoor
