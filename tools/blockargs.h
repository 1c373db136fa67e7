// mergeblk's command line as read: the two databases, the block and the flag.
#pragma once

#include <string>

namespace vexmoor {

struct BlockArgs {
    std::string source, dest;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, width = 0, height = 0;
    bool over = false, crck = false;
    std::string identity;  // the run, for its record (RunIdentity)
};

}  // namespace vexmoor
