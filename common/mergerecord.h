// The records of writers under way (mergeblk, loadgrid in place, the
// editor's block operations beyond its window). Each run keeps a record of
// its own beside the map's real path (symbolic links followed),
// "BASE.DEV-INO-HASH.merging": the device and inode make every
// name of the file in that folder, hard links included, find it; the hash
// is that of the run's identity, so that the same command run again finds
// its own record and no other. A run writes its record, flushed with its
// folder, before its first write and removes only its own after its last
// flushed one, so that every program that opens the map can tell that a
// stopped run left it half done. An older "DB.merging" beside the map's
// name counts too. See vexmoor(5).
#pragma once

#include <cstdio>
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

// One line for each record of an unfinished run beside the map `db`, without
// line ends: "'DB' holds an unfinished merge (COMMAND): run it again to
// finish it" ("load" for loadgrid's; "block operation (...): undo it in
// orvane or do it again to finish it" for the editor's); a record that is
// not a regular file, or cannot be read, or is empty, says so and counts as
// unfinished too.
// Nothing waits on a record: it is opened without blocking or following a
// link. Control codes of a record are shown as '?'.
std::vector<std::string> UnfinishedMergeLines(const std::string& db);

// The first of those lines; empty when there is none.
std::string UnfinishedMergeLine(const std::string& db);

// Each line and a line break on `out`.
void ReportUnfinishedMerge(const std::string& db, FILE* out);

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
