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

}  // namespace

bool ReadColumnRuns(int fd, uint8_t* buf, int64_t first, int64_t stride, int run, int count) {
    size_t bytes = size_t(run) * SQUARE_BYTES;
    if (stride == run) bytes *= size_t(count), count = 1;
    for (int k = 0; k < count; k++, buf += bytes, first += stride * SQUARE_BYTES)
        if (ReadAt(fd, buf, bytes, off_t(first)) != bytes) return false;
    return true;
}

bool WriteColumnRuns(int fd, const uint8_t* buf, int64_t first, int64_t stride, int run, int count) {
    size_t bytes = size_t(run) * SQUARE_BYTES;
    if (stride == run) bytes *= size_t(count), count = 1;
    for (int k = 0; k < count; k++, buf += bytes, first += stride * SQUARE_BYTES)
        if (!WriteAt(fd, buf, bytes, off_t(first))) return false;
    return true;
}

bool ReadColumnRunsPart(int fd, uint8_t* buf, int64_t first, int64_t stride, int run, int count, int part, int parts) {
    int64_t bytes = int64_t(run) * SQUARE_BYTES;
    if (stride != run) {
        int c0 = int(int64_t(count) * part / parts), c1 = int(int64_t(count) * (part + 1) / parts);
        return ReadColumnRuns(fd, buf + c0 * bytes, first + c0 * stride * SQUARE_BYTES, stride, run, c1 - c0);
    }
    int64_t total = bytes * count;
    auto cut = [&](int p) {
        if (p == parts) return total;
        int64_t at = (first + total * p / parts) / PAGE_BYTES * PAGE_BYTES - first;
        return std::clamp<int64_t>(at, 0, total);
    };
    int64_t a = cut(part), b = cut(part + 1);
    return b <= a || ReadAt(fd, buf + a, size_t(b - a), off_t(first + a)) == size_t(b - a);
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

}  // namespace vexmoor
