// A running `drawgrid --serve` for tests: started in a folder of its own on
// a free port of 127.0.0.1, stopped by a signal at the end.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "fixture.h"
#include "mapwindow.h"
#include "mergerecord.h"

namespace vexmoor {

// A fresh user's state folder (the undo histories) for the programs this
// test starts while it lives.
struct StateHome {
    TempDir dir;
    std::string before;
    bool had = false;
    StateHome() {
        if (const char* old = getenv("XDG_STATE_HOME")) before = old, had = true;
        setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
    }
    ~StateHome() {
        if (had) setenv("XDG_STATE_HOME", before.c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
    }
};

struct ServerRun {
    TempDir dir;
    pid_t pid = -1;
    int out = -1;  // its standard output, kept open while it runs
    int port = 0;
    std::string first_line;

    // `prepare` may lay out more of the folder (large or sparse files).
    // `args` follow --serve.
    explicit ServerRun(const std::map<std::string, std::string>& files,
                       const std::function<void(const std::string&)>& prepare = {},
                       std::vector<std::string> args = {"0"}) {
        for (const auto& [name, data] : files) WriteFile(dir / name, data);
        if (prepare) prepare(dir.path);
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.path.c_str()) != 0) _exit(126);
            dup2(fds[1], 1);
            int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            close(fds[0]);
            alarm(240);  // a server a failed test leaves behind ends by itself
            std::string exe = BinPath("drawgrid"), serve = "--serve";
            std::vector<char*> argv{exe.data(), serve.data()};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        // The first line, within a bounded wait.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (first_line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[256];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) break;
            first_line.append(buf, size_t(n));
        }
        const std::string head = first_line.substr(0, first_line.find('\n'));  // more may follow it
        size_t colon = head.rfind(':');
        if (colon != std::string::npos) port = std::atoi(head.c_str() + colon + 1);
    }

    std::string address = "127.0.0.1";
    std::string Host() const { return address + ":" + std::to_string(port); }

    // What it printed at the start, once `lines` lines are out (the first
    // line, and one more for each right that has a token, after it); with
    // `lines` 0, what it has printed by now.
    std::string Printed(size_t lines) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const bool enough = lines && size_t(std::count(first_line.begin(), first_line.end(), '\n')) >= lines;
            if (enough || std::chrono::steady_clock::now() > until) break;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, lines ? 200 : 0) <= 0) {
                if (!lines) break;
                continue;
            }
            char buf[256];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) break;
            first_line.append(buf, size_t(n));
        }
        return first_line;
    }

    // The token of the k-th address it printed (from 0), or empty.
    std::string Token(int k) {
        std::string text = Printed(size_t(k) + 1);
        size_t at = 0;
        for (int line = 0; line < k && at != std::string::npos; line++) at = text.find('\n', at + 1);
        size_t token = at == std::string::npos ? at : text.find("?token=", at);
        if (token == std::string::npos) return "";
        token += 7;
        return text.substr(token, text.find('\n', token) - token);
    }

    httplib::Client Client() const {
        httplib::Client c(address, port);
        c.set_connection_timeout(5);
        c.set_read_timeout(120);  // a bound for a loaded machine and a sanitizer build, not a speed
        return c;
    }

    // Sends the signal and waits (boundedly) for the end; the exit status,
    // or 128 + the signal that ended it.
    int Stop(int sig = SIGTERM) {
        if (pid <= 0) return -1;
        kill(pid, sig);
        int status = 0;
        for (int k = 0; k < 300 && waitpid(pid, &status, WNOHANG) == 0; k++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = 0x7f00;  // reported as a hang
        }
        pid = -1;
        close(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

    ~ServerRun() { Stop(SIGKILL); }
};

inline httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// Another program's change of one square: the editor's write-back of a
// window that holds it (the map is at least as large as the window).
inline bool WriteSquare(const std::string& db, int x, int y, const square& s, std::string* error) {
    MapWindow win;
    win.dbname = db;
    const MapHeader h = DecodeHeader(reinterpret_cast<const uint8_t*>(ReadFile(db).data()));
    const int x0 = std::min(x, h.XX - SCREEN_COLS_SQ), y0 = std::min(y, h.YY - SCREEN_ROWS_SQ);
    if (!ReadMap(win, x0, y0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ)) {
        *error = "Can't read '" + db + "'";
        return false;
    }
    win.mapwin[x - x0][y - y0] = s;
    return WriteMap(win, x0, y0, nullptr, error);
}

// The record a stopped run of `command` (its words) would have left beside
// the map `db`, as having written; `r` removes it again.
inline bool RecordStoppedRun(const std::string& db, const std::string& command, OwnRecord& r, std::string* error) {
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const std::string identity = RunIdentity(words[0].c_str(), int(argv.size()), argv.data(), {db});
    return FindOwnRecord(db, identity, r, error) && WriteOwnRecord(r, true, error);
}

}  // namespace vexmoor
