#include "mapfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string Reason(const char* what, const std::string& name, int err) {
    return std::string(what) + " '" + name + "': " + std::strerror(err);
}

// Writes all of buf at offset, going on after short writes.
bool WriteAt(int fd, const uint8_t* buf, size_t len, off_t offset) {
    while (len > 0) {
        ssize_t n = pwrite(fd, buf, len, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        buf += n;
        len -= size_t(n);
        offset += n;
    }
    return true;
}

// Reads up to len bytes at offset; returns how many were read.
size_t ReadAt(int fd, uint8_t* buf, size_t len, off_t offset) {
    size_t got = 0;
    while (got < len) {
        ssize_t n = pread(fd, buf + got, len - got, offset + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    return got;
}

}  // namespace

bool CreateMap(const std::string& name, int height, int width, std::string* error) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        *error = Reason("Can't create", name, errno);
        return false;
    }
    uint8_t header[HEADER_BYTES];
    EncodeHeader(MapHeader{int16_t(height), int16_t(width)}, header);
    bool ok = WriteAt(fd, header, sizeof header, 0);

    // Zero records in large blocks: the same bytes as writing them one by one.
    const std::vector<uint8_t> zeros(1 << 20, 0);
    int64_t left = int64_t{SQUARE_BYTES} * height * width;
    off_t offset = HEADER_BYTES;
    while (ok && left > 0) {
        size_t n = left < int64_t(zeros.size()) ? size_t(left) : zeros.size();
        ok = WriteAt(fd, zeros.data(), n, offset);
        offset += off_t(n);
        left -= int64_t(n);
    }
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        *error = Reason("Can't write", name, err);
        unlink(name.c_str());  // a half-written database must not look valid
    }
    return ok;
}

bool ReadMap(MapWindow& w, int x0, int y0, int columns, int rows) {
    int fd = open(w.dbname.c_str(), O_RDONLY);
    if (fd < 0) return false;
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
    close(fd);
    return true;
}

bool WriteMap(MapWindow& w, int x0, int y0, std::string* error) {
    int fd = open(w.dbname.c_str(), O_WRONLY);  // must exist; never truncated
    if (fd < 0) {
        *error = Reason("Can't write", w.dbname, errno);
        return false;
    }
    uint8_t buf[SCREEN_ROWS_SQ * SQUARE_BYTES];
    bool ok = true;
    for (int i = 0; ok && i < SCREEN_COLS_SQ; i++) {
        for (int j = 0; j < SCREEN_ROWS_SQ; j++) EncodeSquare(w.mapwin[i][j], buf + j * SQUARE_BYTES);
        ok = WriteAt(fd, buf, sizeof buf, off_t(SquareOffset(x0 + i, y0, w.YY)));
    }
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        *error = Reason("Can't write", w.dbname, err);
        return false;
    }
    w.changed = false;
    return true;
}
