/*
 * Ends the program in a fixed order: the terminal is given back, the last text flushed, then a
 * normal or an immediate exit.
 */
#include "console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fileio.h"

namespace vexmoor {

namespace {

void (*terminal_restore)() = nullptr;

}  // namespace

void SetTerminalRestore(void (*restore)()) { terminal_restore = restore; }

void RestoreTerminal() {
    if (terminal_restore) {
        void (*restore)() = terminal_restore;
        // Cleared before the call, so a repeated or nested RestoreTerminal does nothing.
        terminal_restore = nullptr;
        restore();
    }
}

void EndProgram(const ProgramEnd& end) {
    RestoreTerminal();
    StdoutWrite(end.text);
    std::fflush(stdout);
    if (!end.abnormal) std::exit(end.status);
    static const char msg[] = "Abnormal program termination\r\n";
    WriteAll(STDERR_FILENO, reinterpret_cast<const uint8_t*>(msg), sizeof msg - 1);
    // _exit flushes no stdio buffers, so the fflush above has to come first.
    _exit(ABNORMAL_STATUS);
}

}  // namespace vexmoor
