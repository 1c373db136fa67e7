#include "mapaccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fileio.h"

namespace vexmoor {

namespace {

// How often an open goes back to the name when another program keeps
// putting new files there while it waits: far more than a run of renames
// that means anything.
constexpr int REOPENS_MAX = 16;

struct Policy {
    int flags;  // O_RDONLY, O_RDWR or O_WRONLY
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
    case MapUse::hint_read: return {O_RDONLY, MapLock::shared, 0, false, true};
    case MapUse::tool_replace: return {O_WRONLY, MapLock::exclusive, -1, true, false};
    }
    return {O_RDONLY, MapLock::shared, -1, true, true};
}

// Opens without waiting on a FIFO; false with m.error or m.open_errno set.
bool OpenFile(const std::string& name, int flags, OpenedMap& m) {
    m = OpenedMap{};
    m.fd = open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (m.fd >= 0) return true;
    m.open_errno = errno;
    if (m.open_errno == EISDIR) m.error = "Database '" + name + "' is a directory, not a map file";
    return false;
}

// The checks on the open file as it is now; false with m.error set.
bool Check(const std::string& name, OpenedMap& m) {
    struct stat st;
    if (fstat(m.fd, &st) != 0) {
        m.error = Reason("Can't read", name, errno);
        return false;
    }
    uint8_t header[HEADER_BYTES];
    size_t got = S_ISREG(st.st_mode) ? ReadAt(m.fd, header, sizeof header, 0) : 0;
    m.error = MapFileProblem(name, st, header, got);
    if (!m.error.empty()) return false;
    m.h = DecodeHeader(header);
    return true;
}

bool IsRegular(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Whether `name` leads to the file open on `fd`. Another program may have
// put a new file under the name (retagsq renames its output over the older
// copy it held) while this one waited for the older file's lock.
bool NameLeadsTo(const std::string& name, int fd) {
    struct stat by_name, open;
    return stat(name.c_str(), &by_name) == 0 && fstat(fd, &open) == 0 && by_name.st_dev == open.st_dev &&
           by_name.st_ino == open.st_ino;
}

std::string KeepsBeingReplaced(const std::string& name) {
    return "Can't lock '" + name + "': other programs keep replacing it";
}

// The lock of `p` on the open file; false with m.error set when it must be
// had and was not. A waiting use says so once on `*notices`, which is
// cleared once it may have.
bool Lock(const Policy& p, const std::string& name, OpenedMap& m, FILE** notices) {
    std::string busy;
    if (p.timeout_ms < 0) {
        m.locked = TryLockMap(m.fd, p.kind);
        if (!m.locked) {
            m.locked = LockMapWaiting(m.fd, p.kind, name, *notices);
            *notices = nullptr;
        }
    } else {
        m.locked = LockMapWithin(m.fd, p.kind, p.timeout_ms, name, &busy);
    }
    if (m.locked || !p.must_lock) return true;
    m.error = !busy.empty() ? busy : "Can't lock '" + name + "': " + std::strerror(errno);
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
    : fd(std::exchange(o.fd, -1)), h(o.h), locked(o.locked), error(std::move(o.error)), open_errno(o.open_errno) {}

OpenedMap& OpenedMap::operator=(OpenedMap&& o) noexcept {
    if (this != &o) {
        Close();
        fd = std::exchange(o.fd, -1);
        h = o.h;
        locked = o.locked;
        error = std::move(o.error);
        open_errno = o.open_errno;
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
    for (int opens = 0;; opens++) {
        if (!OpenFile(name, p.flags, m)) return false;
        // A regular file is locked before its checks, so that they see it as
        // the program that held it left it; anything else fails the checks.
        if (IsRegular(m.fd) && !Lock(p, name, m, &notices)) return Fail(m);
        if (!m.locked || NameLeadsTo(name, m.fd)) break;
        Fail(m);
        if (opens == REOPENS_MAX) {
            m.error = KeepsBeingReplaced(name);
            return false;
        }
    }
    if (p.checked && !Check(name, m)) return Fail(m);
    Ready(m);
    return true;
}

bool SameFile(int fd1, int fd2) {
    struct stat s1, s2;
    return fstat(fd1, &s1) == 0 && fstat(fd2, &s2) == 0 && s1.st_dev == s2.st_dev && s1.st_ino == s2.st_ino;
}

namespace {

// One try at the pair: opened, checked, locked and checked again; false with
// `*moved` set when a name no longer leads to its locked file.
bool TryMergePair(const std::string& source, const std::string& dest, OpenedMap& src, OpenedMap& dst, FILE** notices,
                  bool* moved) {
    *moved = false;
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
        if (!LockMapWaiting(m.fd, want[k].kind, *want[k].name, *notices)) {
            m.error = "Can't lock '" + *want[k].name + "': " + std::strerror(errno);
            Fail(src);
            return Fail(dst);
        }
        m.locked = true;
    }
    if (n == 1) src.locked = true;  // under the destination's lock
    if (!NameLeadsTo(source, src.fd) || !NameLeadsTo(dest, dst.fd)) {
        *moved = true;
        *notices = nullptr;  // said once
        Fail(src);
        return Fail(dst);
    }
    if (!Check(source, src)) return Fail(src);
    if (!Check(dest, dst)) return Fail(dst);
    return true;
}

}  // namespace

bool OpenMergePair(const std::string& source, const std::string& dest, OpenedMap& src, OpenedMap& dst, FILE* notices) {
    bool moved = true;
    for (int opens = 0; moved; opens++) {
        if (opens > REOPENS_MAX) {
            dst.error = KeepsBeingReplaced(dest);
            return false;
        }
        if (!TryMergePair(source, dest, src, dst, &notices, &moved) && !moved) return false;
    }
    Ready(src);
    Ready(dst);
    return true;
}

}  // namespace vexmoor
