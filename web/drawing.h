// The server's pictures: map tiles, downloaded views and the legend's
// samples, drawn from the map pyramid or from the file, as PNG.
#pragma once

#include "connections.h"
#include "site.h"

namespace vexmoor {

Answer TileAnswer(Site& s, const Request& req);  // /tile/Z/X/Y.png; matches: Z, X, Y
// The tile when it is drawn already, on the event thread: no lane is woken for it.
bool TileFromCache(Site& s, const Request& req, Answer* a);
// Whether no other request is drawing the tile: one that is drawn waits for it.
bool TileNotBeingDrawn(Site& s, const Request& req);
Answer ViewAnswer(Site& s, const Request& req);    // /view.png?z=&x=&y=&w=&h=[&q=]
Answer SampleAnswer(Site& s, const Request& req);  // /legend/KIND/CODE.png; matches: KIND, CODE

}  // namespace vexmoor
