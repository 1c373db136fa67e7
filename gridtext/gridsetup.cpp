#include "gridsetup.h"

#include <algorithm>
#include <cstdio>

#include "cli.h"
#include "settings.h"

namespace vexmoor {

bool LoadGridSetup(const char* program, int k, GridSetup& g) {
    LoadSetup(g.settings, g.dbname, g.xy);
    const int systems = std::max(g.xy.XYSYS_NO, 1);  // with none defined, slot 0 holds 0, 0, down
    if (k < 1 || k > systems) {
        Complain(program, "setup.txt has no coordinate system " + std::to_string(k) + " (it has " +
                              std::to_string(g.xy.XYSYS_NO) + ")");
        return false;
    }
    ActivateSystem(g.xy, k - 1);
    std::string message;
    if (LoadPlants(g.names, &message) && LoadTerrain(g.names, &message)) return true;
    // The editor's words, some of them after a blank line: here one line on
    // standard error, apart from dumpgrid's text on standard output.
    size_t first = message.find_first_not_of('\n'), last = message.find_last_not_of('\n');
    if (first != std::string::npos) std::fputs((message.substr(first, last - first + 1) + "\n").c_str(), stderr);
    return false;
}

}  // namespace vexmoor
