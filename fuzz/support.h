// What every fuzz target shares: a private working directory for the readers
// that open files by name, and silenced program output. A ProgramEnd that
// reaches a target is one more finished run, where a main would end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console.h"

namespace vexmoor {

// Once per process: a fresh temporary directory as the working directory,
// standard output and the console into the void.
void FuzzSetup();

// The bytes as a read-only stream, like a file opened with "r".
FILE* MemoryFile(const uint8_t* data, size_t size);

// Replaces the file `name` of the working directory with `bytes`.
void PutFile(const std::string& name, std::string_view bytes);

// Size of a file, -1 when it does not exist.
long long FileSize(const std::string& name);

// A database of width x height squares, square k holding the pattern k.
std::string SmallMap(int width, int height);

// Runs a tool's main on the given arguments; a program end becomes its status.
int RunTool(int (*run)(int, char**), std::initializer_list<const char*> args);

// Stops the run with a report (and the input saved by libFuzzer).
[[noreturn]] void Broken(const char* what);

}  // namespace vexmoor
