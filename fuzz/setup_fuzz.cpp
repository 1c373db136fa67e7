// setup.txt, read by the editor and by the tools' own reader.
#include <string>

#include "settings.h"
#include "support.h"
#include "toolsetup.h"

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    Settings s;
    std::string dbname = "vxmap.dat";
    CoordSystems xy;
    FILE* f = MemoryFile(data, size);
    ReadSetup(f, s, dbname, xy);
    std::fclose(f);
    if (xy.XYSYS_NO < 0 || xy.XYSYS_NO > XYSYS_MAX) Broken("system count out of its table");
    // One step more than there are systems, so the walk goes past the last one and must come back
    // into the table. With no systems at all it still steps once.
    for (int k = 0; k <= xy.XYSYS_NO; k++) {
        NextSystem(xy);
        if (xy.xyactive < 0 || xy.xyactive >= XYSYS_MAX) Broken("active system out of its table");
    }

    // The tools' reader opens its file by name, so the same bytes go to the working directory.
    PutFile("setup.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    ToolSetup tool;
    ReadToolSetup("setup.txt", tool);
    if (tool.ydir != 1 && tool.ydir != -1) Broken("y direction neither up nor down");
    return 0;
}
