// A writer killed half-way, for the tests: fills the whole map FILE with
// terrain TER as the editor does (its window at the origin, holding what
// the file holds) and kills itself with SIGKILL once PARTS parts of the pass
// over the file are done.
//   stopped_fill FILE TER PARTS
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "blockwrite.h"
#include "mapaccess.h"

using namespace vexmoor;

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    MapTarget t;
    t.db = argv[1];
    {
        OpenedMap m;
        if (!OpenMapFor(MapUse::tool_read, t.db, m)) return 2;
        t.XX = m.h.XX;
        t.YY = m.h.YY;
    }
    t.window = Area{0, 0, 13, 6};
    History h;
    std::string error;
    if (!HoldFileSquares(t, &error) || !OpenHistory(t.db, h, &error)) return 2;
    const int stop = std::atoi(argv[3]);
    int parts = 0;
    BlockResult r;
    RunBlockOp(t, BlockOp{BlockOpKind::fill_terrain, Area{0, 0, t.XX, t.YY}, std::atoi(argv[2])}, h, &r, &error,
               [&](int64_t, int64_t) {
                   if (++parts == stop) std::raise(SIGKILL);
               });
    std::fprintf(stderr, "stopped_fill: not stopped: %s\n", error.c_str());
    return 1;
}
