#include "mapsource.h"

#include <fcntl.h>

#include <algorithm>

#include "fileio.h"
#include "mapshare.h"

namespace vexmoor {

namespace {

constexpr int SERVER_LOCK_MS = 300;

}  // namespace

bool OpenDrawMap(const std::string& name, OpenedMap& m, DrawWait wait) {
    if (wait == DrawWait::wait) {
        const MapLocking lock{MapLock::shared, -1};
        return OpenMap(name, O_RDONLY, m, &lock);
    }
    if (!OpenMap(name, O_RDONLY, m)) return false;
    // A writer that holds the map for long (a large merge) must not blank
    // the page: without the lock within a moment it reads anyway, and the
    // change check draws again what moved.
    std::string busy;
    LockMapWithin(m.fd, MapLock::shared, SERVER_LOCK_MS, name, &busy);
    return true;
}

MapArea FileArea(int fd, const MapHeader& h, int x0, int y0, int w, int hgt) {
    MapArea a;
    a.XX = w;
    a.YY = hgt;
    const int YY = h.YY;
    a.read = [fd, YY, x0, y0](int x, int y, int n, uint8_t* out) -> size_t {
        size_t got = ReadAt(fd, out, size_t(n) * SQUARE_BYTES, off_t(SquareOffset(x0 + x, y0 + y, YY)));
        return got / SQUARE_BYTES;
    };
    return a;
}

}  // namespace vexmoor
