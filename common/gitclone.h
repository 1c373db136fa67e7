// A map folder in git, as the programs see it without running git: the work
// tree a folder lies in, the names git is to leave alone there, and whether
// this clone lacks the map's merge driver (git does not clone a driver, so
// every clone sets it up once with `mergegrid --git-setup`).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vexmoor {

// The name of the map's diff and merge drivers, in .gitattributes
// ("merge=vexmoor") and in git's configuration ("merge.vexmoor.driver").
constexpr char GIT_DRIVER[] = "vexmoor";

// The top folder of the git work tree that `folder` (an absolute path) lies
// in: the first folder upward that holds ".git", not going up into one of
// git's GIT_CEILING_DIRECTORIES; empty when there is none.
std::string GitWorkTreeTop(const std::string& folder);

// Whether the relative path `name` stays within its folder (no "..").
bool LiesInFolder(const std::string& name);

// The pattern that names the file `name` (relative to the top folder) and
// no other in .gitattributes and .gitignore: "/maps/isle\*.dat"; empty when
// the name does not lie in the folder or holds what a pattern cannot say
// plainly (blanks, quotes, backslashes, control codes).
std::string GitPathPattern(const std::string& name);

// drawgrid's picture of the map `db`: its name with ".png" in place of its
// extension.
std::string PictureName(const std::string& db);

// The .gitignore lines for what the programs write beside the map `dbname`
// as they run, which is never shared: the editor's journals (a journal of
// another machine must never be recovered here), the records of merges and
// loads under way, the conflicts files of merges, the temporary names of
// outputs being written, mergeblk's and huntgrid's lists, drawgrid's picture
// of the map and prnview's pages and printout.
std::vector<std::string> SideFileIgnoreLines(const std::string& dbname);

// "this clone lacks the map's merge driver: run mergegrid --git-setup" when
// the work tree around the current folder marks a file with the driver in
// its top .gitattributes and no configuration file git reads (the
// repository's, the user's, the system's) sets merge.vexmoor.driver; else
// empty. Reads those files; runs no git.
std::string MissingMergeDriverLine();

// That line and a line break on `out`, once in a run.
void ReportMissingMergeDriver(FILE* out);

}  // namespace vexmoor
