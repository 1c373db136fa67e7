/*
 * Reads name entries from an open file, one entry a call, and turns a stored word into the text to
 * show.
 */
#include "namefiles.h"

#include <algorithm>

#include "textfile.h"

namespace vexmoor {

bool ReadCreatureEntry(FILE* f, int* number, std::string& name) {
    bool at_end;
    return ReadTextNumber(f, number, &at_end) && ReadCutWord(f, name, NAME_WORD_MAX);
}

bool ReadPlantEntry(FILE* f, std::string& abbr, std::string& name) {
    if (!ReadCutWord(f, abbr, NAME_WORD_MAX)) return false;
    if (!ReadCutWord(f, name, NAME_WORD_MAX)) name.clear();
    return true;
}

std::string Blanked(std::string word, size_t width) {
    std::replace(word.begin(), word.end(), '_', ' ');
    // Only pads: a word longer than `width` keeps its length.
    if (word.size() < width) word.resize(width, ' ');
    return word;
}

}  // namespace vexmoor
