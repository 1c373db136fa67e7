/*
 * Compares and merges squares by a mask of fields, splitting bui between two of them so that the
 * structure and the scouted mark can change apart.
 */
#include "fields.h"

namespace vexmoor {

namespace {

constexpr uint8_t STRUCTURE_BITS = uint8_t(~SCOUTED);

}  // namespace

bool SameFields(const square& a, const square& b, uint8_t fields) {
    if ((fields & TERRAIN_FIELD) && a.ter != b.ter) return false;
    if ((fields & STRUCTURE_FIELD) && ((a.bui ^ b.bui) & STRUCTURE_BITS)) return false;
    if ((fields & SCOUTED_FIELD) && ((a.bui ^ b.bui) & SCOUTED)) return false;
    if ((fields & ITEMS_FIELD) && (a.item[0] != b.item[0] || a.item[1] != b.item[1] || a.item[2] != b.item[2]))
        return false;
    return true;
}

square WithFields(const square& base, const square& from, uint8_t fields) {
    square s = base;
    if (fields & TERRAIN_FIELD) s.ter = from.ter;
    // Masks both sides: with bui 0x85 in base and 0x03 in from the result is 0x83, so the mark
    // stays and the structure changes.
    if (fields & STRUCTURE_FIELD) s.bui = uint8_t((s.bui & SCOUTED) | (from.bui & STRUCTURE_BITS));
    if (fields & SCOUTED_FIELD) s.bui = uint8_t((s.bui & STRUCTURE_BITS) | (from.bui & SCOUTED));
    if (fields & ITEMS_FIELD)
        for (int k = 0; k < 3; k++) s.item[k] = from.item[k];
    return s;
}

}  // namespace vexmoor
