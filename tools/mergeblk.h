// mergeblk: copies a block of squares from one database into another,
// merging square by square or, with "over", overwriting. Here the command
// and its flow; how a square is merged is mergerule.h, the pass over the
// block mergepass.h (its reads and writes columnruns.h), the conflict lines
// conflictlist.h and the record of the merge under way blockrecord.h.
#pragma once

namespace vexmoor {

int RunMergeblk(int argc, char** argv);

}  // namespace vexmoor
