// Writes a benchmark map of varied squares: mkbench <file> <width> <height>
// [partner | dense | alternate | half]. A partner map is what a second explorer of the same
// island knows: a third of the squares, mostly agreeing with the first map,
// with a few conflicts, so that merging the two does real work. A dense
// partner is a map edited by hand: it knows two thirds of the squares, most
// of them equal to the first map's, one in 2000 different, and its items
// often lie behind an empty slot, such as (0, 7, 2710). An alternate map
// differs from the first in the terrain of every other square, so that
// loading the first map's text into it changes half of its squares. A half
// map is the first with the left half of its columns all of terrain 13,
// which no other square has: what a flood fill from (0, 0) covers.
#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: mkbench <file> <width> <height> [partner | dense | alternate | half]\n", stderr);
        return 1;
    }
    int16_t width, height;
    if (!DecimalWhole(argv[2], &width) || !DecimalWhole(argv[3], &height) || width < 1 || height < 1) {
        std::fputs("mkbench: the width and height are numbers from 1 to 32767\n", stderr);
        return 1;
    }
    enum { FIRST, PARTNER, DENSE, ALTERNATE, HALF } kind = FIRST;
    if (argc > 4 && std::strcmp(argv[4], "partner") == 0) kind = PARTNER;
    if (argc > 4 && std::strcmp(argv[4], "dense") == 0) kind = DENSE;
    if (argc > 4 && std::strcmp(argv[4], "alternate") == 0) kind = ALTERNATE;
    if (argc > 4 && std::strcmp(argv[4], "half") == 0) kind = HALF;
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
            square s = kind == PARTNER     ? Partner(n)
                       : kind == DENSE     ? Dense(n)
                       : kind == ALTERNATE ? Alternate(n)
                                           : Explored(n);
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
