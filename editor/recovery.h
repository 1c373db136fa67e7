// Stopped editors' journals of this map (journalfile.h), recovered at
// start-up into the map.
#pragma once

#include <string>

#include "tables.h"

namespace vexmoor {

// After the first window has been read: the squares of the journals of
// stopped editors of this map are written into it wherever the map still
// holds the square they were edited from (of two journals' edits of one
// square, the one written last; the other journal is named); a square
// another program has changed since keeps that program's change and is
// named. Each journal applied is removed; one written on another machine or
// for another copy of the map is named and left alone. The line for the status line ("" when there was
// nothing), and `alert` set when it reports a problem.
std::string RecoverJournals(const std::string& dbname, const CoordSystems& xy, bool* alert);

}  // namespace vexmoor
