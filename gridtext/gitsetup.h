// `mergegrid --git-setup`: a git work tree set up to diff the map through
// dumpgrid and to merge it through mergegrid.
#pragma once

#include <string>
#include <vector>

namespace vexmoor {

// The attributes line for the database `dbname` ("/vxmap.dat -text
// diff=vexmoor merge=vexmoor"); false with the reason when the name cannot
// be said in .gitattributes or lies outside the folder.
bool AttributesLine(const std::string& dbname, std::string* line, std::string* error);

// In the current folder, which must be the top of a git work tree (git runs
// its drivers there, and they read setup.txt and the name tables from it):
// sets the repository's diff driver (textconv `dumpgrid --textconv`) and
// merge driver (`mergegrid --name %P %O %A %B`), each program named by its
// name when the one on PATH is the one in `programs` (the folder of the
// programs, ending in '/'), else by its path, and each command saying what
// to do when its program is missing; adds the attributes line for `dbname`
// to .gitattributes and the names of the programs' side files
// (SideFileIgnoreLines) to .gitignore where they are not; and installs a
// pre-commit hook that refuses a commit while the map's conflicts file
// remains, unless the repository has a pre-commit hook of its own. Each
// thing done is a line of *said; false with a one-line reason.
bool SetUpGit(const std::string& dbname, const std::string& programs, std::vector<std::string>* said,
              std::string* error);

}  // namespace vexmoor
