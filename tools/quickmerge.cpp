#include "quickmerge.h"

#include <bit>
#include <cstring>

#include "square.h"
#include "machine.h"

namespace vexmoor {

namespace {

typedef SquareLanes Lanes;
typedef SignedSquareLanes SignedLanes;
typedef SquareWords Squares;
constexpr size_t PER_VECTOR = SQUARES_PER_VECTOR;
constexpr uint16_t ALL = ALL_LANE;
constexpr Lanes ITEMS = ITEM_LANES;
constexpr Lanes LATER_ITEMS = {0, 0, ALL, ALL, 0, 0, ALL, ALL, 0, 0, ALL, ALL, 0, 0, ALL, ALL};
constexpr Lanes LAST_ITEM = {0, 0, 0, ALL, 0, 0, 0, ALL, 0, 0, 0, ALL, 0, 0, 0, ALL};

[[gnu::always_inline]] inline Lanes Is(SignedLanes m) { return Lanes(m); }

// Item lanes that MergeSquare would not leave where they are: an item after
// an empty slot, or a repeat of an earlier one (the same code, or the
// earlier one being it with 1000 added).
[[gnu::always_inline]] inline Lanes Unsettled(Lanes v) {
    Lanes before = Lanes(Squares(v) << 16), two_before = Lanes(Squares(v) << 32);
    Lanes lifted = v + uint16_t(STAR_MARK);
    Lanes gap = Is(before == 0);
    Lanes repeat = Is(v == before) | Is(lifted == before) | ((Is(v == two_before) | Is(lifted == two_before)) & LAST_ITEM);
    return Is(v != 0) & (gap | repeat) & LATER_ITEMS;
}

// Nothing to settle between two fields: one empty, or both the same.
[[gnu::always_inline]] inline Lanes Agree(Lanes a, Lanes b) { return Is(a == b) | Is(a == 0) | Is(b == 0); }

// The destination's field where it is nonzero, else the source's.
[[gnu::always_inline]] inline Lanes Either(Lanes d, Lanes s) { return d | (s & Is(d == 0)); }

template <bool CRCK>
[[gnu::always_inline]] inline void MergeVector(const uint8_t* s, uint8_t* d, uint8_t* flags) {
    Lanes sv, dv;
    std::memcpy(&sv, s, sizeof sv);
    std::memcpy(&dv, d, sizeof dv);
    if constexpr (CRCK) sv += Is(sv != 0) & Is(SignedLanes(sv) < LIFT_BELOW) & ITEMS & uint16_t(STAR_MARK);
    Lanes ster = sv & 0xFF, dter = dv & 0xFF;
    Lanes scode = (sv >> 8) & STRUCT_MASK, dcode = (dv >> 8) & STRUCT_MASK;
    Lanes ok = (Agree(ster, dter) & Agree(scode, dcode) & ~ITEMS) |
               (Agree(sv, dv) & ~Unsettled(sv) & ~Unsettled(dv) & ITEMS);
    Squares quick = Squares(Squares(ok) == ~uint64_t{0});
    Lanes first = Either(dter, ster) | (Either(dcode, scode) << 8) | ((sv | dv) & uint16_t(SCOUTED << 8));
    Lanes merged = (first & ~ITEMS) | (Either(dv, sv) & ITEMS);
    Squares out = (Squares(merged) & quick) | (Squares(dv) & ~quick);
    std::memcpy(d, &out, sizeof out);
    Squares changed = quick & Squares(out != Squares(dv));
    // Each square's flag moved to its own byte, then the four ORed together.
    Squares placed = ((~quick & NEEDS_MERGE) | (changed & QUICK_CHANGED)) << Squares{0, 8, 16, 24};
    placed |= __builtin_shufflevector(placed, placed, 2, 3, 0, 1);
    placed |= __builtin_shufflevector(placed, placed, 1, 0, 3, 2);
    uint32_t f = uint32_t(placed[0]);
    std::memcpy(flags, &f, sizeof f);
}

template <bool CRCK>
[[gnu::always_inline]] inline void MergeAll(const uint8_t* s, uint8_t* d, size_t n, uint8_t* flags) {
    constexpr size_t BYTES = PER_VECTOR * SQUARE_BYTES;
    size_t k = 0;
    for (; k + PER_VECTOR <= n; k += PER_VECTOR) MergeVector<CRCK>(s + k * SQUARE_BYTES, d + k * SQUARE_BYTES, flags + k);
    if (k == n) return;
    // The last few squares, padded with empty ones.
    uint8_t ls[BYTES] = {}, ld[BYTES] = {}, lf[PER_VECTOR];
    size_t bytes = (n - k) * SQUARE_BYTES;
    std::memcpy(ls, s + k * SQUARE_BYTES, bytes);
    std::memcpy(ld, d + k * SQUARE_BYTES, bytes);
    MergeVector<CRCK>(ls, ld, lf);
    std::memcpy(d + k * SQUARE_BYTES, ld, bytes);
    std::memcpy(flags + k, lf, n - k);
}

WIDE void MergeLifting(const uint8_t* s, uint8_t* d, size_t n, uint8_t* flags) { MergeAll<true>(s, d, n, flags); }
WIDE void MergePlain(const uint8_t* s, uint8_t* d, size_t n, uint8_t* flags) { MergeAll<false>(s, d, n, flags); }

}  // namespace

void QuickMerge(const uint8_t* s, uint8_t* d, size_t n, bool crck, uint8_t* flags) {
    // The lanes above are laid out as the file's little-endian words.
    if constexpr (std::endian::native != std::endian::little) {
        std::memset(flags, NEEDS_MERGE, n);
        return;
    }
    if (crck) MergeLifting(s, d, n, flags);
    else MergePlain(s, d, n, flags);
}

}  // namespace vexmoor
