#include "mergesquare.h"

namespace vexmoor {

int MergeSquare(const square& s, square& d, bool crck) {
    int found = 0;
    if (s.ter != 0) {
        if (d.ter == 0) d.ter = s.ter;
        else if (d.ter != s.ter) found |= TERRAIN_DIFFERS;
    }

    uint8_t scouted = (s.bui | d.bui) & SCOUTED;
    uint8_t sb = s.bui & STRUCT_MASK, db = d.bui & STRUCT_MASK;
    if (sb != 0 && db == 0) db = sb;
    else if (sb != 0 && db != sb) found |= STRUCTURE_DIFFERS;
    d.bui = uint8_t(db | scouted);

    int16_t list[6];
    int n = 0;
    auto add = [&](int16_t code) {
        if (code == 0) return false;
        for (int k = 0; k < n; k++)
            if (list[k] == code || list[k] == int16_t(code + STAR_MARK)) return false;
        list[n++] = code;
        return true;
    };
    bool moved[3];
    for (int k = 0; k < 3; k++) moved[k] = add(d.item[k]);
    for (int16_t code : s.item) add(crck && code != 0 && code < LIFT_BELOW ? int16_t(code + STAR_MARK) : code);
    if (n > 3) found |= TOO_MANY_ITEMS;
    // A slot past the list keeps its value, unless its own item went into the
    // list at an earlier slot: that one must not stay behind as a copy. An
    // item left out as a repeat stays where it is.
    for (int k = 0; k < 3; k++)
        if (k < n) d.item[k] = list[k];
        else if (moved[k]) d.item[k] = 0;
    return found;
}

}  // namespace vexmoor
