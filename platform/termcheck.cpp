/*
 * Asks terminfo whether a descriptor's terminal can move the cursor.
 */
#include "termcheck.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace vexmoor {

bool TerminalCanPosition(int fd) {
    int err = 0;
    // Given a place for the error code, setupterm returns on failure instead of ending the
    // program.
    if (!isatty(fd) || setupterm(nullptr, fd, &err) != OK) return false;
    char* cup = tigetstr("cup");
    bool usable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    return usable;
}

}  // namespace vexmoor
