/*
 * Leads from the coordinates a user types to the records in the file. ShownBlock turns a shown
 * rectangle into database columns and rows, and ReadRuns passes the records of such a Block to a
 * callback, using the descriptor of an opened map. Squares lie column after column in the file,
 * which decides how the reading is cut into runs.
 */
#include "gridmap.h"

#include <algorithm>
#include <cstring>

#include "fileio.h"
#include "sidefiles.h"

namespace vexmoor {

bool ShownBlock(const CoordSystems& xy, int X, int Y, int W, int H, int XX, int YY, Block* b, std::string* error) {
    // 64 bits: shown coordinates and sizes of any int give no overflow here.
    int64_t x0 = int64_t{X} + xy.zerox, y0 = int64_t{Y} * xy.ydir + xy.zeroy;
    // The row of the last shown y. Where ydir is -1 it comes out smaller: Y 1, H 3 and zeroy 10
    // give rows 9 and 7, swapped to 7 and 9.
    int64_t y1 = (int64_t{Y} + H - 1) * xy.ydir + xy.zeroy;
    if (y1 < y0) std::swap(y0, y1);
    if (W < 1 || H < 1 || x0 < 0 || y0 < 0 || x0 + W > XX || y1 >= YY) {
        *error = "the block " + std::to_string(X) + " " + std::to_string(Y) + " " + std::to_string(W) + " " +
                 std::to_string(H) + " does not lie within the map of " + std::to_string(XX) + " x " +
                 std::to_string(YY) + " squares";
        return false;
    }
    *b = Block{int(x0), int(y0), W, H};
    return true;
}

bool OpenForReading(const std::string& name, OpenedMap& m, std::string* error) {
    ReportMapWarnings(name, stderr);
    // Standard output may carry the map's text: the notice goes to standard error.
    if (OpenMapFor(MapUse::tool_read, name, m, stderr)) return true;
    *error = m.error.empty() ? "Can't open '" + name + "': " + std::strerror(m.open_errno) : m.error;
    return false;
}

bool ReadRuns(int fd, int YY, const Block& b, const RunFn& f, bool span) {
    IoBuffer buffer(size_t(RUN_SQUARES) * SQUARE_BYTES);
    // Whole columns follow one another in the file: one run may span them.
    const bool whole = span && b.y0 == 0 && b.h == YY;
    const int64_t squares = whole ? int64_t{b.w} * b.h : b.h;
    // A whole-column block takes a single pass, its squares counted through all columns by `done`.
    for (int x = b.x0; x < b.x0 + (whole ? 1 : b.w); x++) {
        for (int64_t done = 0; done < squares;) {
            int n = int(std::min(squares - done, RUN_SQUARES));
            // With YY 1000, the second run starts at done 131072: column x0 + 131, row 72.
            int cx = whole ? int(b.x0 + done / YY) : x;
            int cy = whole ? int(done % YY) : int(b.y0 + done);
            int64_t at = SquareOffset(cx, cy, YY);
            uint8_t* data = buffer.At(at);
            size_t want = size_t(n) * SQUARE_BYTES;
            if (ReadAt(fd, data, want, off_t(at)) != want) return false;
            // The next run reuses the buffer, so f must finish with the records before it returns.
            if (!f(cx, cy, data, n)) return false;
            done += n;
        }
    }
    return true;
}

}  // namespace vexmoor
