// How the lines about other programs' and editors' squares name a value:
// the terrain where the terrains differ, the whole square where they do not.
#include "squarenote.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vexmoor {

namespace {

NameTables Names() {
    NameTables t;
    const char* terrains[] = {"..", "Me", "Wa", "  ", "Fo"};
    t.TERRAIN = 5;
    for (int i = 0; i < t.TERRAIN; i++) std::strcpy(t.terrain[i], terrains[i]);
    const char* structures[] = {"  ", "Vi", "To"};
    t.STRUCTURE = 3;
    for (int i = 0; i < t.STRUCTURE; i++) std::strcpy(t.building[i], structures[i]);
    const char* plants[] = {"Oak", "Ash"};
    t.STUFF_NO = 2;
    for (int k = 0; k < t.STUFF_NO; k++) std::strcpy(t.stuff[k], plants[k]);
    return t;
}

TEST(SquareNote, AValueIsItsTerrainOrTheWholeSquare) {
    const NameTables names = Names();
    struct Case {
        square s, other;
        const char* name;
    } cases[] = {
        {{1, 0, {}}, {2, 0, {}}, "Me"},
        {{0, 0, {}}, {2, 0, {}}, ".."},
        {{3, 0, {}}, {2, 0, {}}, "#3"},    // a blank name
        {{12, 0, {}}, {2, 0, {}}, "#12"},  // past the loaded names
        {{1, 0, {}}, {1, 0, {}}, "Me"},    // the same square
        {{4, 0, {1, 0, 0}}, {4, 0, {}}, "Fo,,,1"},
        {{4, 0, {}}, {4, 0, {1, 0, 0}}, "Fo"},
        {{4, SCOUTED, {1, 0, 0}}, {4, 0, {1, 0, 0}}, "Fo,,*,1"},
        {{4, 2 | SCOUTED, {}}, {4, 0, {}}, "Fo,To,*"},
        {{4, 9, {}}, {4, 0, {}}, "Fo,#9"},
        {{4, 0, {0, 0, 901}}, {4, 0, {}}, "Fo,,,,,Ash"},
        {{4, 0, {1005, 2042, -3}}, {4, 0, {}}, "Fo,,,*5,!42,-3"},
        {{4, 0, {1901, 0, 0}}, {4, 0, {901, 0, 0}}, "Fo,,,#1901"},  // a plant with a mark reads as another code
        {{4, 0, {905, 0, 0}}, {4, 0, {}}, "Fo,,,905"},              // a plant code past the names
    };
    for (const Case& c : cases) EXPECT_EQ(SquareValueName(names, c.s, c.other), c.name) << c.name;
    EXPECT_EQ(WholeSquareName(names, square{1, SCOUTED, {}}), "Me,,*");  // whatever it meets
    EXPECT_EQ(WholeSquareName(names, square{1, 0, {}}), "Me");
}

TEST(SquareNote, LinesNameTheSquareAndBothValues) {
    const NameTables names = Names();
    CoordSystems xy;
    xy.zerox = 1;
    xy.ydir = -1;
    const square me{1, 0, {}}, wa{2, 0, {}}, fo{4, 0, {}}, fo1{4, 0, {1, 0, 0}};
    EXPECT_EQ(SavedReplacedLine(xy, names, 2, 3, me, wa), "(1 -3): your saved Me was replaced by another program's Wa");
    EXPECT_EQ(AlsoChangedLine(xy, names, 2, 3, wa, me),
              "(1 -3) was also changed by another program to Wa; your Me stays");
    EXPECT_EQ(AlsoChangedLine(xy, names, 2, 3, fo1, fo),
              "(1 -3) was also changed by another program to Fo,,,1; your Fo stays");
    EXPECT_EQ(UnsavedElsewhereLine(xy, names, 4, 5, wa, me, "ann"), "(3 -5): unsaved Wa in another editor (user ann)");
    // A name from another editor's journal sends no terminal command.
    EXPECT_EQ(UnsavedElsewhereLine(xy, names, 4, 5, wa, me, "a\x1b[31mb"),
              "(3 -5): unsaved Wa in another editor (user a?[31mb)");
}

}  // namespace

}  // namespace vexmoor
