// The real terminal: shows the screen buffer with ncursesw and reads keys in
// the PC keyboard's form (see keys.h). There is one terminal per program.
//
// Use:
//     Terminal term(screen);       // keys work at once, on the plain console
//     SetSignalHandler([&](int) { ... });  // optional: save work on SIGHUP and the like
//     term.Start(&error);          // the full-screen map begins
//     ... GetKey() shows the screen, then waits for a key ...
//     EndProgram(ProgramEnd{0});   // or term.End(): back to the plain console
//
// Before Start, and after End, GetKey reads keys without echo from the plain
// console (the controlling terminal, else standard input) and shows nothing;
// ConsoleWrite messages are the only output then. Start opens full-screen
// mode; without a terminal it gives the one line for the console instead
// (the programs end there with status 1).
// From then on each GetKey first shows the cells that changed, with the
// cursor, then blocks; while `idle` is set it wakes about every
// idle->every_ms with no key, runs idle->tick and shows the screen again. A terminal smaller than 80 x 25 shows a
// one-line request to enlarge it until it is large enough again; a larger one shows the panel given to ShowPanel beside
// or below the screen, drawn whole again after every resize, `fg` and cleared terminal; a continue after any stop
// (SIGCONT) draws everything again. Ctrl-Z in full-screen mode gives the terminal back and stops the program, as in
// every terminal program; after `fg` everything is drawn again.
//
// Leaving: Start registers End with SetTerminalRestore, so EndProgram and
// exit both give the terminal back. End leaves full-screen
// mode and prints the last screen on the console, so it stays visible, with
// the cursor on the line below it. What the program writes meanwhile with
// ConsoleWrite, and to standard output when that is the terminal, would
// vanish with the full-screen picture: it is held back and printed after the
// last screen. A crash (SIGSEGV, SIGABRT ...) still resets the terminal's
// modes before the program dies.
//
// Signals: once GetKey or Start has run, SIGINT, SIGTERM and SIGHUP no longer
// kill the program at once: the signal handler only notes them. The next
// GetKey (at once if it is waiting) calls the handler given to
// SetSignalHandler with the signal number, in ordinary program context with
// the screen still up, so it may write files; then it throws
// ProgramEnd{128 + signal}, and main ends the program with that status, the
// terminal restored. The end of input (the terminal closed under the
// program) counts as SIGHUP.
#pragma once

#include <functional>
#include <string>

#include "keys.h"
#include "screen.h"

namespace vexmoor {

class Terminal : public KeyInput {
public:
    explicit Terminal(Screen& screen);
    ~Terminal() override;  // calls End
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Start(std::string* error);
    void End();
    int GetKey() override;
    MouseEvent LastMouse() override;
    TermSize Size() override;
    void ShowPanel(const Panel* panel) override;
    // Called when the terminal's size changed while a key is awaited (a
    // resize, or `fg` into another terminal), before anything is shown, so
    // that the panel can be laid out for the new size.
    void OnResize(std::function<void()> hook);
    // Start's check alone, before anything is asked: a terminal that can
    // position the cursor.
    bool CheckScreen(std::string* error) override;
};

void SetSignalHandler(std::function<void(int signal)> handler);

// A timer of the key wait: `timer` runs before each wait for a key and
// again when the milliseconds it returned have passed without one (-1:
// not before the next key), in ordinary program context.
void SetWaitTimer(std::function<int()> timer);

}  // namespace vexmoor
