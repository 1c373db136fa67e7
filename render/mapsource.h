// drawgrid's way to a database: it is only ever read.
#pragma once

#include <string>

#include "mapcheck.h"
#include "render.h"

// Opens `name` read-only through OpenMap. Every read of the picture and the
// server starts here, so that whatever shared use asks of a reader is done
// in this one place.
bool OpenDrawMap(const std::string& name, OpenedMap& m);

// The block of w x h squares from (x0, y0) of the map open on fd, of header h.
MapArea FileArea(int fd, const MapHeader& h, int x0, int y0, int w, int hgt);
