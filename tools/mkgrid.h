// mkgrid: creates an empty map database of a given width and height.
#pragma once

namespace vexmoor {

// Exit status 0 after the database is created, 1 after any message that
// stops the run.
int RunMkgrid(int argc, char** argv);

}  // namespace vexmoor
