#include "mapwindow.h"

#include <cerrno>
#include <cstring>

#include "fileio.h"
#include "mapaccess.h"

namespace vexmoor {

bool ReadMap(MapWindow& w, int x0, int y0, int columns, int rows) {
    OpenedMap m;
    if (!OpenMapFor(MapUse::editor_window, w.dbname, m)) return false;
    const int fd = m.fd;
    uint8_t header[HEADER_BYTES];
    if (ReadAt(fd, header, sizeof header, 0) == sizeof header) {
        MapHeader h = DecodeHeader(header);
        w.YY = h.YY;
        w.XX = h.XX;
    }
    uint8_t buf[WIN_ROWS * SQUARE_BYTES];
    if (columns > WIN_COLS) columns = WIN_COLS;
    if (rows > WIN_ROWS) rows = WIN_ROWS;
    for (int i = 0; i < columns; i++) {
        int64_t offset = SquareOffset(x0 + i, y0, w.YY);
        if (offset < 0) continue;
        size_t got = ReadAt(fd, buf, size_t(rows) * SQUARE_BYTES, off_t(offset));
        for (size_t j = 0; j < got / SQUARE_BYTES; j++)
            w.mapwin[i][j] = DecodeSquare(buf + j * SQUARE_BYTES);
    }
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int j = 0; j < SCREEN_ROWS_SQ; j++) w.readwin[i][j] = w.mapwin[i][j];
    w.generation++;
    return true;
}

bool WriteMap(MapWindow& w, int x0, int y0, std::string* error) {
    OpenedMap m;
    if (!OpenMapFor(MapUse::editor_write, w.dbname, m)) {  // must exist; never truncated
        *error = m.problem.empty() ? Reason("Can't write", w.dbname, m.err) : m.problem;
        return false;
    }
    // The window's squares go to the offsets of the sizes read with it: a
    // file that has since changed shape would take them in the wrong places.
    const int fd = m.fd;
    if (m.h.YY != w.YY || m.h.XX != w.XX || x0 < 0 || y0 < 0 || x0 + SCREEN_COLS_SQ > w.XX ||
        y0 + SCREEN_ROWS_SQ > w.YY) {
        *error = "Database '" + w.dbname + "' is no longer the map that was read: its header gives " +
                 std::to_string(m.h.XX) + " x " + std::to_string(m.h.YY) + " squares";
        return false;
    }
    constexpr size_t COLUMN_BYTES = SCREEN_ROWS_SQ * SQUARE_BYTES;
    uint8_t disk[SCREEN_COLS_SQ][COLUMN_BYTES];
    bool ok = true;
    for (int i = 0; ok && i < SCREEN_COLS_SQ; i++)
        ok = ReadAt(fd, disk[i], COLUMN_BYTES, off_t(SquareOffset(x0 + i, y0, w.YY))) == COLUMN_BYTES;
    int err = errno;
    int others = 0, both = 0;
    for (int i = 0; ok && i < SCREEN_COLS_SQ; i++)
        for (int j = 0; ok && j < SCREEN_ROWS_SQ; j++) {
            uint8_t mine[SQUARE_BYTES], read[SQUARE_BYTES];
            uint8_t* now = disk[i] + j * SQUARE_BYTES;
            EncodeSquare(w.mapwin[i][j], mine);
            EncodeSquare(w.readwin[i][j], read);
            bool edited = std::memcmp(mine, read, SQUARE_BYTES) != 0;
            bool other = std::memcmp(now, read, SQUARE_BYTES) != 0 && std::memcmp(now, mine, SQUARE_BYTES) != 0;
            others += other;
            if (!edited) continue;
            both += other;
            if (std::memcmp(now, mine, SQUARE_BYTES) == 0) continue;
            ok = WriteAt(fd, mine, SQUARE_BYTES, off_t(SquareOffset(x0 + i, y0 + j, w.YY)));
            err = errno;
            std::memcpy(now, mine, SQUARE_BYTES);
        }
    if (ok && !FlushFile(fd)) {
        ok = false;
        err = errno;
    }
    if (!m.Close() && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        *error = Reason("Can't write", w.dbname, err);
        return false;
    }
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int j = 0; j < SCREEN_ROWS_SQ; j++)
            w.mapwin[i][j] = w.readwin[i][j] = DecodeSquare(disk[i] + j * SQUARE_BYTES);
    w.others = both > 0 ? others : 0;
    w.changed = false;
    w.generation++;
    return true;
}

}  // namespace vexmoor
