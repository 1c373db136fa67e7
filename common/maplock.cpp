#include "maplock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vexmoor {

namespace {

struct flock WholeFile(MapLock kind) {
    struct flock fl {};
    fl.l_type = kind == MapLock::shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // to the end, however the file grows
    fl.l_pid = 0;  // required for open file description locks
    return fl;
}

bool Busy(int err) { return err == EAGAIN || err == EACCES; }

std::string InUse(const std::string& name) { return "'" + name + "' is in use by another program"; }

int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

bool TryLockMap(int fd, MapLock kind) {
    struct flock fl = WholeFile(kind);
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool LockMapWaiting(int fd, MapLock kind, const std::string& name, FILE* notices) {
    if (TryLockMap(fd, kind)) return true;
    if (!Busy(errno)) return false;
    if (notices) {
        std::string line = InUse(name) + ": waiting\n";
        std::fputs(line.c_str(), notices);
        std::fflush(notices);
    }
    struct flock fl = WholeFile(kind);
    while (fcntl(fd, F_OFD_SETLKW, &fl) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool LockMapWithin(int fd, MapLock kind, int timeout_ms, const std::string& name, std::string* error) {
    const int64_t until = NowMs() + timeout_ms;
    for (;;) {
        if (TryLockMap(fd, kind)) return true;
        if (!Busy(errno)) {
            *error = "Can't lock '" + name + "': " + std::strerror(errno);
            return false;
        }
        // Past the deadline only once its millisecond is over: the clock is
        // read in whole ones, so the wait is never shorter than asked.
        if (NowMs() > until) {
            *error = InUse(name);
            return false;
        }
        timespec pause{0, 20 * 1000000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace vexmoor
