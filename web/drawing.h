// The server's pictures: map tiles, downloaded views and the legend's
// samples, drawn from the map pyramid or from the file, as PNG.
#pragma once

#include "connections.h"
#include "site.h"

namespace vexmoor {

Answer TileAnswer(Site& s, const Request& req);    // /tile/Z/X/Y.png; matches: Z, X, Y
Answer ViewAnswer(Site& s, const Request& req);    // /view.png?z=&x=&y=&w=&h=[&q=]
Answer SampleAnswer(Site& s, const Request& req);  // /legend/KIND/CODE.png; matches: KIND, CODE

}  // namespace vexmoor
