// The files the programs keep beside a map, and the warnings every program
// gives about them before it uses the map. Both kinds lie beside the map's
// real path (symbolic links followed), so that every name of the map finds
// them:
//   "BASE.DEV-INO-HASH.merging"  the record of a writer under way
//     (mergerecord.h): the device and inode of the map's file make every
//     name of it in that folder, hard links included, find it; the hash is
//     that of the run's identity. An older "DB.merging" beside the map's
//     name counts too.
//   "BASE.orvane-PID" (or "BASE.orvane-PID-N" when that name was taken)
//     an editor's journal of unsaved squares (journalfile.h).
// See vexmoor(5).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vexmoor {

// The map's real path, beside which its side files lie: symbolic links
// followed; a name that leads to no file yet stands in its folder's real
// path.
std::string MapRealPath(const std::string& db);

// Where a map's side files lie: its real path, and its file's device and
// inode.
struct MapPlace {
    std::string real;
    dev_t dev = 0;
    ino_t ino = 0;
};

// False with "Can't find the folder of 'DB': REASON" when `db` leads to no
// file.
bool LocateMap(const std::string& db, MapPlace* place, std::string* error);

// The record of the run whose identity hashes to `hash`.
std::string MergeRecordName(const MapPlace& place, uint64_t hash);

// "DB.merging" beside the name `db`, as older versions wrote it.
std::string OlderMergeRecordName(const std::string& db);

// The journals' name prefix for the map `db`: "REAL.orvane-".
std::string JournalPrefix(const std::string& db);

// The names of the journals beside `db` (any editor's, running or not), in
// name order.
std::vector<std::string> JournalNames(const std::string& db);

// What a record's text is read up to: far more than any command line.
constexpr size_t MERGE_RECORD_MAX = 64 << 10;

// A side file's text, at most `max` bytes of it, read without waiting on a
// FIFO or following a link. False when it cannot be read, with the reason as
// a record's line says it ("is not a regular file", "cannot be read
// (Permission denied)"); false with an empty reason when it is gone.
bool ReadSideFile(const std::string& path, size_t max, std::string* text, std::string* error);

// Line `number` (counted from 0) of a record's text, without its line break;
// empty when it has none.
std::string RecordLine(const std::string& text, int number);

// One line for each record of an unfinished run beside the map `db`, without
// line ends: "'DB' holds an unfinished merge (COMMAND): run it again to
// finish it" ("load" for loadgrid's; "block operation (COMMAND): undo it in
// orvane or do it again to finish it" for the editor's); a record that is
// not a regular file, or cannot be read, or is empty, says so and counts as
// unfinished too.
// Each record is found beside the map's real path (in name order, the same
// every time), then an older one beside the name or the real path. A
// record's text quoted here, and a journal's path below, is one safe line
// (SafeLine) of at most 200 characters, cut with "..." when longer.
std::vector<std::string> UnfinishedMergeLines(const std::string& db);

// The first of those lines; empty when there is none.
std::string UnfinishedMergeLine(const std::string& db);

// The lines about the journals beside `db`: "'DB' has 5 unsaved squares of a
// stopped editor: open it in orvane to recover them" when stopped editors'
// journals of this map hold squares the map lacks (each square counted once:
// of two journals, the edit written last); then one line for each journal
// the editor leaves alone: "'NAME' was written on another machine: left
// alone", "'NAME' was written for 'PATH': left alone" (another copy of the
// map), "'DB' has a stopped editor's journal orvane cannot recover: 'NAME'
// is damaged" (or another reason; one this user cannot open is not named,
// since it may be a running editor's). The map is read without waiting for
// its lock: the lines are a hint, the editor's recovery decides.
std::vector<std::string> JournalLines(const std::string& db);

// What every program says about the map `db` before it uses it: the
// unfinished merges, then the journals. Nothing waits on a side file: each is
// opened without blocking or following a link.
std::vector<std::string> MapWarningLines(const std::string& db);

// Each of those lines and a line break on `out`; then, once in a run, the
// line that says this clone lacks the map's merge driver (gitclone.h).
void ReportMapWarnings(const std::string& db, FILE* out);

}  // namespace vexmoor
