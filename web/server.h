// drawgrid --serve: a local web server that shows the map as a slippy map
// (Leaflet) and draws its tiles on demand from the database on the disk.
#pragma once

#include <map>
#include <string>

#include "hunt.h"
#include "tables.h"

namespace vexmoor {

struct ServeConfig {
    std::string dbname;
    std::string address = "127.0.0.1";
    int port = 0;                   // 0: a free port
    bool tokens = false;            // every request needs a token (web/access.h)
    std::string token_file;         // the tokens; without it they are drawn afresh
    std::string tls_cert, tls_key;  // PEM files: the server speaks TLS
    NameTables names;
    HuntTables hunt;
    CoordSystems xy;
    bool edit = false;  // pages may change the map (web/edit.h)
    std::string leaflet_dir = VEXMOOR_LEAFLET_DIR;
};

// Serves until SIGINT or SIGTERM; prints "Serving NAME at URL" first (with
// tokens, the URL of the highest right, then a line for each other one). The
// exit status: 0 after a clean stop, 1 when it cannot start (one line says
// why).
int Serve(const ServeConfig& config);

}  // namespace vexmoor
