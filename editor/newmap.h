// `orvane --init [WIDTH HEIGHT]`: makes the current folder a map folder.
#pragma once

#include <string>
#include <vector>

namespace vexmoor {

// Copies into the current folder each regular file of `share` (the data
// files and printer fonts) that the folder lacks, and creates the database
// that setup.txt's DBAS line names (vxmap.dat without one) when nothing has
// that name: WIDTH x HEIGHT empty squares within mkgrid's limits, 100 x 100
// when no size is given, and a .gitignore for the files that are not the map
// (the fonts, spools and lists). Nothing is ever written over, and every
// file appears whole or not at all. Prints a line for each file made and
// what to do next (in a git work tree, for git too), and returns 0; on a
// failure prints one line on standard error, removes what this run made and
// returns 1; returns 2 after a usage error (a size that is not two numbers
// of a map). `args` are the words after
// --init.
int InitMapFolder(const std::vector<std::string>& args, const std::string& share);

}  // namespace vexmoor
