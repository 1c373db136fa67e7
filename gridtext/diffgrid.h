// diffgrid: the squares in which two map databases differ.
#pragma once

namespace vexmoor {

// Exit status 0 when the maps are the same, 1 when they differ, 2 on
// trouble, as cmp and diff answer.
int RunDiffgrid(int argc, char** argv);

}  // namespace vexmoor
