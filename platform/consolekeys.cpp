/*
 * Takes one byte from standard input, changing a terminal's mode only for the length of that read.
 */
#include "consolekeys.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vexmoor {

int ConsoleKeys::GetKey() {
    std::fflush(stdout);
    termios saved{};
    bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios raw = saved;
        raw.c_lflag &= ~(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    unsigned char c = 0;
    ssize_t n;
    // Only a read interrupted by a signal is retried; any other error gives KEY_EOF, as end of
    // input does.
    do {
        n = read(STDIN_FILENO, &c, 1);
    } while (n < 0 && errno == EINTR);
    if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return n == 1 ? c : KEY_EOF;
}

}  // namespace vexmoor
