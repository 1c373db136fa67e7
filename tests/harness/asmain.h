// For death tests of code that ends the program: runs it as a main runs the
// program's work, so that a ProgramEnd it throws ends the process the way
// the programs end (EndProgram).
#pragma once

#include "console.h"

namespace vexmoor {

template <class F>
void RunAsMain(F&& work) {
    try {
        work();
    } catch (const ProgramEnd& end) {
        EndProgram(end);
    }
}

}  // namespace vexmoor
