// mergeblk's use of the merge record: written beside the destination before
// its first square changes and removed once every square is on the disk, so
// that a merge stopped half-way is found, and finished by running it again.
#pragma once

#include <string>

#include "blockargs.h"

namespace vexmoor {

// Records the merge, unless the destination holds a record already: a
// record of another command is left as it is (that merge is still
// unfinished); one of this very command is this run's, stopped before.
// `ours` is set when this run is to remove the record at its end. False,
// with the line to show, when the record cannot be written or the run cannot
// finish the merge recorded (a block onto itself within one file:
// `same_file`).
bool RecordMerge(const BlockArgs& a, bool same_file, bool* ours, std::string* why);

}  // namespace vexmoor
