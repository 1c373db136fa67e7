// mergeblk's conflict lines, "Error (x,y): what" at a square's position in
// the last coordinate system of setup.txt, on the screen and in error.lst
// alike.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "outputfile.h"
#include "toolsetup.h"

namespace vexmoor {

struct ConflictList {
    std::unique_ptr<char[]> buffer;  // the stream's buffer, which outlives it
    OutputFile out;                  // error.lst, whole or the older one
    FILE* file = nullptr;            // out's stream
    FILE* screen = stdout;           // where the lines are shown
    const ToolSetup* setup = nullptr;

    // Adds to `lines` the lines of the conflicts MergeSquare found at square
    // (x, y); several threads may format theirs at once.
    void Format(int x, int y, int found, std::string& lines) const;

    // Puts formatted lines on the screen and into the list, from one thread
    // at a time.
    void Write(const std::string& lines) const;
};

// Begins error.lst for this run's conflicts (it takes the name whole, at
// the end), unless it is one of the databases (that would lose the map);
// false with the line to show when it cannot.
bool OpenConflictList(const std::string& source, const std::string& dest, const ToolSetup& setup, ConflictList& list,
                      std::string* error);

// Writes the list to the disk and closes it; false with the line to show
// when a line could not be written.
bool CloseConflictList(ConflictList& list, std::string* error);

}  // namespace vexmoor
