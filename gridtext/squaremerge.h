// The three-way merge of one square: what OURS and THEIRS each made of the
// square BASE, field by field, and where they disagree.
#pragma once

#include <cstdint>
#include <string>

#include "square.h"
#include "tables.h"

namespace vexmoor {

class TextForm;

// The fields of a square that can conflict.
enum ConflictField : unsigned { TERRAIN_CONFLICT = 1, STRUCTURE_CONFLICT = 2, ITEMS_CONFLICT = 4 };

struct SquareMerge {
    square result{};
    unsigned conflicts = 0;  // ConflictField bits
    // With ITEMS_CONFLICT: the items the merge came to, OURS' first (the
    // first `ours` of them) and then THEIRS' additions; more than three.
    int16_t items[6] = {};
    int ours = 0, count = 0;
};

// The square that BASE became on both sides. A square only one side changed
// is that side's; one both changed alike is taken once. Otherwise terrain
// and structure (every bit but the scouted mark) are fields: one changed on
// one side is taken from it, one changed differently on both is a conflict
// and keeps OURS' value; the scouted mark is kept when either side has it;
// the items are a multiset of at most three codes (removals and additions
// of both sides, one changed alike taken once), in OURS' order followed by
// THEIRS' additions, packed to the front; more than three keep OURS' items
// and are a conflict.
SquareMerge MergeThreeWay(const square& base, const square& ours, const square& theirs);

// The lines that name the conflicts of square (X, Y) (shown coordinates) in
// words, each ending in a line break:
// "12,7: terrain Fo (ours) / Sw (theirs)",
// "3,4: items Oak, 15, Fir (ours) + Ash (theirs): more than three".
std::string ConflictLines(int X, int Y, const SquareMerge& m, const square& ours, const square& theirs,
                          const TextForm& form);

}  // namespace vexmoor
