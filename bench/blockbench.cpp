// The editor's block operations on a map, for bench/run: its screen window
// at the origin holding what the file holds, its undo history and paste
// buffer in the state folder (XDG_STATE_HOME).
//   blockbench MAP fill TER        every square of the map takes terrain TER
//   blockbench MAP flood TER       a flood fill from (0, 0) with terrain TER
//   blockbench MAP copy X Y W H    the block into the paste buffer
//   blockbench MAP paste X Y       the paste buffer at (X, Y), replacing
#include <cstdio>
#include <cstdlib>
#include <string>

#include "blockwrite.h"
#include "mapaccess.h"
#include "pastebuffer.h"

using namespace vexmoor;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: blockbench MAP fill|flood TER | copy X Y W H | paste X Y\n", stderr);
        return 2;
    }
    MapTarget t;
    t.db = argv[1];
    {
        OpenedMap m;
        if (!OpenMapFor(MapUse::tool_read, t.db, m)) {
            std::fprintf(stderr, "blockbench: can't read %s\n", argv[1]);
            return 1;
        }
        t.XX = m.h.XX;
        t.YY = m.h.YY;
    }
    t.window = Area{0, 0, 13, 6};
    const std::string what = argv[2];
    std::string error;
    History h;
    PasteBuffer buffer;
    BlockOp op;
    bool ok = HoldFileSquares(t, &error);
    if (ok && what == "copy" && argc == 7) {
        const Area block{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
        ok = CopyFromMap(t, block, &buffer, &error) && SavePasteBuffer(buffer, &error);
        if (ok) return 0;
    } else if (what == "fill") {
        op = BlockOp{BlockOpKind::fill_terrain, Area{0, 0, t.XX, t.YY}, std::atoi(argv[3])};
    } else if (what == "flood") {
        op = BlockOp{BlockOpKind::flood, Area{0, 0, 0, 0}, std::atoi(argv[3])};
    } else if (what == "paste" && argc == 5) {
        ok = ok && LoadPasteBuffer(&buffer, &error);
        op = BlockOp{BlockOpKind::paste, Area{std::atoi(argv[3]), std::atoi(argv[4]), 0, 0}, 0, 0, ALL_FIELDS, &buffer};
    } else if (ok) {
        std::fprintf(stderr, "blockbench: no such operation: %s\n", what.c_str());
        return 2;
    }
    BlockResult r;
    if (!ok || !OpenHistory(t.db, h, &error) || !RunBlockOp(t, op, h, &r, &error)) {
        std::fprintf(stderr, "blockbench: %s\n", error.c_str());
        return 1;
    }
    std::printf("%lld squares changed\n", static_cast<long long>(r.changed));
    return 0;
}
