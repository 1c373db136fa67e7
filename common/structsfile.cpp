#include "structsfile.h"

#include "textfile.h"

namespace vexmoor {

namespace {
constexpr size_t REST_MAX = 29;  // rest of a structs.dat line, line break included
}  // namespace

bool ReadStructEntry(FILE* f, int* number, std::string& rest) {
    for (;;) {
        bool at_end;
        bool ok = ReadTextNumber(f, number, &at_end);
        if (at_end) return false;
        if (!ReadCutLine(f, rest, REST_MAX)) rest.clear();
        if (ok) return true;
    }
}

}  // namespace vexmoor
