// What a search looks for and where it is found: huntgrid's target rules over
// the names of terrain.dat and plants.dat, and the scan of a whole database.
// huntgrid, the editor's find and drawgrid's marks share them, so a target
// means the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "square.h"

namespace vexmoor {

constexpr int HUNT_STRUCTURES = 50;
constexpr int HUNT_STUFF = 50;  // plants.dat reads, the terminating one included

// The names a search reads from terrain.dat and plants.dat.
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
    bool scouted_only = false;  // matches only scouted squares (the players' map)
};

// The target an argument names: "*n", "!n", a number, a plant name, then a
// structure abbreviation, in that order.
HuntTarget TargetCode(const std::string& arg, const HuntTables& t);

// Whether one 8-byte record matches: an item slot equal to the code, or the
// structure (the scouted bit ignored, unless only scouted squares match).
bool SquareMatches(const uint8_t* record, HuntTarget target);

// Scans every square of the map open on fd (of header h) in file order,
// column by column, calling report(column, row) for each match. False when
// the file ends early or cannot be read.
// The map is read and scanned in ranges by as many threads as the program
// may use cores, up to MAX_SCAN_THREADS; report still runs on the caller's
// thread.
bool ScanMap(int fd, const MapHeader& h, HuntTarget target, const std::function<void(int column, int row)>& report);

constexpr int MAX_SCAN_THREADS = 4;  // more gain nothing on a memory-bound scan, and lose on a busy machine
constexpr size_t SCAN_RANGE_RECORDS = (size_t(256) << 10) / SQUARE_BYTES;  // 256 KiB

// ScanMap with the given number of threads and range size; one thread reads
// and scans on the caller's thread alone.
bool ScanMapThreaded(int fd, const MapHeader& h, HuntTarget target,
                     const std::function<void(int column, int row)>& report, int threads, size_t range_records);

}  // namespace vexmoor
