// Squares for the merge's differential tests, which hold the tool and the
// vector pass to what MergeSquare gives square by square.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "mapbytes.h"

namespace vexmoor {

// Squares that try every rule at once: bit 6 and the scouted flag, negative
// codes, codes 1000 apart (also where adding 1000 wraps past 32767), codes
// lifted by crck, repeats and gaps, and sides that are empty or equal.
inline square Odd(uint32_t seed) {
    static const int16_t codes[] = {0, 0, 5, 1005, 2005, -995, 33, 1033, 99, 100, -1, 999, 32000, -32536, -32768};
    uint32_t v = seed * 2654435761u + 1;
    auto next = [&v](uint32_t n) { return v = v * 1103515245u + 12345u, (v >> 16) % n; };
    square s;
    s.ter = uint8_t(next(3));
    s.bui = uint8_t(next(3) | (next(2) ? 0x40 : 0) | (next(2) ? SCOUTED : 0));
    for (int16_t& item : s.item) item = codes[next(std::size(codes))];
    if (next(4) == 0) s = square{};
    return s;
}

// An explorer's square has its items packed to the front without repeats,
// as the square menu leaves them.
inline square Explorer(uint32_t seed) {
    square s = Varied(seed);
    int n = 0;
    for (int16_t code : s.item)
        if (code != 0 && std::none_of(s.item, s.item + n, [code](int16_t c) { return c == code || c == code + 1000; }))
            s.item[n++] = code;
    for (; n < 3; n++) s.item[n] = 0;
    return s;
}

}  // namespace vexmoor
