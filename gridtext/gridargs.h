// The command line of dumpgrid, loadgrid and diffgrid.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

// The command line of the three programs: -k N, -b X Y W H, --all, -o FILE
// and --new where the program takes them, and the names.
struct GridArgs {
    int k = 1;
    bool block = false;
    int X = 0, Y = 0, W = 0, H = 0;
    bool all = false, create = false;
    const char* out = nullptr;
    std::vector<std::string> names;
};

// `options` holds the letters of the options taken ("kbaon": -k, -b, --all,
// -o, --new). False on a bad command line.
bool ReadGridArgs(int argc, char** argv, std::string_view options, GridArgs& a);

}  // namespace vexmoor
