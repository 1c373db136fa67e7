// Name tables for the text-form tests, with every trouble a name can bring:
// two terrains share "Me", one has a code page 437 letter and a comma, a
// structure is blank, one holds a quote, one begins with "#"; two plants
// share "Ash", one has a comma, one is named like a number.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "settings.h"

namespace vexmoor {

const char TRICKY_TERRAIN[] =
    "5\n.. . ;Unexplored\nFo f ;Forest\nMe m ;Meadow\nMe n ;Meadow again\n\x82, e ;Odd\n"
    "4\n  ;None\nVi;Village\n\"T;Tower\n#x;Hash\n";
const char TRICKY_PLANTS[] = "Oak Ash a,b 12 Ash\n*\n";  // 900 to 904

inline NameTables TrickyNames() {
    NameTables t;
    std::string message;
    FILE* f = fmemopen(const_cast<char*>(TRICKY_PLANTS), std::strlen(TRICKY_PLANTS), "r");
    EXPECT_TRUE(ReadPlants(f, t, &message)) << message;
    std::fclose(f);
    f = fmemopen(const_cast<char*>(TRICKY_TERRAIN), std::strlen(TRICKY_TERRAIN), "r");
    EXPECT_TRUE(ReadTerrain(f, t, &message)) << message;
    std::fclose(f);
    return t;
}

}  // namespace vexmoor
