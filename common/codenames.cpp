/*
 * Turns terrain and structure codes into text from the name tables, checking the range before
 * indexing, so a code outside them gets substitute text.
 */
#include "codenames.h"

#include "textfile.h"

namespace vexmoor {

namespace {

constexpr char PAST_TABLE_ABBR[] = "??";

std::string PastTable(std::string_view past, int code) { return std::string(past) + std::to_string(code); }

}  // namespace

// With `past` as "#", code -1 gives "#-1".
std::string TerrainName(const NameTables& names, int t, std::string_view past) {
    if (t < 0 || t >= names.TERRAIN) return PastTable(past, t);
    // sizeof gives the field's width only while the rows are arrays, not pointers.
    return std::string(FieldText(names.tername[t], sizeof names.tername[t]));
}

std::string StructureName(const NameTables& names, int b, std::string_view past) {
    if (b < 0 || b >= names.STRUCTURE) return PastTable(past, b);
    return std::string(FieldText(names.buiname[b], sizeof names.buiname[b]));
}

std::string TerrainAbbr(const NameTables& names, int t) {
    if (t < 0 || t >= TERRAIN_MAX) return PAST_TABLE_ABBR;
    return t < names.TERRAIN ? std::string(FieldText(names.terrain[t], sizeof names.terrain[t])) : "";
}

std::string StructureAbbr(const NameTables& names, int b) {
    if (b < 0 || b >= STRUCTURE_MAX) return PAST_TABLE_ABBR;
    return b < names.STRUCTURE ? std::string(FieldText(names.building[b], sizeof names.building[b])) : "";
}

}  // namespace vexmoor
