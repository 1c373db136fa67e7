/*
 * Writes the copied block to one file in the state folder and reads it back. Saving lays out the
 * whole file in memory, with the sum over all that precedes it, and hands it to OutputFile, which
 * puts it in place at Finish. Loading takes the file as a block only when its type, length, mark,
 * sizes and sum all agree, so a caller gets a whole buffer, an empty one or an error.
 */
#include "pastebuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio.h"
#include "outputfile.h"
#include "statefolder.h"

namespace vexmoor {

namespace {

constexpr char MAGIC[] = "VXPASTE1";
constexpr size_t MAGIC_BYTES = sizeof MAGIC - 1;
constexpr size_t HEAD_BYTES = MAGIC_BYTES + 4;
constexpr size_t SUM_BYTES = 4;
constexpr int MAX_SIDE = INT16_MAX;

bool PastePath(std::string* path, std::string* error) {
    std::string folder;
    if (!StateFolder("", &folder, error)) return false;
    *path = folder + "/paste";
    return true;
}

}  // namespace

bool SavePasteBuffer(PasteBuffer& b, std::string* error) {
    std::string path;
    if (!PastePath(&path, error)) return false;
    const size_t n = b.squares.size();
    std::vector<uint8_t> bytes(HEAD_BYTES + n * SQUARE_BYTES + SUM_BYTES);
    std::memcpy(bytes.data(), MAGIC, MAGIC_BYTES);
    PutLE16(&bytes[MAGIC_BYTES], uint16_t(b.width));
    PutLE16(&bytes[MAGIC_BYTES + 2], uint16_t(b.height));
    for (size_t k = 0; k < n; k++) EncodeSquare(b.squares[k], &bytes[HEAD_BYTES + k * SQUARE_BYTES]);
    const size_t body = bytes.size() - SUM_BYTES;
    const uint32_t sum = Crc32(bytes.data(), body);
    PutLE32(&bytes[body], sum);
    OutputFile out;
    if (!out.Begin(path, error)) return false;
    if (!WriteAll(out.fd(), bytes.data(), bytes.size())) {
        *error = Reason("Can't write", path, errno);
        return false;
    }
    if (!out.Finish(error)) return false;
    // Set last, so that a failed save leaves the caller's sum as it was.
    b.sum = sum;
    return true;
}

bool LoadPasteBuffer(PasteBuffer* b, std::string* error) {
    *b = PasteBuffer{};
    std::string path;
    if (!PastePath(&path, error)) return false;
    // O_NONBLOCK keeps a pipe under this name from holding up the open; the S_ISREG test below
    // then turns it down.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return true;  // nothing copied yet
        *error = Reason("Can't read", path, errno);
        return false;
    }
    struct stat st;
    std::vector<uint8_t> bytes;
    bool whole = false;
    // Worked in 64 bits, since 32767 * 32767 squares of 8 bytes come to 8589410312, past what 32
    // bits hold. The bound comes before the resize, so an oversized file costs no memory.
    const int64_t most = int64_t(HEAD_BYTES) + int64_t{SQUARE_BYTES} * MAX_SIDE * MAX_SIDE + int64_t(SUM_BYTES);
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= most) {
        bytes.resize(size_t(st.st_size));
        whole = ReadAll(fd, bytes.data(), bytes.size()) == bytes.size();
    }
    close(fd);
    bool ok = whole && bytes.size() >= HEAD_BYTES + SUM_BYTES && std::memcmp(bytes.data(), MAGIC, MAGIC_BYTES) == 0;
    int width = 0, height = 0;
    if (ok) {
        width = int16_t(GetLE16(&bytes[MAGIC_BYTES]));
        height = int16_t(GetLE16(&bytes[MAGIC_BYTES + 2]));
        const size_t body = bytes.size() - SUM_BYTES;
        // The sizes are tested before they become size_t, where a negative one would turn huge. A
        // block of 3 by 2 needs exactly 12 + 48 + 4 = 64 bytes.
        ok = width > 0 && height > 0 &&
             bytes.size() == HEAD_BYTES + size_t(width) * size_t(height) * SQUARE_BYTES + SUM_BYTES &&
             GetLE32(&bytes[body]) == Crc32(bytes.data(), body);
    }
    if (!ok) {
        *error = "The paste buffer '" + path + "' is damaged: copy a block again";
        return false;
    }
    b->width = width;
    b->height = height;
    b->sum = GetLE32(&bytes[bytes.size() - SUM_BYTES]);
    b->squares.resize(size_t(width) * size_t(height));
    for (size_t k = 0; k < b->squares.size(); k++) b->squares[k] = DecodeSquare(&bytes[HEAD_BYTES + k * SQUARE_BYTES]);
    return true;
}

}  // namespace vexmoor
