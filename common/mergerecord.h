// The record of a merge under way: "DB.merging" beside the database,
// holding the working directory and the command line, one line each. A
// writer in place records itself before its first write and removes its own
// record after its last flushed one, so every program that opens the map
// can tell that a stopped run left it half done.
#pragma once

#include <cstdio>
#include <string>

namespace vexmoor {

// "DB.merging".
std::string MergeRecordName(const std::string& db);

// The command line as one line that can be typed again: words with
// characters a shell would read specially are single-quoted.
std::string CommandLineText(int argc, char** argv);

// The record's whole text as WriteMergeRecord writes it for `command`.
std::string MergeRecordText(const std::string& command);

// Writes the record for `command`, flushed to the disk with its folder.
// False with a one-line reason.
bool WriteMergeRecord(const std::string& db, const std::string& command, std::string* error);

// The record's text; false when there is none (or it cannot be read).
bool ReadMergeRecord(const std::string& db, std::string* text);

// Removes the record and flushes its folder; true when none is left.
bool RemoveMergeRecord(const std::string& db);

// "'DB' holds an unfinished merge (COMMAND): run it again to finish it",
// without a line end; empty when no record is beside the database.
std::string UnfinishedMergeLine(const std::string& db);

// That line and a line break on `out`, when there is one.
void ReportUnfinishedMerge(const std::string& db, FILE* out);

}  // namespace vexmoor
