// Keys in the PC keyboard's form: an ordinary key is its character code; an
// extended key arrives as 0 followed by its scan code.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "screen.h"

namespace vexmoor {

// Scan codes of the extended keys the programs use.
enum Scan : int {
    SCAN_NUL = 3,  // Ctrl-@ (Ctrl-Space): a key of its own that nothing uses
    SCAN_ALT_Q = 16,
    SCAN_ALT_W = 17,
    SCAN_ALT_E = 18,
    SCAN_ALT_R = 19,
    SCAN_ALT_T = 20,
    SCAN_ALT_Y = 21,
    SCAN_ALT_U = 22,
    SCAN_ALT_I = 23,
    SCAN_ALT_O = 24,
    SCAN_ALT_P = 25,
    SCAN_ALT_A = 30,
    SCAN_ALT_S = 31,
    SCAN_ALT_D = 32,
    SCAN_ALT_F = 33,
    SCAN_ALT_G = 34,
    SCAN_ALT_H = 35,
    SCAN_ALT_J = 36,
    SCAN_ALT_K = 37,
    SCAN_ALT_L = 38,
    SCAN_ALT_X = 45,
    SCAN_ALT_C = 46,
    SCAN_ALT_V = 47,
    SCAN_ALT_B = 48,
    SCAN_ALT_N = 49,
    SCAN_ALT_M = 50,
    SCAN_F1 = 59,
    SCAN_HOME = 71,
    SCAN_UP = 72,
    SCAN_PGUP = 73,
    SCAN_LEFT = 75,
    SCAN_RIGHT = 77,
    SCAN_END = 79,
    SCAN_DOWN = 80,
    SCAN_PGDN = 81,
    SCAN_INS = 82,
    SCAN_DEL = 83,
    SCAN_CTRL_LEFT = 115,
    SCAN_CTRL_RIGHT = 116,
    SCAN_CTRL_UP = 141,
    SCAN_CTRL_DOWN = 145,
    // Not the PC's: the mouse's first button pressed, dragged or released,
    // the event itself from KeyInput::LastMouse.
    SCAN_MOUSE = 240,
};

// A mouse event at a cell of the terminal, counted from 1 as the screen's.
enum class MouseKind { none, press, drag, release };
struct MouseEvent {
    MouseKind kind = MouseKind::none;
    int col = 0, line = 0;
};

enum : int { KEY_BACKSPACE_CODE = 8, KEY_TAB_CODE = 9, KEY_ENTER_CODE = 13, KEY_ESC_CODE = 27 };

// Where keys come from: the terminal, or a script in tests. GetKey shows the
// screen as it stands, then blocks for the next byte of the key stream.
struct TermSize {
    int cols = SCREEN_WIDTH, lines = SCREEN_HEIGHT;
};

// Work a program does while it waits for a key: the terminal calls `tick`
// about every `every_ms` while no key comes (poll's timeout, no busy loop),
// then shows what it drew. Scripts ignore it; tests call it themselves.
struct IdleWork {
    std::function<void()> tick;
    int every_ms = 1000;
};

class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual int GetKey() = 0;
    // Set by the program around the waits where its idle work may draw.
    const IdleWork* idle = nullptr;
    // The terminal's size, and a panel it shows with the screen from the
    // next GetKey on (nullptr for none); a backend without room ignores it.
    virtual TermSize Size() { return {}; }
    virtual void ShowPanel(const Panel* panel) { (void)panel; }
    // The event of the SCAN_MOUSE key last read (once: then none).
    virtual MouseEvent LastMouse() { return {}; }
    // False, with the one line for the console, when keys come from
    // somewhere the map screen cannot be shown; a script has nothing to check.
    virtual bool CheckScreen(std::string* error) {
        (void)error;
        return true;
    }
};

// The first of the events queued for SCAN_MOUSE keys, taken off; none when
// there is none.
MouseEvent TakeMouse(std::deque<MouseEvent>& mice);

// Keys queued by a test. Running out of keys is a test error: it throws.
class ScriptedKeys : public KeyInput {
public:
    std::deque<int> keys;
    TermSize size;  // the terminal a test pretends to have
    const Panel* panel = nullptr;
    int GetKey() override;
    TermSize Size() override { return size; }
    void ShowPanel(const Panel* p) override { panel = p; }
    std::deque<MouseEvent> mice;  // the events of the SCAN_MOUSE keys queued
    MouseEvent LastMouse() override;
    void Type(std::string_view chars);              // ordinary keys
    void Extended(int scan);                        // 0, then the scan code
    void Mouse(MouseKind kind, int col, int line);  // 0, SCAN_MOUSE, and the event
};

}  // namespace vexmoor
