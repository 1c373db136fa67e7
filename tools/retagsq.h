// retagsq: writes a copy of a database with its item codes rewritten by a
// conversion list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexmoor {

constexpr int MAX_PAIRS = 1000;

struct CodePair {
    int16_t source, dest;  // old code, new code
};

// One list line: two decimal numbers; an unreadable first number leaves both
// halves 0, an unreadable second one its half.
CodePair ReadPair(const std::string& line);

// The conversion as a table over every 16-bit code: the first pair naming a
// code decides, and the new code is not looked up again.
std::vector<int16_t> ConversionTable(const std::vector<CodePair>& pairs);

int RunRetagsq(int argc, char** argv);

}  // namespace vexmoor
