// drawgrid: a map as a PNG picture, or served as a live map to the browser.
#pragma once

namespace vexmoor {

int RunDrawgrid(int argc, char** argv);

}  // namespace vexmoor
