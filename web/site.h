// What the server's routes share: its configuration, the map as it watches
// it, the names of items from the reference sheet's files, the tiles
// already drawn, and who may do what.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "access.h"
#include "mapstate.h"
#include "searches.h"
#include "server.h"
#include "tilecache.h"

namespace vexmoor {

// Read at the start; without the files items show by their codes only.
struct ItemNames {
    std::map<int, std::string> structs;         // structs.dat: number -> description
    std::map<int, std::string> creatures;       // vxname.dat: number -> name
    std::map<std::string, std::string> plants;  // vxplant.dat: abbreviation -> name
};

struct Site {
    explicit Site(const ServeConfig& config) : c(config), map(config.dbname) {}
    const ServeConfig& c;
    MapState map;
    ItemNames items;
    TileCache tiles;                  // within TileCacheBytes of the map
    int draw_threads = 1;             // drawing a tile or a view
    std::atomic<int> large_views{0};  // being drawn
    AccessRules access;
    SearchCache searches;
};

// The map a request is answered from: the players' map when it may see
// only that or asks for it.
inline View ViewOf(const Site& s, const Request& req) {
    return ScoutedOnly(s.access, req) ? View::scouted : View::whole;
}

}  // namespace vexmoor
