#include "printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace vexmoor {

namespace {

struct Port {
    int fd = -1;
    std::string pending;  // bytes not yet written, in order
    struct sigaction old_pipe = {};
};

Port port;

constexpr size_t FLUSH_AT = 4096;

// Printer errors are not reported (the printer's status was never looked
// at); a short or failed write only loses the bytes it could not send.
void Flush() {
    std::string_view s = port.pending;
    while (!s.empty()) {
        ssize_t n = write(port.fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        s.remove_prefix(size_t(n));
    }
    port.pending.clear();
}

void Put(char c) {
    port.pending.push_back(c);
    if (port.pending.size() >= FLUSH_AT) Flush();
}

}  // namespace

const char* PortName(int lpt2) { return lpt2 ? "lpt2" : "lpt1"; }

bool OpenPort(int lpt2, std::string* error) {
    ClosePort();
    const char* name = PortName(lpt2);
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = std::string("Can't open printer port '") + name + "': " + std::strerror(errno);
        return false;
    }
    port.fd = fd;
    // A FIFO whose reader went away must not end the editor.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &port.old_pipe);
    return true;
}

void ClosePort() {
    if (port.fd < 0) return;
    Flush();
    close(port.fd);
    port.fd = -1;
    sigaction(SIGPIPE, &port.old_pipe, nullptr);
}

bool PortIsOpen() { return port.fd >= 0; }

void PortByte(uint8_t c) {
    if (port.fd >= 0) Put(char(c));
}

void PortText(std::string_view text) {
    if (port.fd < 0) return;
    for (char c : text) {
        if (c == '\n') Put('\r');
        Put(c);
    }
}

}  // namespace vexmoor
