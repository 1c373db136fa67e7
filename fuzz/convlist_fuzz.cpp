// The conversion list of retagsq, applied to a small database.
#include <string>

#include "retagsq.h"
#include "support.h"

using namespace vexmoor;

// Runs retagsq with the input as its conversion list and judges by exit status: success must leave
// a copy of the source's size, failure no destination.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    static const std::string source = SmallMap(13, 6);
    PutFile("source.dat", source);
    PutFile("conv.vxl", std::string_view(reinterpret_cast<const char*>(data), size));
    int status = RunTool(RunRetagsq, {"retagsq", "source.dat", "dest.dat", "conv"});
    long long dest = FileSize("dest.dat");
    if (status == 0 && dest != (long long)source.size()) Broken("a converted copy of another size");
    if (status != 0 && dest >= 0) Broken("a failed conversion left its destination");
    // A copy left here would make the next input's failed run look as if it had left a
    // destination.
    std::remove("dest.dat");
    return 0;
}
