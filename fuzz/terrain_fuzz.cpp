// terrain.dat, read by the editor and by huntgrid's own reader.
#include <string>

#include "huntgrid.h"
#include "settings.h"
#include "support.h"

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    NameTables t;
    FILE* f = MemoryFile(data, size);
    std::string message;
    // The counts are checked only when the reader accepts the file; a refusal is a valid outcome
    // for damaged input.
    if (ReadTerrain(f, t, &message) &&
        (t.TERRAIN < 0 || t.TERRAIN > TERRAIN_MAX || t.STRUCTURE < 0 || t.STRUCTURE > STRUCTURE_MAX))
        Broken("terrain or structure count out of its table");
    std::fclose(f);

    // The second reader opens its file by name, so it gets the same bytes as a file.
    PutFile("terrain.dat", std::string_view(reinterpret_cast<const char*>(data), size));
    HuntTables h;
    if (!ReadHuntTerrain("terrain.dat", h)) Broken("terrain.dat written but not read");
    if (h.STRUCTURE < 0 || h.STRUCTURE > HUNT_STRUCTURES) Broken("structure count out of its table");
    // Every abbreviation read names its own position, or an earlier plant-free match.
    for (int k = 0; k < h.STRUCTURE; k++) {
        // TargetCode may take an abbreviation as something other than a structure, so only
        // structure results are compared, and code 0 is let through. The texts are compared and
        // not the positions, so of two equal abbreviations the earlier may be found for both.
        HuntTarget target = TargetCode(h.building[k], h);
        if (target.mode == HuntMode::structure && target.code != 0 &&
            std::string_view(h.building[target.code]) != h.building[k])
            Broken("a structure name found at another name's position");
    }
    return 0;
}
