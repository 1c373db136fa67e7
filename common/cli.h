// What every program of the suite says on its command line: --help and
// --version, and the one-line errors of the programs this suite adds.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#ifndef VEXMOOR_VERSION
#error "VEXMOOR_VERSION comes from the build"
#endif

namespace vexmoor {

// The lines --help adds below a usage that does not name them itself.
constexpr char ABOUT_OPTIONS[] =
    "\n  --help     show this help and end\n  --version  show the version and end\n";

// True when argv is just `program --help` (usage() has written the usage to
// standard output) or `program --version` (the version line is written); the
// caller then ends with status 0.
inline bool AnswerAbout(int argc, char** argv, const char* program, void (*usage)()) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        usage();
    } else if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s (Vexmoor map suite) %s\n", program, VEXMOOR_VERSION);
    } else {
        return false;
    }
    std::fflush(stdout);
    return true;
}

// "program: text" and a line break on standard error.
void Complain(const char* program, const std::string& text);

}  // namespace vexmoor
