// dumpgrid: a map database as CSV text, one line per square.
#pragma once

namespace vexmoor {

// Exit status 0 when every line is written, 1 otherwise.
int RunDumpgrid(int argc, char** argv);

}  // namespace vexmoor
