// Text that leaves a program outside the map screen, and ending the program.
#pragma once

#include "cp437.h"

namespace vexmoor {

// The terminal backend registers how to give the terminal back; every way
// out of the program calls it first (it is safe to call twice).
void SetTerminalRestore(void (*restore)());
void RestoreTerminal();

// Restores the terminal, flushes standard output and ends with `status`.
[[noreturn]] void EndProgram(int status);

// The abnormal end: "Abnormal program termination" and CR LF on the error output and
// exit status 3, without the clean-up at exit.
[[noreturn]] void AbnormalEnd();

}  // namespace vexmoor
