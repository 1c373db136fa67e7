// What the text tools (dumpgrid, loadgrid, diffgrid, mergegrid) read before
// they look at a map: setup.txt and the name tables as the editor reads
// them, and the chosen coordinate system.
#pragma once

#include <string>

#include "tables.h"

namespace vexmoor {

// What the three programs read before they look at a map.
struct GridSetup {
    Settings settings;
    std::string dbname = "vxmap.dat";  // setup.txt's DBAS may name another
    CoordSystems xy;                   // the active one is the chosen system
    NameTables names;
};

// Reads setup.txt, makes system `k` active (counted from 1, as Alt-K walks
// them from the first) and reads plants.dat and terrain.dat. 0 when all is
// read; else, after one line on standard error, the status to end with: 2
// when setup.txt has no system k (a usage error), 1 for the name files.
int LoadGridSetup(const char* program, int k, GridSetup& g);

}  // namespace vexmoor
