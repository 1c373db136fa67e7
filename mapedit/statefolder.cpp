/*
 * Finds the folder for the suite's own files from the environment, or from the password database
 * when HOME is no help, and makes what is missing of it on each call.
 */
#include "statefolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "fileio.h"

namespace vexmoor {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Makes `path` and the folders above it that are missing; false with errno.
bool MakeFolders(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const size_t slash = path.find_last_of('/');
    // Parents come first: for /a/b/c with only /a there, b is made and then c. The test slash > 0
    // ends the climb at the root.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
    // EEXIST counts as done, since another program may make the folder between the stat and this
    // call.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool StateFolder(const std::string& sub, std::string* folder, std::string* error) {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) {
            *error = "Can't find the state folder: neither XDG_STATE_HOME nor HOME is set";
            return false;
        }
        base = home + "/.local/state";
    }
    std::string path = base + "/vexmoor";
    if (!sub.empty()) path += "/" + sub;
    if (!MakeFolders(path)) {
        *error = Reason("Can't make the state folder", path, errno);
        return false;
    }
    *folder = path;
    return true;
}

}  // namespace vexmoor
