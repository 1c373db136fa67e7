// structs.dat, the descriptions of numbered structures, as the printouts'
// legend and drawgrid's server read it.
#pragma once

#include <cstdio>
#include <string>

namespace vexmoor {

// The next structs.dat entry: its number and the rest of its line (the
// description, with the blanks before it, cut to 29 characters). Lines that
// do not begin with a number are passed over. False at the end of the file.
bool ReadStructEntry(FILE* f, int* number, std::string& rest);

}  // namespace vexmoor
