#include "cli.h"

namespace vexmoor {

void Complain(const char* program, const std::string& text) {
    std::fflush(stdout);
    std::string line = std::string(program) + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vexmoor
