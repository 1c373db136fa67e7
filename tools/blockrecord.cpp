#include "blockrecord.h"

namespace vexmoor {

namespace {

// Whether the block, within one file, takes in squares of its own source:
// a stopped run has then changed what a second run would read.
bool OverlapsItself(const BlockArgs& a, bool same_file) {
    return same_file && a.x0 < a.x1 + a.width && a.x1 < a.x0 + a.width && a.y0 < a.y1 + a.height &&
           a.y1 < a.y0 + a.height;
}

}  // namespace

bool RecordMerge(const BlockArgs& a, bool same_file, OwnRecord& r, std::string* error) {
    if (!FindOwnRecord(a.dest, a.identity, r, error)) return false;
    if (r.found && r.written && OverlapsItself(a, same_file)) {
        *error = "'" + a.dest +
                 "' holds an unfinished merge of a block onto itself, which running it again cannot finish: "
                 "restore the database from its backup";
        return false;
    }
    return r.found || WriteOwnRecord(r, false, error);
}

bool MarkWriting(OwnRecord& r, std::string* error) { return r.written || WriteOwnRecord(r, true, error); }

}  // namespace vexmoor
