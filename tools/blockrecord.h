// mergeblk's use of its record (mergerecord.h): written beside the
// destination before its first square changes, marked before the first
// write, and removed once every square is on the disk, so that a merge
// stopped half-way is found, and finished by running it again.
#pragma once

#include <string>

#include "blockargs.h"
#include "mergerecord.h"

namespace vexmoor {

// Records the run in `r` (the destination locked, `same_file` when it is the
// source too) unless a stopped run of this very command left its record.
// False, with the line to show, when the record cannot be written, or when
// the stopped run may have changed squares of its own source (a block onto
// itself within one file), which running it again cannot finish.
bool RecordMerge(const BlockArgs& a, bool same_file, OwnRecord& r, std::string* error);

// Marks the record before the first square is written: a stopped run that
// wrote nothing is then simply run again.
bool MarkWriting(OwnRecord& r, std::string* error);

}  // namespace vexmoor
