// The least a merge of two maps can cost on this machine, for bench/run to
// set beside mergeblk: it reads what the tool reads (both maps, or the source
// alone for "over") on four threads, each its own share in 1 MiB chunks with
// no waiting between threads, compares the two maps chunk by chunk, writes
// only the 4 KiB pages of the destination that change, writes the same
// conflict lines to the screen and to error.lst, and flushes the same way
// (the destination, then the list and its folder). What changes comes from a patch made beforehand, untimed,
// from the destination before and after a run of the tool:
//   floor patch <before> <after> <patch>
//   floor <source> <dest> <patch> <lines | -> [over]
// The patch holds runs of changed pages, each a page holding its 8-byte
// offset and 8-byte length (little-endian) and then the bytes, padded to
// whole pages: mapped, the bytes then lie in the memory as they lie in the
// destination's pages, which keeps their copy fast. <lines> is that run's
// error.lst.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fileio.h"

namespace vexmoor {

namespace {

constexpr size_t PAGE = 4096;
constexpr size_t CHUNK = size_t(1) << 20;  // what the tool reads at a time
constexpr int READERS = 4;

bool Fail(const char* what) {
    std::perror(what);
    return false;
}

int64_t SizeOf(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

// A file mapped whole, read ahead; an empty view for an empty file.
struct Mapped {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    bool ok = false;
    explicit Mapped(const char* name) {
        int fd = open(name, O_RDONLY);
        int64_t n = fd < 0 ? -1 : SizeOf(fd);
        ok = n >= 0;
        size = ok ? size_t(n) : 0;
        if (ok && size > 0) {
            void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            ok = at != MAP_FAILED;
            bytes = ok ? static_cast<const uint8_t*>(at) : nullptr;
        }
        if (fd >= 0) close(fd);
        if (!ok) std::perror(name);
    }
    ~Mapped() {
        if (bytes) munmap(const_cast<uint8_t*>(bytes), size);
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
};

void PutWord(std::string& out, uint64_t v) {
    for (int k = 0; k < 8; k++) out += char(v >> (8 * k));
}

uint64_t GetWord(const uint8_t* in) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; k--) v = v << 8 | in[k];
    return v;
}

// The pages of `after` that differ from `before`, as runs.
bool MakePatch(const char* before_name, const char* after_name, const char* patch_name) {
    Mapped before(before_name), after(after_name);
    if (!before.ok || !after.ok) return false;
    if (before.size != after.size) {
        std::fputs("floor: the destination changed its size\n", stderr);
        return false;
    }
    std::string patch;
    size_t n = after.size;
    auto differs = [&](size_t at) {
        return std::memcmp(before.bytes + at, after.bytes + at, std::min(PAGE, n - at)) != 0;
    };
    for (size_t p = 0; p < n;) {
        if (!differs(p)) {
            p += PAGE;
            continue;
        }
        size_t end = p;
        while (end < n && differs(end)) end += PAGE;
        end = std::min(end, n);
        PutWord(patch, p);
        PutWord(patch, end - p);
        patch.resize(patch.size() + PAGE - 16);
        patch.append(reinterpret_cast<const char*>(after.bytes) + p, end - p);
        patch.resize((patch.size() + PAGE - 1) / PAGE * PAGE);
        p = end;
    }
    int fd = open(patch_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0 && WriteAll(fd, reinterpret_cast<const uint8_t*>(patch.data()), patch.size());
    if (fd >= 0 && close(fd) != 0) ok = false;
    return ok || Fail(patch_name);
}

// A run of changed bytes of the patch: `len` bytes for `offset`.
struct Change {
    uint64_t offset, len;
    const uint8_t* bytes;
};

std::vector<Change> Changes(const Mapped& patch) {
    std::vector<Change> changes;
    for (size_t at = 0; at + PAGE <= patch.size;) {
        uint64_t offset = GetWord(patch.bytes + at), len = GetWord(patch.bytes + at + 8);
        changes.push_back({offset, len, patch.bytes + at + PAGE});
        at += PAGE + (len + PAGE - 1) / PAGE * PAGE;
    }
    return changes;
}

// The 8-byte words in which a and b differ: the comparison a merge makes
// at the least.
size_t Differing(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t count = 0;
    for (size_t k = 0; k + 8 <= n; k += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        count += x != y;
    }
    return count;
}

// Each of READERS threads takes its share of the file, cut at pages, and
// goes through it a chunk at a time on its own: reads the source's chunk
// (and the destination's, compared with it), then writes what the patch
// changes within the chunk. No thread waits for another before the end.
bool ReadCompareWrite(int src, int dst, const std::vector<Change>& changes, bool over) {
    int64_t size = SizeOf(src);
    std::vector<char> ok(READERS, 1);
    std::vector<size_t> differing(READERS, 0);
    std::vector<std::thread> readers;
    for (int r = 0; r < READERS; r++)
        readers.emplace_back([&, r] {
            IoBuffer in(CHUNK), out(CHUNK);
            int64_t from = size * r / READERS / int64_t(PAGE) * int64_t(PAGE);
            int64_t to = r + 1 == READERS ? size : size * (r + 1) / READERS / int64_t(PAGE) * int64_t(PAGE);
            auto change = std::lower_bound(changes.begin(), changes.end(), from,
                                           [](const Change& c, int64_t at) { return int64_t(c.offset + c.len) <= at; });
            for (int64_t at = from; at < to && ok[size_t(r)]; at += int64_t(CHUNK)) {
                size_t n = size_t(std::min<int64_t>(int64_t(CHUNK), to - at));
                if (ReadAt(src, in.At(at), n, off_t(at)) != n) ok[size_t(r)] = 0;
                if (!over) {
                    if (ReadAt(dst, out.At(at), n, off_t(at)) != n) ok[size_t(r)] = 0;
                    differing[size_t(r)] += Differing(in.At(at), out.At(at), n);
                }
                uint64_t end = uint64_t(at) + n;
                for (; change != changes.end() && change->offset < end; change++) {
                    uint64_t a = std::max(change->offset, uint64_t(at)),
                             b = std::min(change->offset + change->len, end);
                    if (!WriteAt(dst, change->bytes + (a - change->offset), b - a, off_t(a))) ok[size_t(r)] = 0;
                    if (change->offset + change->len > end) break;  // goes on in the next chunk
                }
            }
        });
    for (std::thread& t : readers) t.join();
    // Kept, so that the comparison is made.
    static volatile size_t seen;
    for (size_t d : differing) seen = seen + d;
    return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

bool Floor(const char* source, const char* dest, const char* patch_name, const char* lines_name, bool over) {
    int src = open(source, O_RDONLY), dst = open(dest, O_RDWR);
    if (src < 0 || dst < 0) return Fail(src < 0 ? source : dest);
    Mapped patch(patch_name);
    if (!patch.ok) return false;
    if (SizeOf(src) != SizeOf(dst)) {
        std::fputs("floor: the maps differ in size\n", stderr);
        return false;
    }
    if (!ReadCompareWrite(src, dst, Changes(patch), over)) return Fail(dest);
    if (!FlushFile(dst) || close(dst) != 0) return Fail(dest);
    close(src);
    const bool none = std::strcmp(lines_name, "-") == 0;
    Mapped lines(none ? "/dev/null" : lines_name);
    if (!lines.ok) return false;
    FILE* list = std::fopen("error.lst", "w");
    if (!list) return Fail("error.lst");
    std::setvbuf(list, nullptr, _IOFBF, 1 << 20);
    std::fwrite(lines.bytes, 1, lines.size, stdout);
    std::fwrite(lines.bytes, 1, lines.size, list);
    bool ok = std::fflush(list) == 0 && FlushFile(fileno(list));
    return (std::fclose(list) == 0 && ok && FlushFolderOf("error.lst")) || Fail("error.lst");
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
    if (argc == 5 && std::strcmp(argv[1], "patch") == 0) return MakePatch(argv[2], argv[3], argv[4]) ? 0 : 1;
    bool over = argc == 6 && std::strcmp(argv[5], "over") == 0;
    if (argc != 5 && !over) {
        std::fputs(
            "usage: floor patch <before> <after> <patch>\n"
            "       floor <source> <dest> <patch> <lines | -> [over]\n",
            stderr);
        return 1;
    }
    return Floor(argv[1], argv[2], argv[3], argv[4], over) ? 0 : 1;
}
