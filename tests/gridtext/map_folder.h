// A map folder for the text tools' tests: the tricky name tables, a setup.txt
// of two coordinate systems, and the programs run in it.
#pragma once

#include <sys/stat.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "mapbytes.h"
#include "run_program.h"
#include "textform_fixture.h"

namespace vexmoor {

inline const std::string SETUP = "XY: 0 0 DOWN Grid\nXY: 9 5 UP Harbour\n";
inline const std::string HEADER = "x,y,terrain,structure,scouted,item1,item2,item3\n";
inline const std::string GRID_LINE = "# vexmoor map 20 x 8, coordinates: Grid (x 0, y 0, down)\n";

// Every byte of every square drawn at random: whatever a database holds.
inline std::string RandomMap(int width, int height, unsigned seed = 16) {
    std::string db = EmptyMap(width, height);
    std::mt19937 gen(seed);
    for (size_t i = HEADER_BYTES; i < db.size(); i++) db[i] = char(gen());
    return db;
}

// A square of a map and what it becomes.
struct Change {
    int x, y;
    square s;
};

// `db` with the changes made.
inline std::string With(std::string db, const std::vector<Change>& changes) {
    for (const Change& c : changes) PutSquare(db, c.x, c.y, c.s);
    return db;
}

// A folder with the name tables, setup.txt and the given files.
struct MapFolder : TempDir {
    explicit MapFolder(const std::map<std::string, std::string>& files = {}, const std::string& setup = SETUP) {
        WriteFile(*this / "terrain.dat", TRICKY_TERRAIN);
        WriteFile(*this / "plants.dat", TRICKY_PLANTS);
        if (!setup.empty()) WriteFile(*this / "setup.txt", setup);
        for (const auto& [name, data] : files) WriteFile(*this / name, data);
    }
    RunResult Run(const std::string& program, const std::vector<std::string>& args,
                  unsigned timeout_seconds = 0) const {
        return RunProgramIn(path, program, args, "", timeout_seconds);
    }
    std::string Read(const std::string& name) const { return ReadFile(*this / name); }
    bool Exists(const std::string& name) const {
        struct stat st;
        return lstat((*this / name).c_str(), &st) == 0;
    }
};

}  // namespace vexmoor
