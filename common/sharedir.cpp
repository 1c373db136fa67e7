/*
 * Finds the program's own folder through the /proc/self/exe link and appends the build's relative
 * share path; a failure passes through as an empty string.
 */
#include "sharedir.h"

#include <unistd.h>

#include <string>

#ifndef VEXMOOR_SHARE_FROM_BIN
#error "VEXMOOR_SHARE_FROM_BIN comes from the build"
#endif

namespace vexmoor {

std::string ProgramFolder() {
    std::string exe(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    // A result that fills the buffer may be cut short.
    if (n <= 0 || size_t(n) >= exe.size()) return "";
    exe.resize(size_t(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return "";
    return exe.substr(0, slash + 1);
}

std::string SharedDataDir() {
    std::string folder = ProgramFolder();
    return folder.empty() ? "" : folder + VEXMOOR_SHARE_FROM_BIN;
}

}  // namespace vexmoor
