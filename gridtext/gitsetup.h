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
// sets the repository's diff driver (textconv `programs`dumpgrid) and merge
// driver (`programs`mergegrid) and adds the attributes line for `dbname` to
// .gitattributes unless it is there. `programs` is the folder of the
// programs, ending in '/'. Each thing done is a line of *said; false with a
// one-line reason.
bool SetUpGit(const std::string& dbname, const std::string& programs, std::vector<std::string>* said,
              std::string* error);

}  // namespace vexmoor
