/*
 * Words the one-line messages about a square whose value here meets another program's or editor's,
 * and keeps the list of squares written. Each message joins the position from ShownSquare with
 * SquareValueName, which describes one value against the other. SquareValueName picks between the
 * terrain alone and WholeSquareName; both rely on NameOrCode, which puts "#n" where a table has no
 * name to give.
 */
#include "squarenote.h"

#include "cp437.h"
#include "settings.h"
#include "textfile.h"

namespace vexmoor {

namespace {

// A name of the tables without its trailing blanks; "#n" for a code past
// the loaded names (`field` null) or with a blank name.
std::string NameOrCode(const char* field, size_t size, int code) {
    std::string_view name = field ? FieldText(field, size) : std::string_view();
    // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the name
    // becomes empty and the code is shown.
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    return name.empty() ? "#" + std::to_string(code) : std::string(name);
}

std::string TerrainOfNote(const NameTables& names, int ter) {
    // Both the loaded count and the size of the array bound the code: with 14 names loaded, code
    // 14 shows as "#14".
    const bool named = ter < names.TERRAIN && ter < TERRAIN_MAX;
    return NameOrCode(named ? names.terrain[ter] : nullptr, sizeof names.terrain[0], ter);
}

}  // namespace

// An empty field is structure 0, no mark or an empty slot.
std::string WholeSquareName(const NameTables& names, const square& s) {
    const int bui = s.bui & STRUCT_MASK;
    const bool named = bui < names.STRUCTURE && bui < STRUCTURE_MAX;
    std::string fields[6] = {
        TerrainOfNote(names, s.ter),
        bui == 0 ? "" : NameOrCode(named ? names.building[bui] : nullptr, sizeof names.building[0], bui),
        (s.bui & SCOUTED) ? "*" : "",
    };
    for (int n = 0; n < 3; n++) {
        if (s.item[n] == 0) continue;
        // A text that would be read as another code (a plant with a mark) is the code itself.
        fields[3 + n] = ItemToText(s.item[n], names);
        if (TextToItem(fields[3 + n], names) != s.item[n]) fields[3 + n] = "#" + std::to_string(s.item[n]);
    }
    // Index 0 is never dropped, so the terrain stays. The fields "Fo", "", "*", "1", "", "" stop
    // at last = 3 and give "Fo,,*,1".
    int last = 5;
    while (last > 0 && fields[last].empty()) last--;
    std::string text = fields[0];
    for (int k = 1; k <= last; k++) text += "," + fields[k];
    return text;
}

void NoteSaved(std::vector<SavedSquare>& saved, int x, int y, const square& value) {
    // Dropping the old entry first leaves one entry for the square, with the newest value at the
    // end of the list.
    std::erase_if(saved, [&](const SavedSquare& s) { return s.x == x && s.y == y; });
    saved.push_back(SavedSquare{x, y, value});
}

std::string ShownSquare(const CoordSystems& xy, int x, int y) {
    return "(" + std::to_string(ShownX(xy, x)) + " " + std::to_string(ShownY(xy, y)) + ")";
}

std::string SquareValueName(const NameTables& names, const square& s, const square& other) {
    // Equal squares also get the terrain alone, as no other field would tell them apart.
    if (s.ter != other.ter || SameSquare(s, other)) return TerrainOfNote(names, s.ter);
    return WholeSquareName(names, s);
}

std::string SavedReplacedLine(const CoordSystems& xy, const NameTables& names, int x, int y, const square& mine,
                              const square& theirs) {
    return ShownSquare(xy, x, y) + ": your saved " + SquareValueName(names, mine, theirs) +
           " was replaced by another program's " + SquareValueName(names, theirs, mine);
}

std::string AlsoChangedLine(const CoordSystems& xy, const NameTables& names, int x, int y, const square& theirs,
                            const square& mine) {
    return ShownSquare(xy, x, y) + " was also changed by another program to " + SquareValueName(names, theirs, mine) +
           "; your " + SquareValueName(names, mine, theirs) + " stays";
}

std::string UnsavedElsewhereLine(const CoordSystems& xy, const NameTables& names, int x, int y, const square& theirs,
                                 const square& mine, std::string_view user) {
    return ShownSquare(xy, x, y) + ": unsaved " + SquareValueName(names, theirs, mine) + " in another editor (user " +
           Cp437Line(user) + ")";
}

}  // namespace vexmoor
