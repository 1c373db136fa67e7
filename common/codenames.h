// The names of terrain and structure codes as terrain.dat gives them, and the
// one way a code past its tables is named.
#pragma once

#include <string>
#include <string_view>

#include "tables.h"

namespace vexmoor {

// Terrain t's full name; past the table, `past` and the number ("Terrain 20").
std::string TerrainName(const NameTables& names, int t, std::string_view past = "Terrain ");

// Structure b's full name; past the table, `past` and the number.
std::string StructureName(const NameTables& names, int b, std::string_view past = "Structure ");

// The two-character abbreviations: empty for a slot past the names read,
// "??" past the tables.
std::string TerrainAbbr(const NameTables& names, int t);
std::string StructureAbbr(const NameTables& names, int b);

}  // namespace vexmoor
