// loadgrid: writes the squares of a CSV text of the map into a database.
#pragma once

namespace vexmoor {

// Exit status 0 after the squares are on the disk, 1 otherwise; nothing is
// written unless every line of the text is good.
int RunLoadgrid(int argc, char** argv);

}  // namespace vexmoor
