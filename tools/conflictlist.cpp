/*
 * Turns the conflict bits found for a square into text lines and sends them to the screen and to
 * error.lst. OpenConflictList must succeed first, since it sets the setup that Format reads and
 * the stream that Write uses; CloseConflictList then ends the list and tells whether it was
 * written.
 */
#include "conflictlist.h"

#include <cstring>

#include "fileio.h"
#include "mergerule.h"

namespace vexmoor {

namespace {

constexpr char LIST_NAME[] = "error.lst";
constexpr size_t LIST_BUFFER = size_t(1) << 20;

// The longest line takes 66 of the 96 bytes: two numbers of 11 characters, the 32-character
// message and the fixed text. A longer message has to fit too.
void AddLine(const ConflictList& list, int x, int y, const char* what, std::string& lines) {
    char line[96];
    size_t n = 0;
    std::memcpy(line, "Error (", 7);
    n = 7;
    n += FormatInt(ShownColumn(*list.setup, x), line + n);
    line[n++] = ',';
    n += FormatInt(ShownRow(*list.setup, y), line + n);
    line[n++] = ')';
    line[n++] = ':';
    line[n++] = ' ';
    size_t len = std::strlen(what);
    std::memcpy(line + n, what, len);
    n += len;
    line[n++] = '\n';
    lines.append(line, n);
}

}  // namespace

// `found` is a set of bits, so one square can give up to three lines, in this order.
void ConflictList::Format(int x, int y, int found, std::string& lines) const {
    if (found & TERRAIN_DIFFERS) AddLine(*this, x, y, "terrain type differs", lines);
    if (found & STRUCTURE_DIFFERS) AddLine(*this, x, y, "structure differs", lines);
    if (found & TOO_MANY_ITEMS) AddLine(*this, x, y, "too much plants and other stuffs", lines);
}

void ConflictList::Write(const std::string& lines) const {
    std::fwrite(lines.data(), 1, lines.size(), screen);
    std::fwrite(lines.data(), 1, lines.size(), file);
}

bool OpenConflictList(const std::string& source, const std::string& dest, const ToolSetup& setup, ConflictList& list,
                      std::string* error) {
    for (const std::string* name : {&source, &dest})
        if (SameFileByName(LIST_NAME, name->c_str())) {
            *error = "Can't use error.lst: it is the database '" + *name + "'";
            return false;
        }
    std::string why;
    list.file = list.out.Begin(LIST_NAME, &why) ? list.out.Stream() : nullptr;
    if (!list.file) {
        *error = "Can't create file error.lst";
        return false;
    }
    list.buffer = std::make_unique<char[]>(LIST_BUFFER);
    // setvbuf has to come before anything is written to the stream.
    std::setvbuf(list.file, list.buffer.get(), _IOFBF, LIST_BUFFER);
    list.setup = &setup;
    return true;
}

bool CloseConflictList(ConflictList& list, std::string* error) {
    // Finish closes the stream, so the pointer to it is dropped first.
    list.file = nullptr;
    std::string why;
    if (list.out.Finish(&why)) return true;
    *error = "Error while writing error.lst";
    return false;
}

}  // namespace vexmoor
