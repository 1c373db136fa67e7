// plants.dat, read by the editor and by huntgrid's own reader.
#include <string>

#include "huntgrid.h"
#include "mapprint.h"
#include "settings.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    NameTables t;
    FILE* f = MemoryFile(data, size);
    if (ReadPlants(f, t)) {
        if (t.STUFF_NO < 0 || t.STUFF_NO > STUFF_SLOTS) Broken("plant count out of its table");
        for (int k = -1; k <= t.STUFF_NO; k++) PlantName(t, k);
    }
    std::fclose(f);

    PutFile("plants.dat", std::string_view(reinterpret_cast<const char*>(data), size));
    HuntTables h;
    PlantsLoad load = ReadHuntPlants("plants.dat", h);
    if (load == PlantsLoad::missing) Broken("plants.dat written but not read");
    if (load == PlantsLoad::ok) {
        if (h.STUFF_NO < 0 || h.STUFF_NO >= HUNT_STUFF) Broken("plant count out of its table");
        for (int k = 0; k < h.STUFF_NO; k++) {
            if (h.stuff[k][0] == '\0') continue;
            HuntTarget target = TargetCode(h.stuff[k], h);
            if (target.mode == HuntMode::item && target.code >= PLANT_BASE && target.code < PLANT_BASE + HUNT_STUFF &&
                std::string_view(h.stuff[target.code - PLANT_BASE]) != h.stuff[k])
                Broken("a plant name found at another name's position");
        }
    }
    return 0;
}
