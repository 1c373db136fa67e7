// Advisory locks on a database, shared to read and exclusive to write.
//
// Locks are open file description locks (F_OFD_SETLK): they belong to the
// open file, so closing another descriptor of the same file in the same
// process never drops them, and closing the locked descriptor releases
// them. They are advisory: programs that take none (cp, a backup) work as
// before. Two descriptions of one file in one process conflict like two
// processes do, so a program holding one file twice locks it once.
// Programs take them through mapaccess.h, which says which lock each use
// of a map takes.
#pragma once

#include <cstdio>
#include <string>

namespace vexmoor {

enum class MapLock { shared, exclusive };

// One try at a lock on the whole file; false when another holds a
// conflicting one (errno EAGAIN) or on an error.
bool TryLockMap(int fd, MapLock kind);

// The tools' form: takes the lock, and when another program holds the file,
// writes "'NAME' is in use by another program: waiting" once to `notices`
// (unless it is null) and waits for it (Ctrl-C then ends the tool before it
// has written anything). False only on an error.
bool LockMapWaiting(int fd, MapLock kind, const std::string& name, FILE* notices);

// The bounded form: tries for about `timeout_ms`; false with a one-line
// reason naming the file.
bool LockMapWithin(int fd, MapLock kind, int timeout_ms, const std::string& name, std::string* error);

}  // namespace vexmoor
