#include "conflictlist.h"

#include <cstring>

#include "fileio.h"
#include "mergerule.h"

namespace vexmoor {

namespace {

constexpr char LIST_NAME[] = "error.lst";

void ReportLine(const ConflictList& list, int x, int y, const char* what) {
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
    std::fwrite(line, 1, n, stdout);
    std::fwrite(line, 1, n, list.file);
}

}  // namespace

void ConflictList::Report(int x, int y, int found) const {
    if (found & TERRAIN_DIFFERS) ReportLine(*this, x, y, "terrain type differs");
    if (found & STRUCTURE_DIFFERS) ReportLine(*this, x, y, "structure differs");
    if (found & TOO_MANY_ITEMS) ReportLine(*this, x, y, "too much plants and other stuffs");
}

bool OpenConflictList(const std::string& source, const std::string& dest, const ToolSetup& setup,
                      ConflictList& list, std::string* why) {
    for (const std::string* name : {&source, &dest})
        if (SameFileByName(LIST_NAME, name->c_str())) {
            *why = "Can't use error.lst: it is the database '" + *name + "'";
            return false;
        }
    std::string error;
    list.file = list.out.Begin(LIST_NAME, &error) ? list.out.Stream() : nullptr;
    if (!list.file) {
        *why = "Can't create file error.lst";
        return false;
    }
    std::setvbuf(list.file, nullptr, _IOFBF, 1 << 20);
    list.setup = &setup;
    return true;
}

bool CloseConflictList(ConflictList& list) {
    list.file = nullptr;
    std::string error;
    return list.out.Finish(&error);
}

}  // namespace vexmoor
