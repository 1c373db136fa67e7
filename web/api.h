// The server's JSON routes: the map's size and coordinate systems, one
// square, a search, the changes since a version, the legend, the request's
// right. Each answers from the map ViewOf gives (web/site.h).
#pragma once

#include "connections.h"
#include "site.h"

namespace vexmoor {

// What an item code stands for: its kind (creature, structure, numbered,
// plant) and its name, from vxname.dat, vxplant.dat or structs.dat when they
// give one.
struct ItemName {
    std::string kind, name;
};
ItemName NameItem(const Site& s, int code);

Answer MapAnswer(Site& s, const Request& req);      // /api/map
Answer SquareAnswer(Site& s, const Request& req);   // /api/square?x=&y=
Answer SearchAnswer(Site& s, const Request& req);   // /api/search?q=[&from=]
Answer ChangesAnswer(Site& s, const Request& req);  // /api/changes?since=[&wait=SECONDS&unfinished=0|1]
Answer LegendAnswer(Site& s, const Request& req);   // /api/legend
Answer AccessAnswer(Site& s, const Request& req);   // /api/access: the right, and the editing token

// Whether /api/changes has news for a page that waits: a version after
// `since`, or the line of an unfinished merge come or gone.
bool ChangesReady(Site& s, const Request& req);

}  // namespace vexmoor
