#include "printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "fileio.h"

namespace vexmoor {

const char* PortName(int lpt2) { return lpt2 ? "lpt2" : "lpt1"; }

bool WritePort(int lpt2, std::string_view bytes, std::string* error) {
    const char* name = PortName(lpt2);
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = std::string("Can't open printer port '") + name + "': " + std::strerror(errno);
        return false;
    }
    // A FIFO whose reader went away must not end the editor.
    struct sigaction ignore = {}, old_pipe = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_pipe);
    WriteAll(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());  // printer errors go unseen
    close(fd);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    return true;
}

}  // namespace vexmoor
