// What dumpgrid, loadgrid and diffgrid share: setup.txt and the name tables
// read as the editor reads them, the chosen coordinate system, blocks of
// squares and their reading in large runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mapaccess.h"
#include "tables.h"

namespace vexmoor {

// "program: text" and a line break on standard error.
void Complain(const char* program, const std::string& text);

// What the three programs read before they look at a map.
struct GridSetup {
    Settings settings;
    std::string dbname = "vxmap.dat";  // setup.txt's DBAS may name another
    CoordSystems xy;                   // the active one is the chosen system
    NameTables names;
};

// Reads setup.txt, makes system `k` active (counted from 1, as Alt-K walks
// them from the first) and reads plants.dat and terrain.dat. False after one
// line on standard error.
bool LoadGridSetup(const char* program, int k, GridSetup& g);

// A whole decimal number in the range of int; false for anything else.
bool StrictInt(std::string_view text, int* value);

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

// A rectangle of database squares: columns x0 .. x0 + w - 1, rows y0 ..
// y0 + h - 1.
struct Block {
    int x0 = 0, y0 = 0, w = 0, h = 0;
};

// The squares whose shown x is X .. X + W - 1 and whose shown y is Y .. Y +
// H - 1 in the active system, when they all lie within columns 0 .. XX - 1
// and rows 0 .. YY - 1. False with the reason otherwise.
bool ShownBlock(const CoordSystems& xy, int X, int Y, int W, int H, int XX, int YY, Block* b, std::string* why);

// Opens a database read-only through the damaged-file check. False after
// one line naming it on standard error.
bool OpenForReading(const char* program, const std::string& name, OpenedMap& m);

// Reads the block's squares column by column, in runs of at most
// RUN_SQUARES consecutive records: f(x, y, records, n) gets square (x, y)
// and the n - 1 after it in database order (down the column, and on into
// the next column when the block spans whole columns and `span` allows
// it); it returns whether to go on. False when the file ends early, a read
// fails or f stops the reading.
constexpr int64_t RUN_SQUARES = 1 << 17;
using RunFn = std::function<bool(int x, int y, const uint8_t* records, int n)>;
bool ReadRuns(int fd, int YY, const Block& b, const RunFn& f, bool span = true);

}  // namespace vexmoor
