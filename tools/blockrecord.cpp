#include "blockrecord.h"

#include "mergerecord.h"

namespace vexmoor {

namespace {

// Whether the block, within one file, takes in squares of its own source:
// a stopped run has then changed what a second run would read.
bool OverlapsItself(const BlockArgs& a, bool same_file) {
    return same_file && a.x0 < a.x1 + a.width && a.x1 < a.x0 + a.width && a.y0 < a.y1 + a.height &&
           a.y1 < a.y0 + a.height;
}

}  // namespace

bool RecordMerge(const BlockArgs& a, bool same_file, bool* ours, std::string* why) {
    *ours = false;
    std::string found;
    if (ReadMergeRecord(a.dest, &found)) {
        if (found != MergeRecordText(a.command)) return true;
        if (OverlapsItself(a, same_file)) {
            *why = "'" + a.dest +
                   "' holds an unfinished merge of a block onto itself, which running it again cannot finish: "
                   "restore the database from its backup";
            return false;
        }
        *ours = true;  // this very run, stopped before: it is on the disk already
        return true;
    }
    if (!WriteMergeRecord(a.dest, a.command, why)) return false;
    *ours = true;
    return true;
}

}  // namespace vexmoor
