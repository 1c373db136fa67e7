// The demo island and the data files it comes with: one whole map that only
// uses codes the names know, with something of every kind on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "mapfile.h"
#include "run_program.h"
#include "settings.h"

namespace vexmoor {

namespace {

// Numbers that begin the lines of a data file (structs.dat, vxname.dat).
std::set<int> LineNumbers(const std::string& file) {
    std::ifstream in(SourcePath("data/" + file));
    std::set<int> numbers;
    for (std::string line; std::getline(in, line);) numbers.insert(std::atoi(line.c_str()));
    return numbers;
}

// Words that begin the lines of a data file (the abbreviations of vxplant.dat).
std::set<std::string> LineWords(const std::string& file) {
    std::ifstream in(SourcePath("data/" + file));
    std::set<std::string> words;
    for (std::string line; std::getline(in, line);) words.insert(line.substr(0, line.find(' ')));
    return words;
}

class DemoData : public ::testing::Test {
protected:
    NameTables names;
    void SetUp() override {
        for (auto [file, read] :
             {std::pair{"data/plants.dat", &ReadPlants}, std::pair{"data/terrain.dat", &ReadTerrain}}) {
            FILE* f = std::fopen(SourcePath(file).c_str(), "r");
            ASSERT_TRUE(f) << file;
            std::string message;
            ASSERT_TRUE(read(f, names, &message)) << file << ": " << message;
            std::fclose(f);
        }
    }
};

TEST_F(DemoData, NameFilesAndSetup) {
    EXPECT_GE(names.TERRAIN, 12);
    EXPECT_GE(names.STRUCTURE, 20);
    // A score and "None": the LaserJet reference sheet has room for no more
    // above its plant list, and the EPSON set has glyph codes for them all.
    EXPECT_LE(names.STRUCTURE, 21);
    EXPECT_GE(names.STUFF_NO, 20);
    std::set<char> keys;
    for (int i = 0; i < names.TERRAIN; i++) {
        const char k = names.terkey[i];
        EXPECT_TRUE(keys.insert(k).second) << "quick key used twice: " << k;
        for (char command : {'8', '2', '4', '6', '\r'}) EXPECT_NE(k, command);
        EXPECT_GT(std::strlen(names.tername[i]), 2u);
    }
    std::set<std::string> abbreviations;
    for (int j = 1; j < names.STRUCTURE; j++)
        EXPECT_TRUE(abbreviations.insert(names.building[j]).second) << names.building[j];
    EXPECT_STREQ(names.building[0], "  ");  // no structure shows as blanks

    Settings s;
    std::string dbname;
    CoordSystems xy;
    FILE* f = std::fopen(SourcePath("data/setup.txt").c_str(), "r");
    ASSERT_TRUE(f);
    ReadSetup(f, s, dbname, xy);
    std::fclose(f);
    EXPECT_EQ(dbname, "vxmap.dat");
    EXPECT_EQ(s.printer, 1);
    EXPECT_EQ(s.pagecode, 26);
    EXPECT_GE(xy.XYSYS_NO, 2);
    bool up = false;
    for (int n = 0; n < xy.XYSYS_NO; n++) up |= xy.xysys[n].ydir == -1;
    EXPECT_TRUE(up);
}

TEST_F(DemoData, IslandUsesKnownCodesAndHasEveryKind) {
    RunResult r = RunProgram("../data/mkdemo", {"vxmap.dat"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string& data = r.files["vxmap.dat"];
    ASSERT_GE(data.size(), size_t(HEADER_BYTES));
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    MapHeader h = DecodeHeader(p);
    EXPECT_GE(h.XX, 60);
    EXPECT_GE(h.YY, 40);
    ASSERT_EQ(int64_t(data.size()), MapFileSize(h.YY, h.XX));

    const std::set<int> structs = LineNumbers("structs.dat"), creatures = LineNumbers("vxname.dat");
    const std::set<std::string> plant_names = LineWords("vxplant.dat");
    std::set<int> terrains, structures;
    int scouted = 0, unexplored = 0, creature = 0, plant = 0, star = 0, bang = 0;
    for (int x = 0; x < h.XX; x++)
        for (int y = 0; y < h.YY; y++) {
            square s = DecodeSquare(p + SquareOffset(x, y, h.YY));
            ASSERT_LT(s.ter, names.TERRAIN) << x << "," << y;
            ASSERT_LT(s.bui & STRUCT_MASK, names.STRUCTURE) << x << "," << y;
            EXPECT_EQ(s.bui & 0x40, 0);
            terrains.insert(s.ter);
            structures.insert(s.bui & STRUCT_MASK);
            scouted += (s.bui & SCOUTED) != 0;
            unexplored += s.ter == 0;
            for (int code : s.item) {
                ItemParts i = SplitItem(code);
                if (code == 0) continue;
                ASSERT_GT(code, 0) << x << "," << y;
                if (i.mark == BANG_MARK) {
                    bang++;
                    EXPECT_TRUE(structs.count(i.rest)) << "!" << i.rest << " has no description";
                } else if (i.mark == STAR_MARK) {
                    star++;
                    EXPECT_LT(i.rest, PLANT_BASE);
                } else if (code >= PLANT_BASE) {
                    plant++;
                    ASSERT_LT(code - PLANT_BASE, names.STUFF_NO);
                    // The reference sheet names every plant the map shows.
                    EXPECT_TRUE(plant_names.count(names.stuff[code - PLANT_BASE])) << names.stuff[code - PLANT_BASE];
                } else {
                    creature++;
                    EXPECT_TRUE(creatures.count(code)) << "creature " << code << " has no name";
                }
            }
        }
    EXPECT_GE(terrains.size(), 12u);
    EXPECT_GE(structures.size(), 15u);
    // Every structure type is on the island: the list holds only what it needs.
    EXPECT_EQ(structures.size(), size_t(names.STRUCTURE));
    EXPECT_EQ(terrains.size(), size_t(names.TERRAIN));
    for (const std::string& abbreviation : plant_names) {
        bool known = false;
        for (int k = 0; k < names.STUFF_NO; k++) known |= abbreviation == names.stuff[k];
        EXPECT_TRUE(known) << abbreviation << " of vxplant.dat is not in plants.dat";
    }
    EXPECT_GT(scouted, 0);
    EXPECT_GT(unexplored, 0);
    EXPECT_GT(creature, 0);
    EXPECT_GT(plant, 0);
    EXPECT_GT(star, 0);
    EXPECT_GT(bang, 0);
}

}  // namespace

}  // namespace vexmoor
