// mergegrid: the three-way merge of map databases, square by square and
// field by field, for git's merge driver and by hand; and the git set-up
// that makes git merge and diff the map with the text tools.
#pragma once

namespace vexmoor {

// Exit status 0 when the merge is clean, 1 with conflicts (the result is
// written all the same, OURS' value in each conflict), 2 on trouble.
int RunMergegrid(int argc, char** argv);

}  // namespace vexmoor
