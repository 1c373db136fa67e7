// A LaserJet spool file through prnview's PCL interpreter.
#include "pcl.h"
#include "render.h"

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzRender(RenderPcl, data, size); }
