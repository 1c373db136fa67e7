// huntgrid: finds every square of a database that holds one creature, plant
// or structure, and lists them on the screen and in search.lst.
#pragma once

#include <cstdint>
#include <string>

#include "toolsetup.h"

constexpr int HUNT_STRUCTURES = 50;
constexpr int HUNT_STUFF = 50;  // plants.dat reads, the terminating one included

// The names huntgrid reads from terrain.dat and plants.dat.
struct HuntTables {
    int STRUCTURE = 0;
    char building[HUNT_STRUCTURES][3] = {};
    int STUFF_NO = 0;
    char stuff[HUNT_STUFF][4] = {};
};

// False when terrain.dat cannot be opened. Structure lines past the table's
// 50 are not read.
bool ReadHuntTerrain(const char* path, HuntTables& t);

enum class PlantsLoad { ok, missing, too_many };
PlantsLoad ReadHuntPlants(const char* path, HuntTables& t);

enum class HuntMode { item, structure };

struct HuntTarget {
    int16_t code = 0;  // 0 when the argument names nothing
    HuntMode mode = HuntMode::item;
};

HuntTarget TargetCode(const std::string& arg, const HuntTables& t);

// Scans the database and reports; returns the exit status.
int SearchMap(const std::string& dbname, HuntTarget target, const std::string& text,
              const ToolSetup& setup);

int RunHuntgrid(int argc, char** argv);
