#include "mapfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio.h"
#include "maplock.h"

namespace vexmoor {

namespace {

// The records after the header, in large blocks: the same bytes as writing
// them one by one.
bool WriteZeroRecords(int fd, int64_t left) {
    const size_t block = size_t(1) << 20;
    IoBuffer buffer(block);
    uint8_t* zeros = buffer.At(HEADER_BYTES);
    std::memset(zeros, 0, block);
    off_t offset = HEADER_BYTES;
    while (left > 0) {
        size_t n = left < int64_t(block) ? size_t(left) : block;
        if (!WriteAt(fd, zeros, n, offset)) return false;
        offset += off_t(n);
        left -= int64_t(n);
    }
    return true;
}

}  // namespace

bool WriteEmptyMap(int fd, int height, int width) {
    uint8_t header[HEADER_BYTES];
    EncodeHeader(MapHeader{int16_t(height), int16_t(width)}, header);
    // The file's space is reserved first where the file system can: the
    // reserved blocks read as zeros, so the header is all there is to write,
    // and a disk too small shows at once. Elsewhere the zeros are written.
    const bool reserved = fallocate(fd, 0, 0, off_t(MapFileSize(height, width))) == 0;
    if (!reserved && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) return false;
    if (!WriteAt(fd, header, sizeof header, 0)) return false;
    return reserved || WriteZeroRecords(fd, int64_t{SQUARE_BYTES} * height * width);
}

bool CreateMap(const std::string& name, int height, int width, std::string* error, bool exclusive) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC), 0666);
    if (fd < 0) {
        *error = Reason("Can't create", name, errno);
        return false;
    }
    // Held while it is written, so that a program that locks it sees it whole.
    TryLockMap(fd, MapLock::exclusive);
    bool ok = WriteEmptyMap(fd, height, width);
    ok = ok && FlushFile(fd);  // on the disk, with its name, before anyone is told
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && !FlushFolderOf(name)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        *error = Reason("Can't write", name, err);
        unlink(name.c_str());  // a half-written database must not look valid
    }
    return ok;
}

}  // namespace vexmoor
