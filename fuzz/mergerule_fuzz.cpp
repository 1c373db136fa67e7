// The vector pass of the merge rule against MergeSquare, square by square:
// the input's first byte chooses crck, then each 16 bytes are a source
// square and a destination square as in the file.
#include <cstring>
#include <vector>

#include "mergerule.h"
#include "support.h"

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool crck = data[0] & 1;
    const size_t n = (size - 1) / (2 * SQUARE_BYTES);
    std::vector<uint8_t> s(n * SQUARE_BYTES), d(n * SQUARE_BYTES), flags(n);
    for (size_t k = 0; k < n; k++) {
        std::memcpy(&s[k * SQUARE_BYTES], data + 1 + 2 * k * SQUARE_BYTES, SQUARE_BYTES);
        std::memcpy(&d[k * SQUARE_BYTES], data + 1 + (2 * k + 1) * SQUARE_BYTES, SQUARE_BYTES);
    }
    const std::vector<uint8_t> before = d;
    uint8_t any = MergeSquares(s.data(), d.data(), n, crck, flags.data()), all = 0;
    for (size_t k = 0; k < n; k++) {
        square want = DecodeSquare(&before[k * SQUARE_BYTES]);
        int found = MergeSquare(DecodeSquare(&s[k * SQUARE_BYTES]), want, crck);
        uint8_t bytes[SQUARE_BYTES];
        EncodeSquare(want, bytes);
        if (std::memcmp(bytes, &d[k * SQUARE_BYTES], SQUARE_BYTES) != 0) Broken("a square merged otherwise");
        bool changed = std::memcmp(bytes, &before[k * SQUARE_BYTES], SQUARE_BYTES) != 0;
        if (flags[k] != ((changed ? QUICK_CHANGED : QUICK_SAME) | found << CONFLICT_SHIFT)) Broken("a wrong flag");
        all |= flags[k];
    }
    if (any != all) Broken("the flags ORed together are wrong");
    return 0;
}
