// A merge's conflicts file, "MAP.conflicts.csv", as mergegrid writes it and
// as the programs that resolve the conflicts read it. It is dumpgrid's CSV
// text (the map line, the header) holding, for each square both sides
// changed in ways that conflict, two lines, each after a comment line that
// says which it is, where the square lies in the database and what it holds
// there (terrain, structure byte and the three item codes), and how to pick:
//
//   # merged 12 3: 4 16 900 15 0 (5,5 as the merge wrote it into the map, ...)
//   5,5,Fo,,*,Oak,15,
//   # theirs 12 3: 0 16 900 15 3 (5,5 as theirs has it: ...)
//   5,5,Sw,,*,Oak,15,3
//
// The merged line is the square as it stands in the map after the merge:
// the fields that merged cleanly, the conflicting ones at OURS' values.
// loadgrid passes over the comments, so deleting one line of each pair and
// loading the file keeps the other; loaded as it is, theirs (the later line)
// wins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "square.h"

namespace vexmoor {

// "vxmap.dat.conflicts.csv" for the map "vxmap.dat".
std::string ConflictsFileName(const std::string& map);

enum class ConflictSide { merged, theirs };

// The comment line (without its line break) before the line of square (x, y)
// of the database as `s` holds it; `shown` is the square's coordinates as
// its CSV line says them ("5,5").
std::string ConflictMark(ConflictSide side, int x, int y, const square& s, std::string_view shown);

// A conflicting square as the file holds it now: a line the user deleted
// is missing.
struct ConflictSquare {
    int x = 0, y = 0;           // the database's column and row
    square merged{}, theirs{};  // as the map holds it after the merge, and as THEIRS has it
    bool has_merged = false, has_theirs = false;
};

// The squares of the conflicts file `name`, in its order, each once (a merged
// line and the theirs line after it of the same square are one); a side
// counts where the line after its mark is there. False with a one-line
// reason naming the file ("... line 7: not a conflict mark") when it cannot
// be read or a line that begins as a mark is not one.
bool ReadConflictsFile(const std::string& name, std::vector<ConflictSquare>* squares, std::string* error);

// A square of the database, by its column and row.
struct ConflictPos {
    int x = 0, y = 0;
};

// The conflicts file `name` written again whole (outputfile.h) without the
// marks of the squares `resolved` and the lines after them, every other
// line as it was; removed instead, its folder flushed, once no mark is left.
// *removed says which. False with a one-line reason naming the file, which
// then stays as it was.
bool DropConflicts(const std::string& name, const std::vector<ConflictPos>& resolved, bool* removed,
                   std::string* error);

}  // namespace vexmoor
