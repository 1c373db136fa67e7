/*
 * Runs a command in a tmux pane of a given size and lets a test type at it, resize it and read its
 * screen. Each operation runs a tmux client through Tmux, which reaches the session's own server
 * by socket name, and Check turns a client's failure into an exception. A client can return before
 * the program in the pane has reacted, so tests send keys and then poll with the waiting
 * functions. TmuxCells rebuilds characters, colours and boldness from the captured escapes. The
 * server lives from the constructor to the destructor.
 */
#include "tmux.h"

#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vexmoor {

namespace {

struct Output {
    int status;
    std::string out;
};

// Runs tmux on the session's server with `args` and returns what it printed.
Output Tmux(const std::string& socket, const std::vector<std::string>& args) {
    int pipefd[2];
    if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(pipefd[1], 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        close_range(3, ~0U, 0);  // the server stays on: it must not hold our pipe open
        unsetenv("TMUX");        // tests may themselves run inside tmux
        // The socket name selects a server apart from any the user runs, and /dev/null as
        // configuration keeps the user's settings out.
        std::vector<std::string> all{"tmux", "-L", socket, "-f", "/dev/null"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("tmux", argv.data());
        _exit(127);
    }
    // While the parent held this write end, the read below would never see end of file.
    close(pipefd[1]);
    Output r{-1, {}};
    char buf[4096];
    // The pipe is emptied before waitpid: a client with more output than a pipe holds would
    // otherwise block in its write while the parent waited for it.
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) != 0;) {
        if (n > 0) r.out.append(buf, size_t(n));
        else if (errno != EINTR) break;
    }
    close(pipefd[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    // A client ended by a signal gives -1, so Check treats it as a failure too.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return r;
}

std::string Check(TmuxSession& t, const std::vector<std::string>& args) {
    Output r = Tmux(t.socket, args);
    if (r.status != 0) throw std::runtime_error("tmux " + args[0] + " failed");
    return r.out;
}

// The session's pane as tmux sends it: one line per row, with escapes.
std::string Capture(TmuxSession& t, bool history, bool escapes) {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "main"};
    if (escapes) args.push_back("-e");
    // As a start line, "-" means the beginning of the history; without it only the visible screen
    // is captured.
    if (history) args.insert(args.end(), {"-S", "-"});
    return Check(t, args);
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

using Clock = std::chrono::steady_clock;

// Decodes one UTF-8 character at s[i] and moves i past it.
char32_t NextChar(const std::string& s, size_t& i) {
    unsigned char b = s[i++];
    // The first byte tells how many follow. For E2 94 80, `extra` is 2 and the mask 0x0F leaves 2;
    // adding six bits from each of the others gives 0x94, then 0x2500, a horizontal line. A
    // character cut off by the end of the string stops there.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t cp = extra ? b & (0x3F >> extra) : b;
    for (; extra > 0 && i < s.size(); extra--) cp = (cp << 6) | (s[i++] & 0x3F);
    return cp;
}

// Terminal colour numbers back to the PC's, which count red and blue the
// other way round.
int PcColour(int terminal) {
    // Only the low three bits are swapped and the brightness bit is kept: 12, bright blue on a
    // terminal, becomes 1 + 8 = 9. The default colour (-1) and numbers above 15 have no PC colour
    // and give -1.
    static const int kBack[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (terminal < 0 || terminal > 15) return -1;
    return kBack[terminal & 7] + (terminal & 8);
}

struct Pen {
    int fg = -1, bg = -1;  // terminal numbers
    bool bold = false;
};

// Applies one SGR sequence, e.g. "1;38;5;12".
void ApplySgr(Pen& pen, const std::string& params) {
    std::vector<int> p;
    size_t start = 0;
    for (;;) {
        size_t semi = params.find(';', start);
        std::string part = params.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        // An empty parameter counts as 0, so the bare sequence ESC [ m resets the pen.
        p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    // "1;38;5;12" sets bold, then takes 38;5;12 together as foreground 12.
    for (size_t i = 0; i < p.size(); i++) {
        int c = p[i];
        if (c == 0) pen = Pen{};
        else if (c == 1) pen.bold = true;
        else if (c == 22) pen.bold = false;
        else if (c >= 30 && c <= 37) pen.fg = c - 30;
        else if (c == 39) pen.fg = -1;
        else if (c >= 40 && c <= 47) pen.bg = c - 40;
        else if (c == 49) pen.bg = -1;
        else if (c >= 90 && c <= 97) pen.fg = c - 90 + 8;
        else if (c >= 100 && c <= 107) pen.bg = c - 100 + 8;
        else if ((c == 38 || c == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (c == 38 ? pen.fg : pen.bg) = p[i + 2];
            // Steps over the 5 and the colour number, which would otherwise be read as codes of
            // their own: colour 1 would switch bold on.
            i += 2;
        } else if ((c == 38 || c == 48) && i + 4 < p.size() && p[i + 1] == 2) {
            (c == 38 ? pen.fg : pen.bg) = 256;  // true colour: no PC colour
            i += 4;
        }
    }
}

// Numbers the sessions of this process. With the process id it keeps the socket names of tests
// running side by side apart.
std::atomic<int> sessions{0};

}  // namespace

std::string ShellQuote(const std::string& word) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // one and opens it again: it's becomes 'it'\''s'.
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The options are set in the same client call, ahead of new-session, so they hold when the pane is
// created. remain-on-exit keeps the last screen readable after the command ends, and the empty
// format keeps tmux from adding a message to it. The newline before the closing brace ends the
// command even if its last line is a comment.
TmuxSession::TmuxSession(const std::string& dir, const std::string& command, const TmuxOptions& options)
    : socket("vexmoor-" + std::to_string(getpid()) + "-" + std::to_string(sessions++)),
      status_file(MakeTempDir() + "/status"),
      width(options.width),
      height(options.height) {
    // tmux's own exit status of a pane does not always arrive; the shell's
    // does. A group, not a subshell: the command's programs stay children of
    // the pane's shell.
    std::string wrapped = "{ " + command + "\n}; echo $? > " + ShellQuote(status_file);
    // clang-format off
    std::vector<std::string> args{"set", "-g", "remain-on-exit", "on", ";",
                                  "set", "-g", "remain-on-exit-format", "", ";",
                                  "set", "-g", "default-terminal", options.term, ";",
                                  "set", "-g", "default-shell", "/bin/sh", ";",
                                  "new-session", "-d", "-s", "main", "-x", std::to_string(width),
                                  "-y", std::to_string(height), "-c", dir};
    // clang-format on
    for (const std::string& e : options.env) args.insert(args.end(), {"-e", e});
    args.push_back(wrapped);
    if (Tmux(socket, args).status != 0) throw std::runtime_error("tmux new-session failed");
}

TmuxSession::~TmuxSession() {
    // Calls Tmux, not Check, because the server may already be gone and a failed status must not
    // throw here. The server is ended before the folder is removed, as the pane's shell writes its
    // status there.
    Tmux(socket, {"kill-server"});
    RemoveTree(status_file.substr(0, status_file.rfind('/')));
}

// tmux looks each string up as a key name first, so "Enter" presses the key.
void TmuxSendKeys(TmuxSession& t, std::initializer_list<std::string> keys) {
    std::vector<std::string> args{"send-keys", "-t", "main"};
    args.insert(args.end(), keys.begin(), keys.end());
    Check(t, args);
}

// With -l the text is typed as it stands: "Enter" arrives as five letters.
void TmuxSendText(TmuxSession& t, const std::string& text) { Check(t, {"send-keys", "-t", "main", "-l", text}); }

void TmuxSendBytes(TmuxSession& t, const std::string& bytes) {
    std::vector<std::string> args{"send-keys", "-t", "main", "-H"};
    // The bytes are taken as unsigned so that 0xE9 prints as "e9"; a negative char would be
    // widened to more digits than `hex` holds.
    for (unsigned char b : bytes) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", b);
        args.push_back(hex);
    }
    Check(t, args);
}

void TmuxResize(TmuxSession& t, int width, int height) {
    Check(t, {"resize-window", "-t", "main", "-x", std::to_string(width), "-y", std::to_string(height)});
    // Kept in step with the pane because TmuxCells pads its lines to this width. If tmux refuses
    // the size, Check throws and the old values stay.
    t.width = width;
    t.height = height;
}

std::string TmuxDisplay(TmuxSession& t, const std::string& format) {
    std::string out = Check(t, {"display-message", "-p", "-t", "main", format});
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string TmuxText(TmuxSession& t, bool history) { return Capture(t, history, false); }

bool TmuxWaitFor(TmuxSession& t, const std::string& text, int timeout_ms, bool history) {
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The screen is examined before the clock, so even a timeout of 0 gets one look.
        if (TmuxText(t, history).find(text) != std::string::npos) return true;
        if (Clock::now() > end) return false;
        Pause();
    }
}

bool TmuxWaitUntil(TmuxSession& t, const std::function<bool()>& ready, const std::string& prompt,
                   const std::string& answer, int timeout_ms) {
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Without a prompt there is nothing to answer, and the screen is never captured.
    bool answered = prompt.empty();
    for (;;) {
        if (ready()) return true;
        // The answer is sent at most once, although the prompt may stay on the screen for many
        // more polls.
        if (!answered && TmuxText(t).find(prompt) != std::string::npos) {
            TmuxSendText(t, answer);
            answered = true;
        }
        if (Clock::now() > end) return false;
        Pause();
    }
}

bool TmuxWaitExit(TmuxSession& t, int* status, int timeout_ms) {
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::string s = ReadFile(t.status_file);
        // The shell creates the file before echo fills it, so an empty file means the status is
        // still to come. The final newline shows that the number is complete.
        if (!s.empty() && s.back() == '\n') {
            *status = std::atoi(s.c_str());
            return true;
        }
        if (Clock::now() > end) return false;
        Pause();
    }
}

PaneCells TmuxCells(TmuxSession& t, bool history) {
    std::string raw = Capture(t, history, true);
    PaneCells cells;
    Pen pen;  // tmux carries the colours on from one line to the next
    std::vector<PaneCell> line;
    for (size_t i = 0; i < raw.size();) {
        unsigned char b = raw[i];
        if (b == '\n') {
            // Blank cells at the end of a row may be missing from the capture, so the row is
            // filled to the pane's width with spaces in the current colours. This gives every row
            // the same length.
            line.resize(size_t(t.width), PaneCell{U' ', PcColour(pen.fg), PcColour(pen.bg), pen.bold});
            cells.push_back(line);
            line.clear();
            i++;
        } else if (b == 0x1b && i + 1 < raw.size() && raw[i + 1] == '[') {
            size_t end = i + 2;  // parameters, then the final byte
            while (end < raw.size() && (unsigned char)raw[end] >= 0x20 && (unsigned char)raw[end] <= 0x3F) end++;
            // A sequence cut off by the end of the capture ends the decoding.
            if (end == raw.size()) break;
            // Only sequences ending in 'm' change the pen; others are skipped whole, so their
            // parameters do not appear as characters.
            if (raw[end] == 'm') ApplySgr(pen, raw.substr(i + 2, end - i - 2));
            i = end + 1;
        } else if (b < 0x20) {
            i++;  // shift in and out around line drawing
        } else {
            char32_t ch = NextChar(raw, i);
            line.push_back(PaneCell{ch, PcColour(pen.fg), PcColour(pen.bg), pen.bold});
        }
    }
    return cells;
}

}  // namespace vexmoor
