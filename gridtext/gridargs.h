// The command line of dumpgrid, loadgrid and diffgrid.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli.h"

namespace vexmoor {

// The command line of the three programs: -k N, -b X Y W H, --all, -o FILE,
// --new, --exact and --textconv where the program takes them, and the names.
struct GridArgs {
    int k = 1;
    bool block = false;
    int X = 0, Y = 0, W = 0, H = 0;
    bool all = false, create = false, exact = false, textconv = false;
    const char* out = nullptr;
    std::vector<std::string> names;
};

// The names a program takes: at least `least`, at most `most`, and what to
// say when too few are given.
struct GridNames {
    size_t least, most;
    const char* missing = "";
};

// `options` holds the letters of the options taken ("kbaonet": -k, -b,
// --all, -o, --new, --exact, --textconv). Returns -1 to go on, else the status to end with (0 after
// --help or --version, 2 after a usage error).
int ReadGridArgs(int argc, char** argv, const About& about, std::string_view options, const GridNames& names,
                 GridArgs& a);

}  // namespace vexmoor
