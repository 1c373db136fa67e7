// The map as the text tools read it: opened for reading, a block of it in
// the chosen coordinate system, and its squares in large runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mapaccess.h"
#include "tables.h"

namespace vexmoor {

// A rectangle of database squares: columns x0 .. x0 + w - 1, rows y0 ..
// y0 + h - 1.
struct Block {
    int x0 = 0, y0 = 0, w = 0, h = 0;
};

// The squares whose shown x is X .. X + W - 1 and whose shown y is Y .. Y +
// H - 1 in the active system, when they all lie within columns 0 .. XX - 1
// and rows 0 .. YY - 1. False with the reason otherwise.
bool ShownBlock(const CoordSystems& xy, int X, int Y, int W, int H, int XX, int YY, Block* b, std::string* error);

// Opens a database read-only through the damaged-file check, its warnings
// (a merge under way, a stopped editor's squares) on standard error first.
// False with a one-line reason naming it.
bool OpenForReading(const std::string& name, OpenedMap& m, std::string* error);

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
