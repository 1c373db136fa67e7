// The fields of a square that a block operation changes, each on its own:
// the terrain, the structure (bits 0-6 of bui), the scouted mark (bit 7)
// and the three items as one.
#pragma once

#include <cstdint>

#include "square.h"

namespace vexmoor {

constexpr uint8_t TERRAIN_FIELD = 1;
constexpr uint8_t STRUCTURE_FIELD = 2;
constexpr uint8_t SCOUTED_FIELD = 4;
constexpr uint8_t ITEMS_FIELD = 8;
constexpr uint8_t ALL_FIELDS = TERRAIN_FIELD | STRUCTURE_FIELD | SCOUTED_FIELD | ITEMS_FIELD;

// Whether a and b agree in every one of `fields`.
bool SameFields(const square& a, const square& b, uint8_t fields);

// `base` with `fields` taken from `from`.
square WithFields(const square& base, const square& from, uint8_t fields);

}  // namespace vexmoor
