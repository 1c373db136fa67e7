// What the tests of the installed suite share: the programs' list, running
// a system tool, and the files of a folder.
#pragma once

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "mapbytes.h"
#include "mapfile.h"
#include "run_program.h"

namespace vexmoor {

inline std::vector<std::string> SuitePrograms() {
    std::vector<std::string> names;
    std::stringstream list(VEXMOOR_PROGRAMS);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    return names;
}

// The regular files of a folder (not those beginning with '.'), by name.
inline std::map<std::string, std::string> FilesIn(const std::string& dir) {
    std::map<std::string, std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            struct stat st;
            std::string path = dir + "/" + e->d_name;
            if (e->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                files[e->d_name] = ReadFile(path);
        }
        closedir(d);
    }
    return files;
}

// The man pages of man/: NAME.1, NAME.5 ...
inline std::vector<std::string> ManPages() {
    std::vector<std::string> pages;
    for (const auto& [name, text] : FilesIn(SourcePath("man")))
        if (name.size() > 2 && name[name.size() - 2] == '.' && std::isdigit(static_cast<unsigned char>(name.back())))
            pages.push_back(name);
    return pages;
}

// The lines `orvane --init` prints when it makes every file of the data
// folder, the database and .gitignore, outside a git work tree.
inline std::string InitReport(const std::map<std::string, std::string>& shared, const std::string& dbname, int width,
                              int height) {
    std::string out;
    for (const auto& [name, data] : shared) out += "Copied " + name + "\n";
    out += "Created " + dbname + ", an empty map of " + std::to_string(width) + " x " + std::to_string(height) +
           " squares\n";
    out += "Created .gitignore, for the files that are not the map\n";
    return out + "Now run orvane in this folder to open the map.\n";
}

}  // namespace vexmoor
