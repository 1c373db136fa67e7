// A database file as every program meets it: the editor's start-up check and
// window reads and write-back, huntgrid's scan, retagsq's copy and mergeblk's
// block reads, into another file and within the same file.
#include <string>

#include "huntgrid.h"
#include "mapwindow.h"
#include "mergeblk.h"
#include "retagsq.h"
#include "startup.h"
#include "support.h"

namespace vexmoor {

namespace {

void Editor(long long size) {
    bool ok = false;
    try {
        ok = CheckDatabase("map.dat");
    } catch (const ProgramEnd&) {
        Broken("a database that exists ended the start-up check");
    }
    if (!ok) return;
    MapWindow w;
    w.dbname = "map.dat";
    if (!ReadMap(w, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ)) Broken("a checked database does not open");
    if (MapFileSize(w.YY, w.XX) != size) Broken("the check passed a header that does not match");
    // The far corner of the screen window, and a print read that runs past the map.
    int x = w.XX - SCREEN_COLS_SQ, y = w.YY - SCREEN_ROWS_SQ;
    ReadMap(w, x, y, SCREEN_COLS_SQ, SCREEN_ROWS_SQ);
    w.mapwin[0][0].ter ^= 1;
    std::string error;
    if (!WriteMap(w, x, y, nullptr, &error)) Broken("write-back into a checked database failed");
    if (FileSize("map.dat") != size) Broken("write-back changed the size of the database");
    ReadMap(w, x, y, WIN_COLS, WIN_ROWS);
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    static bool names = false;
    if (!names) {
        PutFile("terrain.dat", "2\n.. . ;None\nFo f ;Forest\n2\n  ;None\nVi;Village\n");
        PutFile("plants.dat", "Oak Ash *\n");
        PutFile("conv.vxl", "1 2\n900 901\n0 5\n*\n");
        names = true;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PutFile("map.dat", bytes);
    Editor((long long)size);

    PutFile("map.dat", bytes);
    RunTool(RunHuntgrid, {"huntgrid", "Ash", "map.dat"});
    RunTool(RunHuntgrid, {"huntgrid", "Vi", "map.dat"});

    int status = RunTool(RunRetagsq, {"retagsq", "map.dat", "copy.dat", "conv"});
    if (status != 0 && FileSize("copy.dat") >= 0) Broken("a failed conversion left its destination");
    std::remove("copy.dat");

    static const std::string dest = SmallMap(20, 12);
    PutFile("dest.dat", dest);
    RunTool(RunMergeblk, {"mergeblk", "map.dat", "dest.dat", "0", "0", "2", "3", "13", "6"});
    if (FileSize("dest.dat") != (long long)dest.size()) Broken("mergeblk changed the size of its destination");
    RunTool(RunMergeblk, {"mergeblk", "dest.dat", "map.dat", "1", "1", "0", "0", "13", "6", "over"});
    RunTool(RunMergeblk, {"mergeblk", "map.dat", "map.dat", "0", "0", "1", "2", "13", "6", "crck"});
    if (FileSize("map.dat") != (long long)size) Broken("mergeblk changed the size of its destination");
    return 0;
}
