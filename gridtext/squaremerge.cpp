/*
 * Merges two changed versions of a map square against their common base, and words what could not
 * be merged. Whole squares are compared first; only when both sides differ from the base and from
 * each other are terrain, structure and items merged one by one. A conflict leaves OURS' value in
 * the result and sets a bit, from which ConflictLines later picks the lines to write.
 */
#include "squaremerge.h"

#include <algorithm>

#include "textform.h"

namespace vexmoor {

namespace {

constexpr uint8_t STRUCTURE_BITS = uint8_t(~SCOUTED);

// Slot by slot: the same items in another order count as a change.
bool SameItems(const square& a, const square& b) {
    return a.item[0] == b.item[0] && a.item[1] == b.item[1] && a.item[2] == b.item[2];
}

bool SameSquareAs(const square& a, const square& b) { return a.ter == b.ter && a.bui == b.bui && SameItems(a, b); }

// A field of both sides: the side that changed it, or OURS' value and a
// conflict when both changed it differently.
template <typename T>
T MergeField(T base, T ours, T theirs, unsigned field, unsigned* conflicts) {
    if (ours == theirs || theirs == base) return ours;
    if (ours == base) return theirs;
    *conflicts |= field;
    return ours;
}

int Count(const int16_t (&items)[3], int16_t code) { return int(std::count(items, items + 3, code)); }

// How many of `code` the merge keeps: the base's count with both sides'
// removals and additions, what both did alike counted once.
int MergedCount(const square& base, const square& ours, const square& theirs, int16_t code) {
    // With 1 in the base and 2 on both sides this gives 2, not 3; with 1, 2 and 0 it gives 2 + 0 -
    // 1 = 1. The sum can't fall below 0, as one side at least still has the base's count there.
    const int b = Count(base.item, code), o = Count(ours.item, code), t = Count(theirs.item, code);
    if (o > b && t > b) return std::max(o, t);
    if (o < b && t < b) return std::min(o, t);
    return o + t - b;
}

// The items when both sides changed them: OURS' that stay, in OURS' order,
// then THEIRS' additions in THEIRS' order. At most six.
void MergeItems(const square& base, const square& ours, const square& theirs, SquareMerge& m) {
    int16_t placed_code[6];
    int placed_count[6] = {};
    int codes = 0;
    // Base 5; ours 5, 7; theirs 5, 9: OURS' pass places 5 and 7, then THEIRS' 5 is already at its
    // merged count of 1 and only 9 is added, giving 5, 7, 9.
    auto place = [&](int16_t code) {
        if (code == 0) return;
        int k = 0;
        while (k < codes && placed_code[k] != code) k++;
        if (k == codes) placed_code[codes++] = code;
        if (placed_count[k] < MergedCount(base, ours, theirs, code)) {
            placed_count[k]++;
            m.items[m.count++] = code;
        }
    };
    for (int16_t code : ours.item) place(code);
    // Splits the list for ConflictLines: items before this came from OURS, those after it from
    // THEIRS.
    m.ours = m.count;
    for (int16_t code : theirs.item) place(code);
}

}  // namespace

SquareMerge MergeThreeWay(const square& base, const square& ours, const square& theirs) {
    SquareMerge m;
    if (SameSquareAs(ours, theirs) || SameSquareAs(theirs, base)) {
        m.result = ours;
        return m;
    }
    if (SameSquareAs(ours, base)) {
        m.result = theirs;
        return m;
    }
    m.result.ter = MergeField(base.ter, ours.ter, theirs.ter, TERRAIN_CONFLICT, &m.conflicts);
    // The scouted bit is masked out, so a difference in it alone is no structure conflict.
    const uint8_t structure = MergeField<uint8_t>(base.bui & STRUCTURE_BITS, ours.bui & STRUCTURE_BITS,
                                                  theirs.bui & STRUCTURE_BITS, STRUCTURE_CONFLICT, &m.conflicts);
    m.result.bui = uint8_t(structure | ((ours.bui | theirs.bui) & SCOUTED));
    // Items that one side left alone are copied slot for slot, while MergeItems closes the gaps
    // between them.
    const square* whole = SameItems(ours, theirs) || SameItems(theirs, base) ? &ours
                          : SameItems(ours, base)                            ? &theirs
                                                                             : nullptr;
    if (whole) {
        std::copy(whole->item, whole->item + 3, m.result.item);
        return m;
    }
    MergeItems(base, ours, theirs, m);
    if (m.count > 3) {
        m.conflicts |= ITEMS_CONFLICT;
        std::copy(ours.item, ours.item + 3, m.result.item);
    } else {
        std::copy(m.items, m.items + 3, m.result.item);  // the slots after `count` are 0
    }
    return m;
}

std::string ConflictLines(int X, int Y, const SquareMerge& m, const square& ours, const square& theirs,
                          const TextForm& form) {
    const std::string at = std::to_string(X) + "," + std::to_string(Y) + ": ";
    auto shown = [](const std::string& text) { return text.empty() ? std::string("(empty)") : text; };
    auto list = [&](int from, int to) {
        std::string text;
        for (int k = from; k < to; k++) text += (k > from ? ", " : "") + form.Item(m.items[k]);
        return text;
    };
    std::string lines;
    if (m.conflicts & TERRAIN_CONFLICT)
        lines += at + "terrain " + shown(form.Terrain(ours.ter)) + " (ours) / " + shown(form.Terrain(theirs.ter)) +
                 " (theirs)\n";
    if (m.conflicts & STRUCTURE_CONFLICT)
        lines += at + "structure " + shown(form.Structure(ours.bui)) + " (ours) / " +
                 shown(form.Structure(theirs.bui)) + " (theirs)\n";
    // The result holds only OURS' items here, so the full list comes from m.items. Neither half is
    // empty: there are at least four items, and a side gives at most three.
    if (m.conflicts & ITEMS_CONFLICT)
        lines +=
            at + "items " + list(0, m.ours) + " (ours) + " + list(m.ours, m.count) + " (theirs): more than three\n";
    return lines;
}

}  // namespace vexmoor
