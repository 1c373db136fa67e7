// Every way a program opens a database, one entry per use. Each use has its
// checks and its lock in this one place: a file is trusted only when it is a
// regular file whose length is exactly that of a map of its header's sizes
// (both at least 1), so that a damaged file, a directory, a device or a FIFO
// (which would block the open) gets one line instead of a wrong result; and
// it is read under a shared lock and changed under an exclusive one.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "maplock.h"
#include "square.h"

namespace vexmoor {

// How long the editor tries for a lock: it never waits for a key meanwhile.
constexpr int EDITOR_LOCK_MS = 2000;
// How long drawgrid's server tries before it reads anyway.
constexpr int SERVER_LOCK_MS = 300;

enum class MapUse {
    // A tool's read (huntgrid, retagsq's source, dumpgrid, diffgrid, the
    // maps mergegrid merges, the picture): shared, waiting as long as
    // another program writes, saying so once.
    tool_read,
    // A tool's change in place (loadgrid, mergegrid's result): exclusive,
    // waiting the same way.
    tool_write,
    // The editor's whole-map reads (the start-up check, find, the overview):
    // shared, tried for EDITOR_LOCK_MS, then read without the lock; the
    // write-back compares with what was read, so nothing is lost.
    editor_scan,
    // The editor's window read: the same lock, and no checks but that the
    // file opens (records past its end leave their cells as they were).
    editor_window,
    // The editor's write-back: exclusive within EDITOR_LOCK_MS, else refused.
    editor_write,
    // The editor's look for other programs' changes while it waits for a
    // key: shared, not waited for: refused while a writer holds the map (the
    // next look tries again), so a key is never kept waiting.
    editor_look,
    // drawgrid's server: shared, tried for SERVER_LOCK_MS, then read without
    // it, so that a long merge never blanks the page; the server's change
    // check draws again what moved.
    server_look,
    // A look whose result is only a hint (the side files' warning lines,
    // also given by a program that holds the map itself): shared when it is
    // free at once, else read without the lock.
    hint_read,
    // retagsq's older copy of its output, held until the new one has taken
    // its name: write-only, exclusive, waiting like the tools; any regular
    // file (it is not read), and nothing but a regular file is locked.
    tool_replace,
};

// An open, checked database; the descriptor is closed with it. Every use
// that locks checks under the lock that the name still leads to the locked
// file, and opens the name again when another program has put a new file
// there meanwhile (a rename over it): what it reads and writes is always the
// map the name holds.
struct OpenedMap {
    int fd = -1;
    MapHeader h{};
    bool locked = false;  // false for a read that went ahead without its lock
    // Why the open failed: a line naming the file, or empty when the file
    // could not be opened at all (then `open_errno` is its errno, and the
    // caller words it as its program does).
    std::string error;
    int open_errno = 0;

    OpenedMap() = default;
    OpenedMap(OpenedMap&& o) noexcept;
    OpenedMap& operator=(OpenedMap&& o) noexcept;
    OpenedMap(const OpenedMap&) = delete;
    OpenedMap& operator=(const OpenedMap&) = delete;
    ~OpenedMap() { Close(); }

    // Closes it now; false when close reports an error (for a writer, a
    // write that did not reach the file).
    bool Close();
};

// What is wrong with a file of `st` whose first bytes are `header` (`got` of
// them were read): empty when nothing is. The text names the file and has no
// line break.
std::string MapFileProblem(const std::string& name, const struct stat& st, const uint8_t* header, size_t got);

// Opens `name` for `use`: true with m.fd open, checked and locked as the use
// says (m.h is set when the use checks the file). The waiting uses write
// their one notice to `notices`. False with m.fd -1 and m.error or
// m.open_errno set.
bool OpenMapFor(MapUse use, const std::string& name, OpenedMap& m, FILE* notices = stdout);

// mergeblk's pair: the source for reading under a shared lock, the
// destination for update under an exclusive one (a single lock when they
// are one file), waiting as the tools do. The locks are taken in the order
// of the files' device and inode numbers, so that two runs between the same
// two files in opposite directions cannot wait on each other forever, and
// both files are checked as the lock holders left them, under the locks of
// the files their names lead to. False with the failed one's error or
// open_errno set.
bool OpenMergePair(const std::string& source, const std::string& dest, OpenedMap& src, OpenedMap& dst,
                   FILE* notices = stdout);

// Whether two open descriptors are one file.
bool SameFile(int fd1, int fd2);

}  // namespace vexmoor
