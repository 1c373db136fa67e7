// The server's JSON routes: the map's size and coordinate systems, one
// square, a search, the changes since a version, the legend.
#pragma once

#include "connections.h"
#include "site.h"

namespace vexmoor {

Answer MapAnswer(Site& s, const Request& req);      // /api/map
Answer SquareAnswer(Site& s, const Request& req);   // /api/square?x=&y=
Answer SearchAnswer(Site& s, const Request& req);   // /api/search?q=
Answer ChangesAnswer(Site& s, const Request& req);  // /api/changes?since=
Answer LegendAnswer(Site& s, const Request& req);   // /api/legend

}  // namespace vexmoor
