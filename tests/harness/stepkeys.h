// Scripted keys with checks in between, for tests that drive a key loop.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "keys.h"

namespace vexmoor {

// Keys with checks in between: a step is a key byte or a function run when
// the loop asks for the next key.
class StepKeys : public KeyInput {
public:
    std::deque<std::variant<int, std::function<void()>>> steps;
    int GetKey() override {
        while (!steps.empty() && std::holds_alternative<std::function<void()>>(steps.front())) {
            auto f = std::get<std::function<void()>>(steps.front());
            steps.pop_front();
            f();
        }
        if (steps.empty()) throw std::runtime_error("keys exhausted");
        int k = std::get<int>(steps.front());
        steps.pop_front();
        return k;
    }
    void Key(int k) { steps.push_back(k); }
    void Ext(int scan) { steps.push_back(0), steps.push_back(scan); }
    void Type(std::string_view chars) {
        for (char c : chars) Key(static_cast<unsigned char>(c));
    }
    void Then(std::function<void()> f) { steps.push_back(std::move(f)); }
    // The mouse: 0, SCAN_MOUSE, and the event the loop then asks for.
    std::deque<MouseEvent> mice;
    void Mouse(MouseKind kind, int col, int line) {
        Ext(SCAN_MOUSE);
        mice.push_back({kind, col, line});
    }
    MouseEvent LastMouse() override { return TakeMouse(mice); }
};

}  // namespace vexmoor
