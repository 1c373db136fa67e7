// Keys read on the plain console, before the map screen starts (the start-up
// questions): one byte at a time from standard input, without echo and
// without line buffering when it is a terminal.
#pragma once

#include "keys.h"

namespace vexmoor {

constexpr int KEY_EOF = -1;  // standard input has ended: no key will come

class ConsoleKeys : public KeyInput {
public:
    int GetKey() override;
};

}  // namespace vexmoor
