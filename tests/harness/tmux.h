// Drives a program at a real terminal: a detached tmux session on a private
// server (its own socket, so tests run in parallel), keys sent by name or as
// text, the pane read back cell by cell with its colours.
//
//     TmuxSession t(dir, ShellQuote(BinPath("orvane")));
//     ASSERT_TRUE(TmuxWaitFor(t, "(0 0)")) << TmuxText(t);
//     TmuxSendKeys(t, {"C-Right", "M-k", "F1"});
//     int status;
//     ASSERT_TRUE(TmuxWaitExit(t, &status));
//
// Key names are tmux's: Up Down Left Right Home End PPage NPage IC DC F1
// BSpace Tab BTab Enter Escape (not "Esc", which types three letters),
// C-Left for Ctrl, M-k for Alt. Waits poll the pane with an upper bound, so
// a slow machine only makes a test slower, never wrong.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace vexmoor {

struct TmuxOptions {
    int width = 80, height = 25;
    std::string term = "tmux-256color";  // TERM inside the pane
    std::vector<std::string> env = {"LC_ALL=C.UTF-8"};
};

// `command` is a line for /bin/sh, run in `dir` by the pane's shell (so
// without "exec", or its exit status is lost). The server lives as long as
// the object. The pane stays after its program ends, so its last picture and
// exit status can still be read.
struct TmuxSession {
    TmuxSession(const std::string& dir, const std::string& command, const TmuxOptions& options = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;
    std::string socket;
    std::string status_file;  // written by the pane's shell when the command ends
    int width, height;
};

// A word for a shell command line, quoted so that nothing in it is special.
std::string ShellQuote(const std::string& word);

void TmuxSendKeys(TmuxSession& t, std::initializer_list<std::string> keys);
void TmuxSendText(TmuxSession& t, const std::string& text);    // typed literally
void TmuxSendBytes(TmuxSession& t, const std::string& bytes);  // raw, as other terminals send them
void TmuxResize(TmuxSession& t, int width, int height);

// A tmux format such as "#{alternate_on}" or "#{cursor_x},#{cursor_y}".
std::string TmuxDisplay(TmuxSession& t, const std::string& format);

// The pane's text, lines joined by line feeds (UTF-8, trailing blanks cut).
// With `history`, the lines scrolled off the top come first.
std::string TmuxText(TmuxSession& t, bool history = false);

// Polls until the pane's text contains `text`; false after `timeout_ms`.
bool TmuxWaitFor(TmuxSession& t, const std::string& text, int timeout_ms = 10000, bool history = false);

// Polls until `ready` holds; false after `timeout_ms`. When the pane shows
// `prompt` on the way, `answer` is typed once (a question the test does not
// wait for, such as a start-up question).
bool TmuxWaitUntil(TmuxSession& t, const std::function<bool()>& ready, const std::string& prompt = "",
                   const std::string& answer = "", int timeout_ms = 10000);

// Polls until the pane's command has ended; its exit status as the shell
// reports it (128 + signal when a signal ended it).
bool TmuxWaitExit(TmuxSession& t, int* status, int timeout_ms = 10000);

// One character cell: colours as PC colour numbers (foreground 0-15 with
// the bright ones from the terminal's bright colours, background 0-15), -1
// for the terminal's default colour.
struct PaneCell {
    char32_t ch = U' ';
    int fg = -1, bg = -1;
    bool bold = false;
};
using PaneCells = std::vector<std::vector<PaneCell>>;  // [line][column], every line `width` long

PaneCells TmuxCells(TmuxSession& t, bool history = false);

}  // namespace vexmoor
