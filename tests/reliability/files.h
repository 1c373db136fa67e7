// Databases, damaged ones among them, and the other files the programs need,
// for tests that run the built programs in a prepared directory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "mapbytes.h"
#include "run_program.h"
#include "square.h"

namespace vexmoor {

// A header of YY x XX followed by `squares` records (every field of record k
// set from k, so that a changed byte shows).
inline std::string MapWith(int YY, int XX, int64_t squares) {
    std::string db = MapHeaderBytes(XX, YY);
    db.reserve(size_t(HEADER_BYTES + SQUARE_BYTES * squares));
    for (int64_t k = 0; k < squares; k++)
        db += SquareBytes(square{uint8_t(1 + k % 3), uint8_t(k % 5), {int16_t(1 + k % 7), 0, int16_t(900 + k % 2)}});
    return db;
}

inline std::string Map(int XX, int YY) { return MapWith(YY, XX, int64_t{XX} * YY); }

// The name files huntgrid and the editor read, from the demo island.
inline void PutNameFiles(const std::string& dir) {
    for (const char* name : {"terrain.dat", "plants.dat", "vxmoor.mnu"}) {
        std::string source = SourcePath(std::string("data/") + name);
        if (access(source.c_str(), R_OK) == 0) WriteFile(dir + "/" + name, ReadFile(source));
    }
}

inline bool Built(const std::string& program) { return access(BinPath(program).c_str(), X_OK) == 0; }

// What a program printed after its banner (and other fixed lines), with the
// line breaks that open it taken off.
inline std::string After(const std::string& out, const std::string& prefix) {
    std::string rest = out.compare(0, prefix.size(), prefix) == 0 ? out.substr(prefix.size()) : out;
    size_t start = rest.find_first_not_of("\r\n");
    return start == std::string::npos ? "" : rest.substr(start);
}

// One line, naming `name`.
inline bool OneLineNaming(const std::string& text, const std::string& name) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1 &&
           text.find(name) != std::string::npos;
}

inline int64_t FileSizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

}  // namespace vexmoor
