// structs.dat, read for the legend of a map printout in both printer forms.
#include <string>

#include "mapprint.h"
#include "support.h"

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    PutFile("structs.dat", std::string_view(reinterpret_cast<const char*>(data), size));
    // Numbers a page can meet: repeats, negatives, the ends of the range.
    StructList list;
    for (int n : {1, 2, 3, 2, 10, 0, -1, 32767, -32768, 99, 5, 7, 11, 13, 17, 19, 23, 29, 31}) AddStruct(list, n);
    std::string reason;
    for (int printer : {1, 2, 3}) {  // 3: the LaserJet on Letter paper
        Printout out;
        if (!PrintStructs(out, list, printer == 3 ? 1 : printer, printer == 3 ? 2 : 26, &reason))
            Broken("structs.dat present but the printout stopped");
    }
    return 0;
}
