// Squares for the merge's differential tests, which hold the tool and the
// vector pass to what MergeSquare gives square by square.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "mapbytes.h"
#include "mergesquare.h"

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

// The same square as a map edited by hand may hold it: its items spread
// over the slots with empty ones before full ones, such as (0, 7, 2710),
// now and then in another order or an item twice, such as (5, 0, 5).
inline square Gapped(square s, uint32_t seed) {
    int16_t a = s.item[0], b = s.item[1];
    if (s.item[2] != 0) return s;
    const int16_t spread[][3] = {{a, b, 0}, {0, a, b}, {a, 0, b}, {0, 0, a}, {0, b, a}, {a, 0, a}};
    const int16_t* pick = spread[seed % 6];
    if (b == 0 && seed % 6 != 5) pick = spread[seed % 2 ? 3 : 0];
    for (int k = 0; k < 3; k++) s.item[k] = pick[k];
    return s;
}

// error.lst's lines for a square at shown (x, y) where MergeSquare `found`
// these conflicts, as mergeblk writes them.
inline std::string ConflictLinesOf(int x, int y, int found) {
    const std::string at = "Error (" + std::to_string(x) + "," + std::to_string(y) + "): ";
    std::string lines;
    if (found & TERRAIN_DIFFERS) lines += at + "terrain type differs\n";
    if (found & STRUCTURE_DIFFERS) lines += at + "structure differs\n";
    if (found & TOO_MANY_ITEMS) lines += at + "too much plants and other stuffs\n";
    return lines;
}

}  // namespace vexmoor
