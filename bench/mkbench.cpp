// Writes a benchmark map of varied squares: mkbench <file> <width> <height>
// [partner | dense | alternate | island | island-partner | full |
// full-partner | half]. A partner map is what a second explorer of the same island
// knows: a third of the squares, mostly agreeing with the first map, with a
// few conflicts, so that merging the two does real work. A dense partner is
// a map edited by hand: it knows two thirds of the squares, most of them
// equal to the first map's, one in 2000 different, and its items often lie
// behind an empty slot, such as (0, 7, 2710). An alternate map differs from
// the first in the terrain of every other square, so that loading the first
// map's text into it changes half of its squares.
// An island is what a real map looks like: 70 % sea with no items, a coast,
// 30 % land with one to three items on each square; its partner knows the
// sea, the coast and 90 % of the land, and one square in 500 has another
// terrain. A full map has three items on every square, and its partner three
// others on each, so that every square of a merge is one too many.
// A half map is the first with the left half of its columns all of terrain
// 13, which no other square has: what a flood fill from (0, 0) covers.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fileio.h"
#include "number.h"
#include "square.h"

namespace vexmoor {

namespace {

uint32_t Hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

square Explored(uint32_t index) {
    uint32_t h = Hash(index), g = Hash(index ^ 0x9e3779b9U);
    square s;
    s.ter = uint8_t(1 + h % 12);
    s.bui = uint8_t((h >> 4) % 23 == 0 ? 1 + (h >> 8) % 20 : 0) | ((h >> 13) % 3 == 0 ? SCOUTED : 0);
    // Items as the editor's square menu leaves them, packed to the front:
    // creatures 1-260, plants by name and by number.
    int n = 0;
    for (int k = 0; k < 3; k++) {
        uint32_t r = (g >> (k * 10)) % 1024;
        if (r >= 640) s.item[n++] = int16_t(r < 900 ? r - 639 : r < 960 ? 900 + r % 38 : 1000 + r % 64);
    }
    for (; n < 3; n++) s.item[n] = 0;
    return s;
}

square Partner(uint32_t n) {
    uint32_t h = Hash(n * 3 + 1);
    if (h % 3 != 0) return square{};
    square s = Explored(n);
    if (h % 1000 == 3) s.ter = uint8_t(s.ter % 12 + 1);  // a disagreement
    s.item[2] = 0;                                       // knows fewer items
    return s;
}

square Dense(uint32_t n) {
    uint32_t h = Hash(n * 5 + 2);
    if (h % 3 == 0) return square{};
    square s = Explored(n);
    if (h % 2000 == 7) s.ter = uint8_t(s.ter % 12 + 1);  // a disagreement
    int16_t a = s.item[0], b = s.item[1];
    if (s.item[2] != 0 || a == 0) return s;
    // Three squares in four with room for it have an empty slot before an item.
    // clang-format off
    switch ((h >> 12) % 4) {
        case 1: s.item[0] = 0, s.item[1] = a, s.item[2] = b; break;
        case 2: if (b != 0) s.item[1] = 0, s.item[2] = b; else s.item[0] = 0, s.item[2] = a; break;
        case 3: if (b == 0) s.item[0] = 0, s.item[1] = a; else s.item[0] = 0, s.item[1] = a, s.item[2] = b; break;
    }
    // clang-format on
    return s;
}

square Alternate(uint32_t n) {
    square s = Explored(n);
    if (n % 2 == 0) s.ter = uint8_t(s.ter % 12 + 1);
    return s;
}

constexpr uint8_t SEA = 1, COAST = 2;

// Where a square lies: a wavy round island in the middle of the map, a
// coast a few squares wide around it, sea elsewhere.
uint8_t IslandTerrain(int x, int y, int width, int height) {
    double u = (x + 0.5) / width - 0.5, v = (y + 0.5) / height - 0.5;
    double r = std::sqrt(u * u + v * v), a = std::atan2(v, u);
    double edge = 0.307 * (1 + 0.15 * std::sin(3 * a) + 0.08 * std::sin(7 * a + 1));
    return r < edge ? 0 : r < edge + 0.004 ? COAST : SEA;
}

square Island(uint32_t n, uint8_t where) {
    uint32_t h = Hash(n ^ 0x5bd1e995U);
    if (where == SEA) return square{SEA, 0, {0, 0, 0}};
    if (where == COAST) return square{COAST, 0, {int16_t(h % 3 == 0 ? 900 + h % 38 : 0), 0, 0}};
    square s = Explored(n);
    s.ter = uint8_t(3 + h % 10);
    if (s.item[0] == 0) s.item[0] = int16_t(1 + (h >> 8) % 260);  // land always holds something
    return s;
}

square IslandPartner(uint32_t n, uint8_t where) {
    uint32_t h = Hash(n * 7 + 3);
    square s = Island(n, where);
    if (where != SEA && where != COAST && h % 10 == 0) return square{};  // land not yet explored
    if (h % 500 == 1) s.ter = uint8_t(s.ter % 12 + 1);                   // a disagreement
    return s;
}

// Three distinct items on every square, from one range for the first map and
// another for its partner, so that no code of one is a code of the other.
square Full(uint32_t n, int16_t base) {
    uint32_t h = Hash(n * 11 + uint32_t(base));
    square s = {uint8_t(1 + Hash(n) % 12), 0, {}};
    for (int k = 0; k < 3; k++) s.item[k] = int16_t(base + k * 100 + (h >> (k * 8)) % 100);
    return s;
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs(
            "usage: mkbench <file> <width> <height> [partner | dense | alternate | island | island-partner | full "
            "| full-partner | half]\n",
            stderr);
        return 1;
    }
    int16_t width, height;
    if (!DecimalWhole(argv[2], &width) || !DecimalWhole(argv[3], &height) || width < 1 || height < 1) {
        std::fputs("mkbench: the width and height are numbers from 1 to 32767\n", stderr);
        return 1;
    }
    const char* kinds[] = {"",     "partner",      "dense", "alternate", "island", "island-partner",
                           "full", "full-partner", "half"};
    enum { FIRST, PARTNER, DENSE, ALTERNATE, ISLAND, ISLAND_PARTNER, FULL, FULL_PARTNER, HALF } kind = FIRST;
    for (int k = 1; argc > 4 && k < int(sizeof kinds / sizeof kinds[0]); k++)
        if (std::strcmp(argv[4], kinds[k]) == 0) kind = decltype(kind)(k);
    int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    uint8_t header[HEADER_BYTES];
    EncodeHeader(MapHeader{int16_t(height), int16_t(width)}, header);
    bool ok = WriteAll(fd, header, sizeof header);
    std::vector<uint8_t> column(size_t(height) * SQUARE_BYTES);
    for (int x = 0; ok && x < width; x++) {
        for (int y = 0; y < height; y++) {
            uint32_t n = uint32_t(x) * uint32_t(height) + uint32_t(y);
            uint8_t where = kind == ISLAND || kind == ISLAND_PARTNER ? IslandTerrain(x, y, width, height) : 0;
            square s;
            // clang-format off
            switch (kind) {
                case FIRST:
                case HALF: s = Explored(n); break;
                case PARTNER: s = Partner(n); break;
                case DENSE: s = Dense(n); break;
                case ALTERNATE: s = Alternate(n); break;
                case ISLAND: s = Island(n, where); break;
                case ISLAND_PARTNER: s = IslandPartner(n, where); break;
                case FULL: s = Full(n, 1); break;
                case FULL_PARTNER: s = Full(n, 301); break;
            }
            // clang-format on
            if (kind == HALF && x < width / 2) s.ter = 13;
            EncodeSquare(s, column.data() + size_t(y) * SQUARE_BYTES);
        }
        ok = WriteAll(fd, column.data(), column.size());
    }
    if (close(fd) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
