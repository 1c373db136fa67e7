#include "mapwindow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "fileio.h"
#include "mapaccess.h"

namespace vexmoor {

namespace {

// A change this soon after the file's last one may leave its times as they
// are (file systems keep them in ticks of up to two seconds).
constexpr time_t CLOCK_TICK_S = 2;

MapStamp MapStampOf(const struct stat& s) {
    MapStamp t;
    t.file = StampOf(s);
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    t.sure = now.tv_sec - s.st_mtim.tv_sec > CLOCK_TICK_S;
    return t;
}

bool SameStamp(const MapStamp& a, const MapStamp& b) { return a.file == b.file; }

// The stamp of the open file, taken under its lock; one that cannot be
// taken, or a file read without the lock, is looked at again.
MapStamp StampUnder(const OpenedMap& m) {
    struct stat s;
    if (fstat(m.fd, &s) != 0) return MapStamp{};
    MapStamp t = MapStampOf(s);
    t.sure = t.sure && m.locked;
    return t;
}

// The screen window at (x0, y0) as read or written: the squares the editor
// saved stay its own where the file still holds their value.
void KeepScreenWindow(MapWindow& w, int x0, int y0) {
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int j = 0; j < SCREEN_ROWS_SQ; j++) w.readwin[i][j] = w.diskwin[i][j] = w.mapwin[i][j];
    std::erase_if(w.saved, [&](const SavedSquare& s) {
        const int i = s.x - x0, j = s.y - y0;
        return i < 0 || j < 0 || i >= SCREEN_COLS_SQ || j >= SCREEN_ROWS_SQ || !SameSquare(w.diskwin[i][j], s.value);
    });
}

}  // namespace

bool ReadMap(MapWindow& w, int x0, int y0, int columns, int rows, bool* locked) {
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
        for (size_t j = 0; j < got / SQUARE_BYTES; j++) w.mapwin[i][j] = DecodeSquare(buf + j * SQUARE_BYTES);
    }
    KeepScreenWindow(w, x0, y0);
    w.stamp = StampUnder(m);
    if (locked) *locked = m.locked;
    return true;
}

bool WriteMap(MapWindow& w, int x0, int y0, std::vector<SquarePos>* replaced, std::string* error) {
    OpenedMap m;
    if (!OpenMapFor(MapUse::editor_write, w.dbname, m)) {  // must exist; never truncated
        *error = m.error.empty() ? Reason("Can't write", w.dbname, m.open_errno) : m.error;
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
    std::vector<SquarePos> theirs;
    std::vector<SavedSquare> written;
    for (int i = 0; ok && i < SCREEN_COLS_SQ; i++)
        for (int j = 0; ok && j < SCREEN_ROWS_SQ; j++) {
            uint8_t mine[SQUARE_BYTES], read[SQUARE_BYTES];
            uint8_t* now = disk[i] + j * SQUARE_BYTES;
            EncodeSquare(w.mapwin[i][j], mine);
            EncodeSquare(w.readwin[i][j], read);
            bool edited = std::memcmp(mine, read, SQUARE_BYTES) != 0;
            bool other = std::memcmp(now, read, SQUARE_BYTES) != 0 && std::memcmp(now, mine, SQUARE_BYTES) != 0;
            if (!edited) continue;
            if (other) theirs.push_back({x0 + i, y0 + j});
            if (std::memcmp(now, mine, SQUARE_BYTES) == 0) continue;
            ok = WriteAt(fd, mine, SQUARE_BYTES, off_t(SquareOffset(x0 + i, y0 + j, w.YY)));
            err = errno;
            written.push_back(SavedSquare{x0 + i, y0 + j, w.mapwin[i][j]});
            std::memcpy(now, mine, SQUARE_BYTES);
        }
    if (ok && !FlushFile(fd)) {
        ok = false;
        err = errno;
    }
    const MapStamp stamp = StampUnder(m);  // our own write, so no look takes it for another's
    if (!m.Close() && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        *error = Reason("Can't write", w.dbname, err);
        return false;
    }
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int j = 0; j < SCREEN_ROWS_SQ; j++) w.mapwin[i][j] = DecodeSquare(disk[i] + j * SQUARE_BYTES);
    for (const SavedSquare& s : written) NoteSaved(w.saved, s.x, s.y, s.value);
    KeepScreenWindow(w, x0, y0);
    w.stamp = stamp;
    if (replaced) *replaced = std::move(theirs);
    w.changed = false;
    return true;
}

WindowChanges LookAtMap(MapWindow& w) {
    WindowChanges c;
    struct stat s;
    if (w.stamp.sure && stat(w.dbname.c_str(), &s) == 0 && SameStamp(MapStampOf(s), w.stamp)) return c;
    OpenedMap m;
    if (!OpenMapFor(MapUse::editor_look, w.dbname, m)) return c;  // busy, gone or damaged: a later read says so
    const MapStamp stamp = StampUnder(m);
    c.file_changed = !SameStamp(stamp, w.stamp);
    if (m.h.YY != w.YY || m.h.XX != w.XX) {
        w.stamp = stamp;  // another map now: the write-back refuses it
        return c;
    }
    const int columns = std::min(SCREEN_COLS_SQ, w.XX - w.orgx), rows = std::min(SCREEN_ROWS_SQ, w.YY - w.orgy);
    if (w.orgx < 0 || w.orgy < 0 || columns <= 0 || rows <= 0) return c;
    uint8_t column[SCREEN_ROWS_SQ * SQUARE_BYTES];
    for (int i = 0; i < columns; i++) {
        const size_t want = size_t(rows) * SQUARE_BYTES;
        if (ReadAt(m.fd, column, want, off_t(SquareOffset(w.orgx + i, w.orgy, w.YY))) != want) return c;
        for (int j = 0; j < rows; j++) {
            const square now = DecodeSquare(column + j * SQUARE_BYTES);
            if (SameSquare(now, w.diskwin[i][j])) continue;  // nothing new here
            const square was = w.diskwin[i][j];
            w.diskwin[i][j] = now;
            // The file no longer holds what this editor saved there.
            bool was_saved = false;
            std::erase_if(w.saved, [&](const SavedSquare& s) {
                const bool here = s.x == w.orgx + i && s.y == w.orgy + j;
                was_saved = was_saved || (here && SameSquare(s.value, was));
                return here;
            });
            if (SameSquare(w.mapwin[i][j], w.readwin[i][j])) {  // not edited: theirs is shown
                w.mapwin[i][j] = w.readwin[i][j] = now;
                c.cells[i][j] = true;
                c.count++;
                if (was_saved && c.lost++ == 0) {
                    c.lost_i = i;
                    c.lost_j = j;
                    c.lost_value = was;
                }
                continue;
            }
            if (SameSquare(w.mapwin[i][j], now)) continue;  // they wrote what the user did
            if (c.kept++ == 0) {
                c.kept_i = i;
                c.kept_j = j;
            }
        }
    }
    w.stamp = stamp;
    c.looked = true;
    return c;
}

}  // namespace vexmoor
