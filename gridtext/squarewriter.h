// The squares of a checked text written into a map: only those whose value
// changes, in runs. The check of the text works out what it changes while it
// reads it, and keeps that as far as room allows; the writing reads the rest
// of the text again. Either way the memory stays flat whatever the map's
// size, and no square is written before the whole text is found good.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "square.h"
#include "squarelines.h"

namespace vexmoor {

// The map the squares go into: the open database `fd`, named `name`, of h's
// size; or, while a new map is made, a `fresh` one: every square empty,
// whether or not its file is there yet.
struct MapTarget {
    int fd = -1;
    std::string name;
    MapHeader h{};
    bool fresh = false;
};

// What a load does: the squares the text lists (each once), those of them
// whose value it changes, and with --exact the unlisted squares it empties.
struct LoadCounts {
    long listed = 0, changed = 0, emptied = 0;
};

// A text read and checked.
struct CheckedText {
    // What a stretch of a text in the map's order changes, when there was
    // room to keep it.
    struct Kept {
        bool kept = false;
        LoadCounts counts{};          // changed and emptied
        std::vector<Listed> changes;  // the squares to write, with their new bytes
    };

    std::vector<Stretch> stretches{};
    Faults faults{};
    bool ordered = true;          // each square after the one before in the map, across the text
    std::vector<Kept> kept = {};  // by stretch id
};

// Reads and checks the text's square lines against `map` and, while they
// come in the map's order, works out what they change; with `exact`, the
// squares between them the text leaves out are emptied. Bad lines go to
// out->faults. False with the reason when the text or the map cannot be
// read.
bool CheckText(const SquareText& text, const MapTarget& map, bool exact, int threads, CheckedText* out,
               std::string* error);

// Writes what a checked text with no bad line changes into `map`, unflushed:
// a square listed more than once takes its last line, and with `exact` every
// square the text does not list is emptied. Changed squares close together
// go out in one write, the unchanged ones between them as read under the
// same lock, so that changing every other square costs about what changing
// them all does. False with the reason when a read or a write fails.
bool WriteSquareText(const SquareText& text, const CheckedText& checked, const MapTarget& map, bool exact, int threads,
                     LoadCounts* counts, std::string* error);

}  // namespace vexmoor
