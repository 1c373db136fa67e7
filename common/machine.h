// What the processor offers the programs' heavy loops.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexmoor {

// Where the processor has wider vector units, a function marked WIDE is also
// built for them and the widest version the processor runs is chosen when
// the program starts; on other processors (and under the sanitizers, which
// do not follow the choice) it is built once, for the baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define WIDE [[gnu::target_clones("avx2", "default")]]
#else
#define WIDE
#endif

// Four 8-byte squares as one vector of 16-bit lanes, laid out as the file's
// little-endian words: lane 0 of each square holds terrain (low byte) and
// structure (high byte), lanes 1 to 3 the items. The compiler maps these
// onto whatever vector unit the target has. They never cross a call
// boundary (every function that takes one is inlined), so the note about
// their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef uint16_t SquareLanes __attribute__((vector_size(32)));
typedef int16_t SignedSquareLanes __attribute__((vector_size(32)));
typedef uint64_t SquareWords __attribute__((vector_size(32)));
constexpr size_t SQUARES_PER_VECTOR = 4;
constexpr uint16_t ALL_LANE = 0xFFFF;
constexpr SquareLanes ITEM_LANES = {0, ALL_LANE, ALL_LANE, ALL_LANE, 0, ALL_LANE, ALL_LANE, ALL_LANE,
                                    0, ALL_LANE, ALL_LANE, ALL_LANE, 0, ALL_LANE, ALL_LANE, ALL_LANE};

}  // namespace vexmoor
