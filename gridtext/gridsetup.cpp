/*
 * Checks the chosen system against setup.txt before reading the name tables, so a wrong -k is
 * reported first.
 */
#include "gridsetup.h"

#include <algorithm>
#include <cstdio>

#include "cli.h"
#include "settings.h"

namespace vexmoor {

int LoadGridSetup(const char* program, int k, GridSetup& g) {
    LoadSetup(g.settings, g.dbname, g.xy);
    const int systems = std::max(g.xy.XYSYS_NO, 1);  // with none defined, slot 0 holds 0, 0, down
    if (k < 1 || k > systems)
        return UsageError(program, "setup.txt has no coordinate system " + std::to_string(k) + " (it has " +
                                       std::to_string(g.xy.XYSYS_NO) + ")");
    // k counts from 1, slots from 0.
    ActivateSystem(g.xy, k - 1);
    std::string message;
    // && stops at the first failure, so the message is about that file.
    if (LoadPlants(g.names, &message) && LoadTerrain(g.names, &message)) return 0;
    Complain(program, LineOf(message));
    return 1;
}

}  // namespace vexmoor
