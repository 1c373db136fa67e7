// Text that leaves a program outside the map screen, and ending the program.
#pragma once

#include <string>
#include <utility>

#include "cp437.h"

namespace vexmoor {

// The terminal backend registers how to give the terminal back; every way
// out of the program calls it first (it is safe to call twice).
void SetTerminalRestore(void (*restore)());
void RestoreTerminal();

constexpr int ABNORMAL_STATUS = 3;

// The end of the program, decided below main: thrown, and caught by main,
// which hands it to EndProgram.
struct ProgramEnd {
    explicit ProgramEnd(int status = 0, std::string text = {}, bool abnormal = false)
        : status(status), text(std::move(text)), abnormal(abnormal) {}
    int status;
    std::string text;  // the last word, for standard output
    bool abnormal;     // the abnormal end (see EndProgram)
};

// The abnormal end, after `text`.
inline ProgramEnd AbnormalEnd(std::string text) { return ProgramEnd(ABNORMAL_STATUS, std::move(text), true); }

// For main alone: gives the terminal back, writes end.text on standard
// output and ends with end.status. The abnormal end then writes "Abnormal
// program termination" and CR LF on the error output and ends with status 3
// at once, without the clean-up at exit.
[[noreturn]] void EndProgram(const ProgramEnd& end);

}  // namespace vexmoor
