// Map databases as bytes, for every test that builds, reads or changes one:
// the one builder of the tests (the fuzz targets have their own).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "square.h"

namespace vexmoor {

// A database of XX x YY squares, square (x, y) given by `at`; every square
// empty without it.
std::string MapBytes(int XX, int YY, const std::function<square(int x, int y)>& at = nullptr);

// The same, empty but for the squares given by their (x, y).
std::string MapBytes(int XX, int YY, const std::map<std::pair<int, int>, square>& squares);

inline std::string EmptyMap(int XX, int YY) { return MapBytes(XX, YY); }

// The pieces, for files that are not whole databases: a header that says XX
// x YY squares, and one square record.
std::string MapHeaderBytes(int XX, int YY);
std::string SquareBytes(const square& s);

// A database's height as its header says it, and its square (x, y), read
// or written in the bytes.
int MapHeight(const std::string& db);
square SquareAt(const std::string& db, int x, int y);
void PutSquare(std::string& db, int x, int y, const square& s);

// A varied square for large maps: every field changes from seed to seed.
square Varied(uint32_t seed);

// Where two large byte strings first differ, -1 when they are equal: a
// failure message that stays small.
int64_t FirstDifference(const std::string& a, const std::string& b);

inline bool operator==(const square& a, const square& b) {
    return a.ter == b.ter && a.bui == b.bui && a.item[0] == b.item[0] && a.item[1] == b.item[1] &&
           a.item[2] == b.item[2];
}

}  // namespace vexmoor
