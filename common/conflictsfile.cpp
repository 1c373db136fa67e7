#include "conflictsfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <unistd.h>

#include <algorithm>

#include "fileio.h"
#include "number.h"
#include "outputfile.h"
#include "textfile.h"

namespace vexmoor {

namespace {

constexpr char MERGED[] = "# merged ", THEIRS[] = "# theirs ";
constexpr size_t MARK_MAX = 400;  // a mark's words are far shorter; a longer line is a square's
// A conflicts file written again is read whole: far more than a merge of
// the largest map's conflicts would give a user to resolve by hand.
constexpr size_t CONFLICTS_FILE_MAX = size_t(256) << 20;

// "X Y: TER BUI I1 I2 I3" at the start of `text`, the rest blank-separated
// words; false when it is not that.
bool ReadMarkSquare(std::string_view text, int* x, int* y, square* s) {
    std::string_view words[7];
    for (std::string_view& w : words) {
        const size_t blank = text.find(' ');
        w = text.substr(0, blank);
        text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    }
    if (words[1].empty() || words[1].back() != ':') return false;
    words[1].remove_suffix(1);
    int number[4];
    for (int k = 0; k < 4; k++)
        if (!DecimalDigits(words[k], &number[k])) return false;
    for (int k = 0; k < 3; k++)
        if (!DecimalWhole(words[4 + k], &s->item[k])) return false;
    if (number[0] > INT16_MAX || number[1] > INT16_MAX || number[2] > 0xff || number[3] > 0xff) return false;
    *x = number[0], *y = number[1];
    s->ter = uint8_t(number[2]);
    s->bui = uint8_t(number[3]);
    return true;
}

}  // namespace

std::string ConflictsFileName(const std::string& map) { return map + ".conflicts.csv"; }

std::string ConflictMark(ConflictSide side, int x, int y, const square& s, std::string_view shown) {
    std::string mark = (side == ConflictSide::merged ? MERGED : THEIRS) + std::to_string(x) + " " + std::to_string(y) +
                       ": " + std::to_string(s.ter) + " " + std::to_string(s.bui);
    for (int16_t item : s.item) mark += " " + std::to_string(item);
    mark += " (" + std::string(shown);
    if (side == ConflictSide::merged)
        return mark +
               " as the merge wrote it into the map, ours where both changed: to keep it, delete the theirs "
               "line below)";
    return mark + " as theirs has it: to take it, delete the merged line above)";
}

bool ReadConflictsFile(const std::string& name, std::vector<ConflictSquare>* squares, std::string* error) {
    squares->clear();
    FILE* f = std::fopen(name.c_str(), "re");
    if (!f) {
        *error = Reason("Can't read", name, errno);
        return false;
    }
    // A mark counts once the square's line follows it: a mark whose line
    // was deleted is followed by another mark or by nothing.
    std::string line;
    ConflictSquare pending;
    for (long number = 1; ReadCutLine(f, line, MARK_MAX); number++) {
        const bool merged = line.rfind(MERGED, 0) == 0;
        if (merged || line.rfind(THEIRS, 0) == 0) {
            pending = ConflictSquare{};
            square s;
            if (!ReadMarkSquare(std::string_view(line).substr(sizeof MERGED - 1), &pending.x, &pending.y, &s)) {
                std::fclose(f);
                *error = "'" + name + "' line " + std::to_string(number) + ": not a conflict mark";
                return false;
            }
            (merged ? pending.merged : pending.theirs) = s;
            (merged ? pending.has_merged : pending.has_theirs) = true;
            continue;
        }
        if (line.empty() || !(pending.has_merged || pending.has_theirs)) continue;
        // The theirs line of the square whose merged line came just before.
        ConflictSquare* last = squares->empty() ? nullptr : &squares->back();
        if (pending.has_theirs && last && !last->has_theirs && last->x == pending.x && last->y == pending.y) {
            last->theirs = pending.theirs;
            last->has_theirs = true;
        } else {
            squares->push_back(pending);
        }
        pending = ConflictSquare{};
    }
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) *error = Reason("Can't read", name, err);
    return !failed;
}

bool DropConflicts(const std::string& name, const std::vector<ConflictPos>& resolved, bool* removed,
                   std::string* error) {
    *removed = false;
    std::string text;
    if (!ReadSmallFile(name, CONFLICTS_FILE_MAX, &text, error)) return false;
    std::string kept;
    bool marks = false, dropping = false;  // dropping: the line after a dropped mark is the square's
    for (size_t at = 0; at < text.size();) {
        const size_t next = std::min(text.find('\n', at), text.size() - 1) + 1;  // past its line break
        const std::string_view whole(text.data() + at, next - at);
        at = next;
        std::string_view line = whole;
        if (line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const bool merged = line.rfind(MERGED, 0) == 0;
        if (merged || line.rfind(THEIRS, 0) == 0) {
            int x, y;
            square s;
            dropping = ReadMarkSquare(line.substr(sizeof MERGED - 1), &x, &y, &s) &&
                       std::any_of(resolved.begin(), resolved.end(),
                                   [&](const ConflictPos& p) { return p.x == x && p.y == y; });
            if (dropping) continue;
            marks = true;
        } else if (dropping && !line.empty()) {
            dropping = false;
            continue;
        }
        kept.append(whole);
    }
    if (!marks) {
        if (unlink(name.c_str()) != 0 || !FlushFolderOf(name)) {
            *error = Reason("Can't remove", name, errno);
            return false;
        }
        *removed = true;
        return true;
    }
    OutputFile out;
    if (!out.Begin(name, error)) return false;
    if (!WriteAll(out.fd(), reinterpret_cast<const uint8_t*>(kept.data()), kept.size())) {
        *error = Reason("Can't write", name, errno);
        return false;
    }
    return out.Finish(error);
}

}  // namespace vexmoor
