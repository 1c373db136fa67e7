// An EPSON spool file through prnview's ESC/P interpreter.
#include "escp.h"
#include "render.h"

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzRender(RenderEscp, data, size); }
