// drawgrid's way to a database: it is only ever read.
#pragma once

#include <string>

#include "mapcheck.h"
#include "render.h"

namespace vexmoor {

// How a read waits for a program that is writing the map: the picture waits
// as the tools do, saying so once; the server, which must stay responsive,
// tries briefly and then reads anyway, since it draws a square again once
// the file has settled.
enum class DrawWait { wait, brief };

// Opens `name` read-only through OpenMap, under a shared lock. Every read of
// the picture and the server starts here.
bool OpenDrawMap(const std::string& name, OpenedMap& m, DrawWait wait = DrawWait::brief);

// The block of w x h squares from (x0, y0) of the map open on fd, of header h.
MapArea FileArea(int fd, const MapHeader& h, int x0, int y0, int w, int hgt);

}  // namespace vexmoor
