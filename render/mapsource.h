// The squares of an open database as the renderer reads them. The picture
// opens the map as a tool reads it, the server as MapUse::server_look says.
#pragma once

#include <string>

#include "mapaccess.h"
#include "render.h"

namespace vexmoor {

// The block of w x h squares from (x0, y0) of the map open on fd, of header h.
MapArea FileArea(int fd, const MapHeader& h, int x0, int y0, int w, int hgt);

// The players' map: every square that is not scouted blank (all its bytes
// 0), so that nothing drawn of it depends on what it holds.
void BlankUnscouted(uint8_t* records, size_t n);
MapArea ScoutedArea(MapArea whole);

}  // namespace vexmoor
