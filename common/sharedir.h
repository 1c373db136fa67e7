// Where the suite's data files and printer fonts are: share/vexmoor, found
// from the running program's own place (../share/vexmoor from bin/), so the
// same path works in the build folder and under any install prefix.
#pragma once

#include <string>

namespace vexmoor {

// The folder of the running program, ending in '/', or empty when the
// program cannot tell where it runs from (no /proc). The suite's programs
// lie side by side in it.
std::string ProgramFolder();

// The folder's path, or empty when the program cannot tell where it runs
// from (no /proc).
std::string SharedDataDir();

}  // namespace vexmoor
