#include "columnruns.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>

#include "fileio.h"
#include "mergerule.h"
#include "square.h"

namespace vexmoor {

namespace {

constexpr int64_t PAGE_BYTES = 4096;

// Squares are written back in blocks of a page of the file.
constexpr size_t RUN_BLOCK = PAGE_BYTES / SQUARE_BYTES;

// Whether any of flags[k, end) has `bit` set.
bool AnyFlag(const uint8_t* flags, size_t k, size_t end, uint8_t bit) {
    uint64_t any = 0;
    for (; k + 8 <= end; k += 8) {
        uint64_t w;
        std::memcpy(&w, flags + k, sizeof w);
        any |= w;
    }
    for (; k < end; k++) any |= flags[k];
    return any & bit * 0x0101010101010101ULL;
}

// Calls move(buffer offset, bytes, file offset) for each run in turn, for
// all of them at once when they touch; false at the first that fails.
template <typename Move>
bool EachColumnRun(const ColumnRuns& c, Move move) {
    size_t bytes = size_t(c.run) * SQUARE_BYTES;
    int count = c.count;
    if (c.stride == c.run) bytes *= size_t(count), count = 1;
    for (int k = 0; k < count; k++)
        if (!move(size_t(k) * bytes, bytes, c.first + k * c.stride * SQUARE_BYTES)) return false;
    return true;
}

}  // namespace

bool ReadColumnRuns(int fd, const std::string& name, const ColumnRuns& c, uint8_t* buf, std::string* error) {
    bool ok = EachColumnRun(c, [&](size_t at, size_t bytes, int64_t offset) {
        return ReadAt(fd, buf + at, bytes, off_t(offset)) == bytes;
    });
    if (!ok) *error = "Error while reading '" + name + "'";
    return ok;
}

bool WriteColumnRuns(int fd, const std::string& name, const ColumnRuns& c, const uint8_t* buf, std::string* error) {
    bool ok = EachColumnRun(
        c, [&](size_t at, size_t bytes, int64_t offset) { return WriteAt(fd, buf + at, bytes, off_t(offset)); });
    if (!ok) *error = "Error while writing '" + name + "'";
    return ok;
}

void AddChangedRuns(const uint8_t* flags, size_t n, size_t base, int64_t offset, std::vector<Run>& runs) {
    size_t first = n, last = 0;  // the open run's first and last changed square
    auto close = [&] {
        if (first < n) runs.push_back({base + first, last + 1 - first, offset + int64_t(first) * SQUARE_BYTES});
        first = n;
    };
    for (size_t b = 0; b < n; b += RUN_BLOCK) {
        size_t end = std::min(n, b + RUN_BLOCK);
        if (!AnyFlag(flags, b, end, QUICK_CHANGED)) {
            close();
            continue;
        }
        if (first == n) first = NextFlag(flags, b, end, QUICK_CHANGED);
        last = end - 1;
        while (!(flags[last] & QUICK_CHANGED)) last--;
    }
    close();
}

bool WriteRuns(int fd, const std::string& name, const std::vector<Run>& runs, const uint8_t* buf, std::string* error) {
    for (const Run& r : runs)
        if (!WriteAt(fd, buf + r.at * SQUARE_BYTES, r.count * SQUARE_BYTES, off_t(r.offset))) {
            *error = "Error while writing '" + name + "'";
            return false;
        }
    return true;
}

}  // namespace vexmoor
