/*
 * Plays back queued keys, with mouse events in a second queue beside the key codes.
 */
#include "keys.h"

#include <stdexcept>

namespace vexmoor {

int ScriptedKeys::GetKey() {
    if (keys.empty()) throw std::runtime_error("scripted keys exhausted");
    int k = keys.front();
    keys.pop_front();
    return k;
}

void ScriptedKeys::Type(std::string_view chars) {
    // Through unsigned char, so bytes from 0x80 up become 128 to 255 and not negative numbers.
    for (char c : chars) keys.push_back(static_cast<unsigned char>(c));
}

void ScriptedKeys::Extended(int scan) {
    keys.push_back(0);
    keys.push_back(scan);
}

void ScriptedKeys::Mouse(MouseKind kind, int col, int line) {
    // Each SCAN_MOUSE queued here has one event, so a reader calls LastMouse once per code to keep
    // both queues in step.
    Extended(SCAN_MOUSE);
    mice.push_back({kind, col, line});
}

MouseEvent TakeMouse(std::deque<MouseEvent>& mice) {
    if (mice.empty()) return {};
    const MouseEvent e = mice.front();
    mice.pop_front();
    return e;
}

MouseEvent ScriptedKeys::LastMouse() { return TakeMouse(mice); }

}  // namespace vexmoor
