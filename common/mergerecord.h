// The record of a writer under way (mergeblk, loadgrid in place, the
// editor's block operations beyond its window), named and found as
// sidefiles.h says. A run writes its record, flushed with its folder,
// before its first write and removes only its own after its last
// flushed one, so that every program that opens the map can tell that a
// stopped run left it half done; the same command run again finds its own
// record and no other. See vexmoor(5).
#pragma once

#include <string>
#include <vector>

namespace vexmoor {

// The command line as one line that can be typed again: words with
// characters a shell would read specially are single-quoted.
std::string CommandLineText(int argc, char** argv);

// A run's identity: the working directory, `program` with the arguments
// after argv[0] (so that the program's path never matters) and the
// canonical paths of `files` (its inputs and the map it changes), one a line.
std::string RunIdentity(const char* program, int argc, char** argv, const std::vector<std::string>& files);

// A writer's own record on the map `db`.
struct OwnRecord {
    std::string path, identity;
    std::string older;     // an older "DB.merging" of this same command, removed with it
    bool found = false;    // a stopped run of this command left it
    bool written = false;  // that run may have written squares
};

// Looks for the record of `identity` beside `db` (set up `r` either way);
// false with a one-line reason when the map's real path cannot be found.
bool FindOwnRecord(const std::string& db, const std::string& identity, OwnRecord& r, std::string* error);

// Writes the record (whether squares may be written from now on:
// `written`) under a temporary name, flushes it and renames it into place,
// then flushes the folder. False with a one-line reason naming the record;
// nothing is left then but what stood before.
bool WriteOwnRecord(OwnRecord& r, bool written, std::string* error);

// Removes the record (and an older one of this command) and flushes the
// folder; true when none of them is left.
bool RemoveOwnRecord(const OwnRecord& r);

}  // namespace vexmoor
