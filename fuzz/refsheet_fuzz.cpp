// vxname.dat, vxplant.dat and vxreadit.txt, read for the reference sheet in
// both printer forms. The input holds the three files one after another
// (FuzzedDataProvider strings: a backslash and another character end one).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "refsheet.h"
#include "support.h"

namespace vexmoor {

namespace {

NameTables Names() {
    NameTables t;
    const char* terrains[] = {"..", "Be", "Fo", "Mt"};
    t.TERRAIN = 4;
    for (int i = 0; i < t.TERRAIN; i++) {
        std::strcpy(t.terrain[i], terrains[i]);
        std::strcpy(t.tername[i], "Terrain name here");
    }
    t.STRUCTURE = 3;
    const char* buildings[] = {"  ", "Vi", "Tw"};
    for (int j = 0; j < t.STRUCTURE; j++) {
        std::strcpy(t.building[j], buildings[j]);
        std::strcpy(t.buiname[j], "Structure name here..");
    }
    t.STUFF_NO = 2;
    std::strcpy(t.stuff[0], "Oak");
    std::strcpy(t.stuff[1], "Ash");
    return t;
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    FuzzedDataProvider in(data, size);
    PutFile("vxname.dat", in.ConsumeRandomLengthString());
    PutFile("vxplant.dat", in.ConsumeRandomLengthString());
    PutFile("vxreadit.txt", in.ConsumeRemainingBytesAsString());
    static const NameTables names = Names();
    std::string reason;
    for (bool (*sheet)(Printout&, const NameTables&, std::string*) : {RefSheetHP, RefSheetEps}) {
        Printout out;
        if (!sheet(out, names, &reason)) Broken("the sheet's files are there but the printout stopped");
    }
    return 0;
}
