#include "mapaccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fileio.h"

namespace vexmoor {

namespace {

struct Policy {
    int flags;  // O_RDONLY or O_RDWR
    MapLock kind;
    int timeout_ms;  // < 0: wait as long as it takes
    bool must_lock;  // false: after the timeout, go on without the lock
    bool checked;    // the damaged-file checks
};

Policy PolicyOf(MapUse use) {
    switch (use) {
    case MapUse::tool_read: return {O_RDONLY, MapLock::shared, -1, true, true};
    case MapUse::tool_write: return {O_RDWR, MapLock::exclusive, -1, true, true};
    case MapUse::editor_scan: return {O_RDONLY, MapLock::shared, EDITOR_LOCK_MS, false, true};
    case MapUse::editor_window: return {O_RDONLY, MapLock::shared, EDITOR_LOCK_MS, false, false};
    case MapUse::editor_write: return {O_RDWR, MapLock::exclusive, EDITOR_LOCK_MS, true, true};
    case MapUse::editor_look: return {O_RDONLY, MapLock::shared, 0, true, true};
    case MapUse::server_look: return {O_RDONLY, MapLock::shared, SERVER_LOCK_MS, false, true};
    }
    return {O_RDONLY, MapLock::shared, -1, true, true};
}

// Opens without waiting on a FIFO; false with m.problem or m.err set.
bool OpenFile(const std::string& name, int flags, OpenedMap& m) {
    m = OpenedMap{};
    m.fd = open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (m.fd >= 0) return true;
    m.err = errno;
    if (m.err == EISDIR) m.problem = "Database '" + name + "' is a directory, not a map file";
    return false;
}

// The checks on the open file as it is now; false with m.problem set.
bool Check(const std::string& name, OpenedMap& m) {
    struct stat st;
    if (fstat(m.fd, &st) != 0) {
        m.problem = Reason("Can't read", name, errno);
        return false;
    }
    uint8_t header[HEADER_BYTES];
    size_t got = S_ISREG(st.st_mode) ? ReadAt(m.fd, header, sizeof header, 0) : 0;
    m.problem = MapFileProblem(name, st, header, got);
    if (!m.problem.empty()) return false;
    m.h = DecodeHeader(header);
    return true;
}

bool IsRegular(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The lock of `p` on the open file; false with m.problem set when it must be
// had and was not.
bool Lock(const Policy& p, const std::string& name, OpenedMap& m, FILE* notices) {
    std::string busy;
    if (p.timeout_ms < 0) m.locked = LockMapWaiting(m.fd, p.kind, name, notices);
    else m.locked = LockMapWithin(m.fd, p.kind, p.timeout_ms, name, &busy);
    if (m.locked || !p.must_lock) return true;
    m.problem = !busy.empty() ? busy : "Can't lock '" + name + "': " + std::strerror(errno);
    return false;
}

bool Fail(OpenedMap& m) {
    if (m.fd >= 0) close(m.fd);
    m.fd = -1;
    m.locked = false;
    return false;
}

void Ready(OpenedMap& m) { fcntl(m.fd, F_SETFL, fcntl(m.fd, F_GETFL) & ~O_NONBLOCK); }

}  // namespace

OpenedMap::OpenedMap(OpenedMap&& o) noexcept
    : fd(std::exchange(o.fd, -1)), h(o.h), locked(o.locked), problem(std::move(o.problem)), err(o.err) {}

OpenedMap& OpenedMap::operator=(OpenedMap&& o) noexcept {
    if (this != &o) {
        Close();
        fd = std::exchange(o.fd, -1);
        h = o.h;
        locked = o.locked;
        problem = std::move(o.problem);
        err = o.err;
    }
    return *this;
}

bool OpenedMap::Close() {
    if (fd < 0) return true;
    int was = std::exchange(fd, -1);
    locked = false;
    return close(was) == 0;
}

std::string MapFileProblem(const std::string& name, const struct stat& st, const uint8_t* header, size_t got) {
    const std::string db = "Database '" + name + "' ";
    if (S_ISDIR(st.st_mode)) return db + "is a directory, not a map file";
    if (!S_ISREG(st.st_mode)) return db + "is not a regular file";
    if (got < size_t(HEADER_BYTES)) return db + "is damaged: no map header";
    MapHeader h = DecodeHeader(header);
    std::string sizes = std::to_string(h.XX) + " x " + std::to_string(h.YY) + " squares";
    if (h.XX < 1 || h.YY < 1) return db + "is damaged: its header gives " + sizes;
    int64_t want = MapFileSize(h.YY, h.XX);
    if (want != int64_t(st.st_size))
        return db + "is damaged: its header gives " + sizes + " (" + std::to_string(want) + " bytes), the file has " +
               std::to_string(st.st_size) + " bytes";
    return "";
}

bool OpenMapFor(MapUse use, const std::string& name, OpenedMap& m, FILE* notices) {
    const Policy p = PolicyOf(use);
    if (!OpenFile(name, p.flags, m)) return false;
    // A regular file is locked before its checks, so that they see it as the
    // program that held it left it; anything else fails the checks.
    if (IsRegular(m.fd) && !Lock(p, name, m, notices)) return Fail(m);
    if (p.checked && !Check(name, m)) return Fail(m);
    Ready(m);
    return true;
}

bool SameFile(int fd1, int fd2) {
    struct stat s1, s2;
    return fstat(fd1, &s1) == 0 && fstat(fd2, &s2) == 0 && s1.st_dev == s2.st_dev && s1.st_ino == s2.st_ino;
}

bool OpenMergePair(const std::string& source, const std::string& dest, OpenedMap& src, OpenedMap& dst, FILE* notices) {
    // Both are opened and checked before either is locked or waited for.
    if (!OpenFile(source, O_RDONLY, src) || !Check(source, src)) return Fail(src);
    if (!OpenFile(dest, O_RDWR, dst) || !Check(dest, dst)) return Fail(dst);
    struct Want {
        OpenedMap* m;
        const std::string* name;
        MapLock kind;
        std::pair<dev_t, ino_t> id;
    } want[2];
    int n = 0;
    struct stat ss {
    }, ds{};
    fstat(src.fd, &ss);
    fstat(dst.fd, &ds);
    want[n++] = {&dst, &dest, MapLock::exclusive, {ds.st_dev, ds.st_ino}};
    if (!SameFile(src.fd, dst.fd)) want[n++] = {&src, &source, MapLock::shared, {ss.st_dev, ss.st_ino}};
    if (n == 2 && want[1].id < want[0].id) std::swap(want[0], want[1]);
    for (int k = 0; k < n; k++) {
        OpenedMap& m = *want[k].m;
        if (!LockMapWaiting(m.fd, want[k].kind, *want[k].name, notices)) {
            m.problem = "Can't lock '" + *want[k].name + "': " + std::strerror(errno);
            return Fail(m);
        }
        m.locked = true;
    }
    if (n == 1) src.locked = true;  // under the destination's lock
    if (!Check(source, src)) return Fail(src);
    if (!Check(dest, dst)) return Fail(dst);
    Ready(src);
    Ready(dst);
    return true;
}

}  // namespace vexmoor
