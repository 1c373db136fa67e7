#include "gridsetup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "settings.h"

namespace vexmoor {

int LoadGridSetup(const char* program, int k, GridSetup& g) {
    LoadSetup(g.settings, g.dbname, g.xy);
    const int systems = std::max(g.xy.XYSYS_NO, 1);  // with none defined, slot 0 holds 0, 0, down
    if (k < 1 || k > systems)
        return UsageError(program, "setup.txt has no coordinate system " + std::to_string(k) + " (it has " +
                                       std::to_string(g.xy.XYSYS_NO) + ")");
    ActivateSystem(g.xy, k - 1);
    // The readers name what is wrong on standard output, which carries
    // dumpgrid's text, some of them after a blank line: their message goes
    // to standard error as one line.
    FILE* said = std::tmpfile();
    std::fflush(stdout);
    int saved = said ? dup(STDOUT_FILENO) : -1;
    if (saved < 0) {
        Complain(program, std::string("Can't read the name tables: ") + std::strerror(errno));
        if (said) std::fclose(said);
        return 1;
    }
    dup2(fileno(said), STDOUT_FILENO);
    bool ok = LoadPlants(g.names) && LoadTerrain(g.names);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    if (!ok) {
        std::string text;
        std::rewind(said);
        for (int c; (c = std::fgetc(said)) != EOF;) text.push_back(char(c));
        size_t first = text.find_first_not_of('\n'), last = text.find_last_not_of('\n');
        Complain(program, first == std::string::npos ? "" : text.substr(first, last - first + 1));
    }
    std::fclose(said);
    return ok ? 0 : 1;
}

}  // namespace vexmoor
