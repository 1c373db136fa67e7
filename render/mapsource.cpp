/*
 * Makes readers that fetch vertical runs of squares for the renderer, either straight from the map
 * file or through a wrapper that blanks unscouted squares after each read.
 */
#include "mapsource.h"

#include <fcntl.h>

#include <algorithm>

#include "fileio.h"

namespace vexmoor {

MapArea FileArea(int fd, const MapHeader& h, int x0, int y0, int w, int hgt) {
    MapArea a;
    a.XX = w;
    a.YY = hgt;
    const int YY = h.YY;
    // The reader holds only the descriptor's number, so fd must stay open while the area is in
    // use.
    a.read = [fd, YY, x0, y0](int x, int y, int n, uint8_t* out) -> size_t {
        size_t got = ReadAt(fd, out, size_t(n) * SQUARE_BYTES, off_t(SquareOffset(x0 + x, y0 + y, YY)));
        // A record cut off by a short read is not counted.
        return got / SQUARE_BYTES;
    };
    return a;
}

void BlankUnscouted(uint8_t* records, size_t n) {
    for (uint8_t* p = records; p < records + n * SQUARE_BYTES; p += SQUARE_BYTES)
        if (!(p[1] & SCOUTED)) std::fill(p, p + SQUARE_BYTES, uint8_t(0));
}

MapArea ScoutedArea(MapArea whole) {
    MapArea a;
    a.XX = whole.XX;
    a.YY = whole.YY;
    a.read = [read = std::move(whole.read)](int x, int y, int n, uint8_t* out) {
        size_t got = read(x, y, n, out);
        BlankUnscouted(out, got);
        return got;
    };
    return a;
}

}  // namespace vexmoor
