// plants.dat, read by the editor and by huntgrid's own reader.
#include <string>

#include "huntgrid.h"
#include "mapprint.h"
#include "number.h"
#include "settings.h"
#include "support.h"

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    NameTables t;
    FILE* f = MemoryFile(data, size);
    std::string message;
    if (ReadPlants(f, t, &message)) {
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
        // A name that reads as a number or carries a mark is taken as that
        // code; any other name must be found as a plant of that name.
        for (int k = 0; k < h.STUFF_NO; k++) {
            const char* name = h.stuff[k];
            if (name[0] == '\0' || name[0] == '*' || name[0] == '!' || DecimalPrefix(name) != 0) continue;
            HuntTarget target = TargetCode(name, h);
            if (target.mode != HuntMode::item || target.code < PLANT_BASE || target.code >= PLANT_BASE + HUNT_STUFF ||
                std::string_view(h.stuff[target.code - PLANT_BASE]) != name)
                Broken("a plant name not found as that plant");
        }
    }
    return 0;
}
