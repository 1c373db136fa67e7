// One map, several programs: the standard descriptors, advisory locks on a
// database, the record of a merge under way, and flushing to the disk.
//
// Locks are open file description locks (F_OFD_SETLK): they belong to the
// open file, so closing another descriptor of the same file in the same
// process never drops them, and closing the locked descriptor releases
// them. They are advisory: programs that take none (cp, a backup) work as
// before. Two descriptions of one file in one process conflict like two
// processes do, so a program holding one file twice locks it once.
#pragma once

#include <string>

namespace vexmoor {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes one of them. Called first in main.
void OpenStandardFiles();

enum class MapLock { shared, exclusive };

// One try at a lock on the whole file; false when another holds a
// conflicting one (errno EAGAIN) or on an error.
bool TryLockMap(int fd, MapLock kind);

// The tools' form: takes the lock, and when another program holds the file,
// prints "'NAME' is in use by another program: waiting" once on standard
// output and waits for it (Ctrl-C then ends the tool before it has written
// anything). False only on an error.
bool LockMapWaiting(int fd, MapLock kind, const std::string& name);

// The editor's form: tries for about `timeout_ms` (it never waits for a key
// while it tries); false with a one-line reason naming the file.
constexpr int EDITOR_LOCK_MS = 2000;
bool LockMapWithin(int fd, MapLock kind, int timeout_ms, const std::string& name, std::string* error);

// How OpenMap locks a database between the open and its checks.
// timeout_ms < 0: the tools' waiting form; else the bounded form.
struct MapLocking {
    MapLock kind = MapLock::shared;
    int timeout_ms = -1;
};

// fsync of an open file, and of the folder that holds `path` (after a
// create, a rename or a removal there). A descriptor of a pipe or device,
// or a folder, that has nothing to flush counts as flushed. False with
// errno set otherwise.
bool FlushFile(int fd);
bool FlushFolderOf(const std::string& path);

// The record of a merge under way: "DB.merging" beside the database,
// holding the working directory and the command line, one line each.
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

// The tools' check: prints that line on standard output when there is one.
void ReportUnfinishedMerge(const std::string& db);

}  // namespace vexmoor
