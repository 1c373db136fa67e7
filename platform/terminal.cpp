#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include "terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console.h"
#include "fileio.h"
#include "keydecode.h"
#include "number.h"
#include "termcheck.h"
#include "termdraw.h"

namespace vexmoor {

namespace {

constexpr int kDefaultEscapeDelayMs = 25;
constexpr char NO_SCREEN[] = "\rThe map screen needs a terminal\n";
constexpr int kCtrlZ = 26;

// The first button pressed, moved while held and released, in the SGR form
// (xterm's modes 1002 and 1006; tmux passes them when its mouse is on).
constexpr char MOUSE_ON[] = "\033[?1002h\033[?1006h";
constexpr char MOUSE_OFF[] = "\033[?1006l\033[?1002l";

// Everything the one terminal holds. It lives outside the object because the
// signal handlers and the restore hook are plain functions.
struct TerminalState {
    Screen* screen = nullptr;
    int fd = -1;  // keyboard and display: the controlling terminal, else stdin
    bool own_fd = false;
    bool on = false;  // full-screen mode
    SCREEN* curses = nullptr;
    FILE* curses_in = nullptr;
    FILE* curses_out = nullptr;
    bool utf8 = true;
    bool xterm = false;
    bool keep_last_screen = true;  // false where the terminal has no alternate screen
    ColourMode colours = ColourMode::Mono;
    KeyTable keys;
    int escape_delay = kDefaultEscapeDelayMs;
    std::string pending;  // bytes read, not yet decoded
    int scan = -1;        // the scan code after a 0 already delivered
    bool mouse = false;   // the terminal reports the mouse
    MouseEvent last_mouse;
    Screen shown;  // what the terminal shows now
    bool shown_valid = false;
    const Panel* panel = nullptr;  // cells beside or below the screen
    Panel shown_panel;
    bool panel_shown = false;
    DumpCodes dump;
    bool console_raw = false;
    termios console_saved{};
    int held = -1;          // output held back while in full-screen mode
    int saved_stdout = -1;  // the terminal, while standard output goes to `held`
};

TerminalState st;
bool exists = false;

// Signals are only noted here; GetKey acts on them in ordinary context.
volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};
std::function<void(int)> signal_handler;
std::function<void()> resize_hook;
std::function<int()> wait_timer;

// For crashes: what can be done with async-signal-safe calls only.
termios crash_modes{};
bool crash_modes_valid = false;
std::string crash_reset;
struct sigaction crash_previous[32];

void WakeKeyWait() {
    if (wake_pipe[1] >= 0) {
        ssize_t n = write(wake_pipe[1], "", 1);
        (void)n;  // a full pipe already wakes the reader
    }
}

void OnSignal(int sig) {
    int saved = errno;
    // A continue after any stop counts as a resize: the terminal may have
    // been used, or resized, meanwhile, so everything is drawn again.
    if (sig == SIGWINCH || sig == SIGCONT) resized = 1;
    else if (!pending_signal) pending_signal = sig;
    WakeKeyWait();
    errno = saved;
}

void OnCrash(int sig) {
    if (crash_modes_valid) {
        tcsetattr(st.fd, TCSANOW, &crash_modes);
        ssize_t n = write(st.fd, crash_reset.data(), crash_reset.size());
        (void)n;
    }
    sigaction(sig, &crash_previous[sig], nullptr);
    if (sig == SIGABRT) raise(sig);
    // A fault returns to the faulting instruction, which now meets the
    // previous handler (the default, or a sanitizer's).
}

void InstallSignals() {
    if (wake_pipe[0] >= 0) return;
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sa.sa_flags = SA_RESTART;  // other code's reads and writes go on undisturbed
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT}) sigaction(sig, &sa, nullptr);
}

void InstallCrashHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = OnCrash;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, &crash_previous[sig]);
}

void RestoreConsoleMode() {
    if (st.console_raw) {
        tcsetattr(st.fd, TCSANOW, &st.console_saved);
        st.console_raw = false;
    }
}

// Keys on the plain console: no echo, no line editing, Enter as 13.
void ConsoleRawMode() {
    if (st.console_raw || !isatty(st.fd) || tcgetattr(st.fd, &st.console_saved) != 0) return;
    termios raw = st.console_saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_iflag &= ~tcflag_t(ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(st.fd, TCSANOW, &raw) == 0) st.console_raw = true;
}

// What the terminal is sent outside curses; a terminal that takes no more
// only loses the rest.
void SendText(int fd, std::string_view s) { WriteAll(fd, reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// Messages written in full-screen mode would land on the alternate screen
// and vanish with it; they are kept and printed after the last screen.
void HoldConsoleMessage(std::string_view text) {
    std::fflush(stdout);
    SendText(st.held, Cp437ToLocale(text));
}

void HoldOutput() {
    std::fflush(stdout);
    st.held = memfd_create("held-output", MFD_CLOEXEC);
    if (st.held < 0) return;
    if (isatty(STDOUT_FILENO)) {
        st.saved_stdout = dup(STDOUT_FILENO);
        if (st.saved_stdout >= 0) dup2(st.held, STDOUT_FILENO);
    }
    SetConsoleSink(HoldConsoleMessage);
}

void ReleaseOutput() {
    if (st.held < 0) return;
    std::fflush(stdout);
    SetConsoleSink(nullptr);
    if (st.saved_stdout >= 0) {
        dup2(st.saved_stdout, STDOUT_FILENO);
        close(st.saved_stdout);
        st.saved_stdout = -1;
    }
    std::string text;
    char buf[4096];
    lseek(st.held, 0, SEEK_SET);
    for (ssize_t n; (n = read(st.held, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(st.held);
    st.held = -1;
    SendText(st.fd, text);
}

const char* TerminalString(const char* capability) {
    char* s = tigetstr(capability);
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

std::string Param(const char* capability, int n) {
    const char* cap = TerminalString(capability);
    if (!cap) return {};
    const char* s = tiparm(cap, n);
    return s ? s : "";
}

void PrepareDump() {
    DumpCodes& d = st.dump;
    d = DumpCodes{};
    d.utf8 = st.utf8;
    if (st.colours == ColourMode::Mono) return;
    const char* reset = TerminalString("sgr0");
    const char* bold = TerminalString("bold");
    d.reset = reset ? reset : "";
    for (int c = 0; c < 16; c++) {
        if (st.colours == ColourMode::Sixteen) d.fg[c] = Param("setaf", TerminalColour(c));
        else d.fg[c] = std::string(c & 8 && bold ? bold : "") + Param("setaf", TerminalColour(c & 7));
    }
    for (int c = 0; c < 8; c++) d.bg[c] = Param("setab", TerminalColour(c));
}

void PrepareCrashReset() {
    crash_reset.clear();
    for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"})
        if (const char* s = TerminalString(cap)) crash_reset += s;
    if (st.xterm) crash_reset += "\033[?1036l";
    if (st.mouse) crash_reset += MOUSE_OFF;
    crash_reset += "\r\n";
}

void SetUpColours() {
    if (has_colors()) start_color();
    st.colours = ChooseColourMode(has_colors(), COLORS, COLOR_PAIRS);
    for (const PairColours& p : ColourPairs(st.colours)) init_pair(p.pair, p.fg, p.bg);
}

int EscapeDelay() {
    const char* env = std::getenv("ESCDELAY");  // the user's choice, as in every curses program
    int ms;
    if (env && DecimalDigits(env, &ms) && ms <= 10000) return ms;
    return kDefaultEscapeDelayMs;
}

// n cells from terminal column x of line y (0-based).
void DrawCells(int y, int x0, const Cell* cells, int n) {
    std::vector<cchar_t> row(static_cast<size_t>(n));
    for (int x = 0; x < n; x++) {
        Cell c = cells[x];
        CellLook look = LookOf(c.attr, st.colours);
        attr_t attrs = (look.bold ? A_BOLD : A_NORMAL) | (look.reverse ? A_REVERSE : A_NORMAL);
        wchar_t text[2] = {wchar_t(Cp437ToUnicode(c.ch)), 0};
        if (!st.utf8) {
            NarrowGlyph g = NarrowGlyphOf(c.ch);
            text[0] = wchar_t(g.ch);
            if (g.line_drawing) attrs |= A_ALTCHARSET;
        }
        setcchar(&row[size_t(x)], text, attrs, look.pair, nullptr);
    }
    mvadd_wchnstr(y, x0, row.data(), n);
}

void DrawRow(int y) { DrawCells(y, 0, st.screen->cells[y], SCREEN_WIDTH); }

bool SamePanel(const Panel& a, const Panel& b) {
    return a.col == b.col && a.line == b.line && a.cols == b.cols && a.lines == b.lines &&
           a.cells.size() == b.cells.size() &&
           std::memcmp(a.cells.data(), b.cells.data(), a.cells.size() * sizeof(Cell)) == 0;
}

// The panel, cut to the terminal, whenever it differs from what is shown.
// What was shown counts only while it is still on the terminal: a panel
// that went away, or a cleared terminal, has it drawn whole next time.
void PresentPanel() {
    const Panel* p = st.panel;
    if (!p || p->cols <= 0 || p->lines <= 0 || p->cells.size() < size_t(p->cols) * size_t(p->lines)) {
        st.panel_shown = false;
        return;
    }
    if (st.shown_valid && st.panel_shown && SamePanel(*p, st.shown_panel)) return;
    const int x = p->col - 1, n = std::min(p->cols, COLS - x);
    for (int r = 0; r < p->lines && p->line - 1 + r < LINES && n > 0; r++)
        DrawCells(p->line - 1 + r, x, &p->cells[size_t(r) * size_t(p->cols)], n);
    st.shown_panel = *p;
    st.panel_shown = true;
}

void Resize() {
    resized = 0;
    winsize ws{};
    if (ioctl(st.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resize_term(ws.ws_row, ws.ws_col);
    clearok(curscr, TRUE);  // repaint everything: the terminal may have reflowed its contents
    erase();
    st.shown_valid = false;
    st.panel_shown = false;
}

// The request to enlarge, whole: in words wrapped to the terminal's width
// when they fit its lines, else in the shortest form, which still says the
// size needed.
std::vector<std::string> EnlargeLines(int cols, int lines) {
    char full[100], brief[40], least[20];
    std::snprintf(full, sizeof full, "Please enlarge the terminal to %d x %d (it is %d x %d now)", SCREEN_WIDTH,
                  SCREEN_HEIGHT, cols, lines);
    std::snprintf(brief, sizeof brief, "Enlarge to %d x %d", SCREEN_WIDTH, SCREEN_HEIGHT);
    std::snprintf(least, sizeof least, "%dx%d", SCREEN_WIDTH, SCREEN_HEIGHT);
    for (const char* text : {full, brief}) {
        std::vector<std::string> out;
        std::string word, line;
        bool fits = true;
        for (const char* c = text;; c++) {
            if (*c != ' ' && *c != '\0') {
                word += *c;
                continue;
            }
            if (int(word.size()) > cols) fits = false;
            if (!line.empty() && int(line.size() + 1 + word.size()) > cols) {
                out.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
            word.clear();
            if (*c == '\0') break;
        }
        out.push_back(line);
        if (fits && int(out.size()) <= lines) return out;
    }
    return {std::string(least).substr(0, size_t(std::max(cols, 0)))};
}

// Only the rows that changed since the last time are handed to curses, which
// in turn sends only the cells that differ.
void Present() {
    if (LINES < SCREEN_HEIGHT || COLS < SCREEN_WIDTH) {
        erase();
        const std::vector<std::string> msg = EnlargeLines(COLS, LINES);
        for (size_t k = 0; k < msg.size() && int(k) < LINES; k++) mvaddnstr(int(k), 0, msg[k].c_str(), COLS);
        refresh();
        st.shown_valid = false;
        st.panel_shown = false;
        return;
    }
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        if (st.shown_valid && std::memcmp(st.shown.cells[y], st.screen->cells[y], sizeof st.shown.cells[y]) == 0)
            continue;
        DrawRow(y);
        std::memcpy(st.shown.cells[y], st.screen->cells[y], sizeof st.shown.cells[y]);
    }
    PresentPanel();
    st.shown_valid = true;
    int col = std::min(std::max(st.screen->col, 1), SCREEN_WIDTH);
    int line = std::min(std::max(st.screen->line, 1), SCREEN_HEIGHT);
    move(line - 1, col - 1);
    refresh();
}

void EndFullScreen() {
    if (!st.on) return;
    Present();  // where the terminal keeps its screen, this is what stays
    bool exact_height = LINES == SCREEN_HEIGHT;
    st.on = false;
    endwin();
    if (st.xterm) SendText(st.fd, "\033[?1036l");
    if (st.mouse) SendText(st.fd, MOUSE_OFF);
    // The last screen stays in view: printed again where the alternate
    // screen took it away. Elsewhere it is still there, but leaving wiped the
    // bottom line of the terminal, which is the screen's last one when the
    // heights agree.
    if (st.keep_last_screen) SendText(st.fd, ScreenDump(*st.screen, st.dump));
    else SendText(st.fd, exact_height ? ScreenDump(*st.screen, st.dump, SCREEN_HEIGHT) : "\n");
    ReleaseOutput();
    delscreen(st.curses);
    std::fclose(st.curses_in);
    std::fclose(st.curses_out);
    st.curses = nullptr;
    st.curses_in = st.curses_out = nullptr;
    crash_modes_valid = false;
}

void RestoreHook() {
    RestoreConsoleMode();
    EndFullScreen();
}

// In ordinary context, never in a signal handler (OnSignal only notes the
// signal): the program's own handler runs, then the end goes up to main.
[[noreturn]] void EndOnSignal(int sig) {
    RestoreConsoleMode();
    static bool ending = false;
    if (!ending) {
        ending = true;
        if (signal_handler) signal_handler(sig);
    }
    throw ProgramEnd(128 + sig);
}

// Ctrl-Z: the terminal goes back to the shell and the program stops, as
// every terminal program does; at `fg` the whole screen is drawn again.
void Suspend() {
    endwin();
    if (st.xterm) SendText(st.fd, "\033[?1036l");
    if (st.mouse) SendText(st.fd, MOUSE_OFF);
    // Our own stop, not curses' handler for the signal, which would draw
    // the screen again on its own.
    struct sigaction dfl {
    }, previous{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &previous);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &previous, nullptr);
    if (st.xterm) SendText(st.fd, "\033[?1036h");
    if (st.mouse) SendText(st.fd, MOUSE_ON);
    resized = 1;  // the terminal may have another size now
}

enum class Wait { Input, Timeout, Woken };

// Blocks until the keyboard sends bytes, a signal wakes us, or `timeout_ms`
// (-1: no limit) passes. The end of input ends the program as a hangup.
Wait WaitForInput(int timeout_ms) {
    pollfd fds[2] = {{st.fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int n = poll(fds, 2, timeout_ms);
    if (n < 0) return Wait::Woken;  // EINTR
    if (n == 0) return Wait::Timeout;
    if (fds[1].revents) {
        char buf[64];
        while (read(wake_pipe[0], buf, sizeof buf) > 0) {}
        return Wait::Woken;
    }
    char buf[256];
    ssize_t got = read(st.fd, buf, sizeof buf);
    if (got > 0) {
        st.pending.append(buf, size_t(got));
        return Wait::Input;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Wait::Woken;
    EndOnSignal(SIGHUP);
}

using Clock = std::chrono::steady_clock;

Clock::time_point DueAfter(const IdleWork* idle) {
    return Clock::now() + std::chrono::milliseconds(idle ? idle->every_ms : 0);
}

// How long the wait for input may block: the rest of an escape sequence,
// else until the idle work or the program's timer is due (the timer does
// its work when asked), else for good.
int WaitLimit(const IdleWork* idle, Clock::time_point due) {
    if (!st.pending.empty()) return st.escape_delay;
    const int timer = wait_timer ? wait_timer() : -1;
    if (!idle) return timer;
    // Rounded up, so that the wait never ends just before the work is due.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    const int idle_ms = int(std::max<decltype(left)>(left, 0));
    return timer < 0 ? idle_ms : std::min(timer, idle_ms);
}

// The next key. The screen is shown only when no key is waiting, right
// before blocking, so keys typed ahead are not slowed down by drawing.
int NextKey(const IdleWork* idle) {
    Clock::time_point due = DueAfter(idle);
    for (;;) {
        if (pending_signal) EndOnSignal(pending_signal);
        DecodedKey d = DecodeKey(st.keys, st.pending, true, st.utf8);
        if (d.used == 0) {
            if (st.on) {
                if (resized) {
                    Resize();
                    if (resize_hook) resize_hook();  // lays the panel out for the new size
                }
                Present();
            }
            Wait w = WaitForInput(WaitLimit(idle, due));
            if (w != Wait::Timeout) continue;
            if (st.pending.empty()) {  // no key for a while: the idle work's turn, when due
                if (idle && Clock::now() >= due) {
                    idle->tick();
                    due = DueAfter(idle);
                }
                continue;
            }
            d = DecodeKey(st.keys, st.pending, false, st.utf8);
        }
        st.pending.erase(0, d.used);
        if (d.key == kCtrlZ && st.on) {
            Suspend();
            continue;
        }
        if (d.key >= 0) return d.key;  // else bytes that mean nothing
    }
}

void OpenKeyboard() {
    if (st.fd >= 0) return;
    st.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    st.own_fd = st.fd >= 0;
    if (!st.own_fd) st.fd = STDIN_FILENO;
}

}  // namespace

Terminal::Terminal(Screen& screen) {
    if (exists) throw std::logic_error("only one terminal");
    exists = true;
    st = TerminalState{};
    st.screen = &screen;
    st.utf8 = LocaleIsUtf8();
    st.keys = MakeKeyTable(nullptr);
    st.escape_delay = EscapeDelay();
}

Terminal::~Terminal() {
    End();
    RestoreConsoleMode();
    if (st.own_fd) close(st.fd);
    st = TerminalState{};
    exists = false;
}

bool Terminal::CheckScreen(std::string* error) {
    OpenKeyboard();
    if (TerminalCanPosition(st.fd)) return true;
    *error = NO_SCREEN;
    return false;
}

bool Terminal::Start(std::string* error) {
    if (st.on) return true;
    InstallSignals();
    OpenKeyboard();
    crash_modes_valid = tcgetattr(st.fd, &crash_modes) == 0;

    int in = dup(st.fd), out = dup(st.fd);
    st.curses_in = in >= 0 ? fdopen(in, "r") : nullptr;
    st.curses_out = out >= 0 ? fdopen(out, "w") : nullptr;
    if (isatty(st.fd) && st.curses_in && st.curses_out) st.curses = newterm(nullptr, st.curses_out, st.curses_in);
    if (st.curses && !TerminalString("cup")) {  // no cursor positioning: no full screen
        endwin();
        delscreen(st.curses);
        st.curses = nullptr;
    }
    if (!st.curses) {
        if (st.curses_in) std::fclose(st.curses_in);
        if (st.curses_out) std::fclose(st.curses_out);
        st.curses_in = st.curses_out = nullptr;
        *error = NO_SCREEN;
        return false;
    }
    set_term(st.curses);
    raw();  // Ctrl-C, Ctrl-S, Ctrl-Z ... arrive as keys, as on the PC
    noecho();
    nonl();                // Enter as 13
    keypad(stdscr, TRUE);  // the key strings in terminfo are those of keypad mode
    typeahead(-1);         // always finish drawing, even with keys waiting

    const char* term = std::getenv("TERM");
    st.xterm = term && std::strncmp(term, "xterm", 5) == 0;
    st.keep_last_screen = TerminalString("rmcup") != nullptr;
    st.mouse = TerminalString("kmous") != nullptr;  // a terminal that can report the mouse
    st.keys = MakeKeyTable(TerminalString);
    SetUpColours();
    PrepareDump();
    PrepareCrashReset();
    if (st.mouse) SendText(st.fd, MOUSE_ON);
    InstallCrashHandlers();
    if (st.xterm) SendText(st.fd, "\033[?1036h");  // Alt as an Esc prefix, not the 8th bit

    HoldOutput();
    st.on = true;
    st.shown_valid = false;
    SetTerminalRestore(RestoreHook);
    static bool at_exit = false;
    if (!at_exit) at_exit = std::atexit(RestoreTerminal) == 0;
    return true;
}

void Terminal::End() { EndFullScreen(); }

TermSize Terminal::Size() {
    if (!st.on) return {};
    if (resized) Resize();
    return {COLS, LINES};
}

void Terminal::ShowPanel(const Panel* panel) {
    st.panel = panel;
    if (!panel) st.panel_shown = false;
}

void Terminal::OnResize(std::function<void()> hook) { resize_hook = std::move(hook); }

int Terminal::GetKey() {
    if (st.scan >= 0) {
        int scan = st.scan;
        st.scan = -1;
        return scan;
    }
    InstallSignals();
    OpenKeyboard();
    if (!st.on) ConsoleRawMode();
    int key = NextKey(idle);
    RestoreConsoleMode();
    if (IsMouseKey(key)) {
        st.last_mouse = {MouseKind(MouseKindOf(key)), MouseColOf(key), MouseLineOf(key)};
        key = ExtendedKey(SCAN_MOUSE);
    }
    if (!IsExtendedKey(key)) return key;
    st.scan = key & 0xFF;
    return 0;
}

MouseEvent Terminal::LastMouse() { return std::exchange(st.last_mouse, MouseEvent{}); }

void SetSignalHandler(std::function<void(int signal)> handler) { signal_handler = std::move(handler); }

void SetWaitTimer(std::function<int()> timer) { wait_timer = std::move(timer); }

}  // namespace vexmoor
