// What the tools take from setup.txt: the database name of the DBAS line and
// the coordinate system of the last XY line. Unlike the editor they keep no
// table of systems and say nothing about other lines.
#pragma once

#include <cstdint>
#include <string>

namespace vexmoor {

struct ToolSetup {
    int16_t zerox = 0, zeroy = 0;
    int ydir = 1;
    std::string dbname;  // empty when no DBAS line names one
};

// Reads `path` if it can be opened; a missing file leaves the defaults.
void ReadToolSetup(const char* path, ToolSetup& setup);

// A database position as the user sees it, in the 16-bit arithmetic of the
// map's coordinates.
inline int ShownColumn(const ToolSetup& s, int x) { return int16_t(x - s.zerox); }
inline int ShownRow(const ToolSetup& s, int y) { return int16_t((y - s.zeroy) * s.ydir); }

// Decimal text of v into out (at least 12 bytes); returns the length. The
// tools print coordinates by the million, faster than through printf.
size_t FormatInt(int v, char* out);

}  // namespace vexmoor
