#include "mergerule.h"

#include "machine.h"

namespace vexmoor {

namespace {

typedef SquareLanes Lanes;
typedef SignedSquareLanes SignedLanes;
typedef SquareWords Squares;
typedef uint8_t Bytes __attribute__((vector_size(sizeof(Lanes))));
constexpr size_t PER_VECTOR = SQUARES_PER_VECTOR;
constexpr uint16_t ALL = ALL_LANE;
constexpr Lanes ITEMS = ITEM_LANES;
constexpr Lanes LATER_ITEMS = {0, 0, ALL, ALL, 0, 0, ALL, ALL, 0, 0, ALL, ALL, 0, 0, ALL, ALL};
constexpr Lanes LAST_ITEM = {0, 0, 0, ALL, 0, 0, 0, ALL, 0, 0, 0, ALL, 0, 0, 0, ALL};
// Each square's terrain and structure code, as bytes.
constexpr Squares FIELDS = {STRUCT_MASK << 8 | 0xFF, STRUCT_MASK << 8 | 0xFF, STRUCT_MASK << 8 | 0xFF,
                            STRUCT_MASK << 8 | 0xFF};
constexpr uint16_t SCOUTED_BIT = SCOUTED << 8;

[[gnu::always_inline]] inline Lanes Is(SignedLanes m) { return Lanes(m); }

// Each square's items moved to the front in their order, the empty slots
// after them (a square's word holds its terrain and structure in the low 16
// bits, then the three items): an empty second slot takes the third item,
// then an empty first slot the two after it.
[[gnu::always_inline]] inline Squares CloseGap(Squares w, uint64_t slot) {
    const uint64_t keep = (slot & -slot) - 1;  // the fields below the slot
    Squares moved = (w & keep) | ((w >> 16) & ~keep);
    return (w & slot) == 0 ? moved : w;
}
[[gnu::always_inline]] inline Lanes Packed(Lanes v) {
    constexpr uint64_t FIRST = 0xFFFF0000, SECOND = 0xFFFF00000000;
    return Lanes(CloseGap(CloseGap(Squares(v), SECOND), FIRST));
}

// Item lanes of a packed list that repeat an earlier item (the same code, or
// the earlier one being it with 1000 added): MergeSquare leaves those out of
// the list but not out of their slots.
[[gnu::always_inline]] inline Lanes Repeats(Lanes v) {
    Lanes before = Lanes(Squares(v) << 16), two_before = Lanes(Squares(v) << 32);
    Lanes lifted = v + uint16_t(STAR_MARK);
    Lanes repeat =
        Is(v == before) | Is(lifted == before) | ((Is(v == two_before) | Is(lifted == two_before)) & LAST_ITEM);
    return Is(v != 0) & repeat & LATER_ITEMS;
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
    // MergeSquare reads the items in order, the empty slots left out: what it
    // makes of a square with gaps is what it makes of the packed lists, as
    // long as neither repeats an item (a repeat keeps its slot, and a moved
    // item leaves its slot empty).
    Lanes sp = Packed(sv), dp = Packed(dv);
    // Terrain and structure code byte by byte; the other bytes, zero on both
    // sides, agree.
    Bytes sf = Bytes(Squares(sv) & FIELDS), df = Bytes(Squares(dv) & FIELDS);
    Bytes fields_agree = Bytes((sf == df) | (sf == 0) | (df == 0));
    Bytes fields = df | (sf & Bytes(df == 0));
    // Where the packed lists agree slot by slot, one is the start of the
    // other, the longer one: neither repeats an item when it does not.
    Lanes items = Either(dp, sp) & ITEMS;
    Lanes ok = Lanes(fields_agree) & ((Agree(sp, dp) & ~Repeats(items)) | ~ITEMS);
    Squares quick = Squares(Squares(ok) == ~uint64_t{0});
    Lanes merged = Lanes(fields) | ((sv | dv) & SCOUTED_BIT & ~ITEMS) | items;
    Squares out = (Squares(merged) & quick) | (Squares(dv) & ~quick);
    Squares changed = quick & Squares(out != Squares(dv));
    // Each square's flag moved to its own byte, then the four ORed together.
    Squares placed = ((~quick & NEEDS_MERGE) | (changed & QUICK_CHANGED)) << Squares{0, 8, 16, 24};
    placed |= __builtin_shufflevector(placed, placed, 2, 3, 0, 1);
    placed |= __builtin_shufflevector(placed, placed, 1, 0, 3, 2);
    uint32_t f = uint32_t(placed[0]);
    std::memcpy(flags, &f, sizeof f);
    // Stored only when a square changed, so that the buffer's lines stay clean.
    if (f & QUICK_CHANGED * 0x01010101u) std::memcpy(d, &out, sizeof out);
}

template <bool CRCK>
[[gnu::always_inline]] inline void MergeAll(const uint8_t* s, uint8_t* d, size_t n, uint8_t* flags) {
    constexpr size_t BYTES = PER_VECTOR * SQUARE_BYTES;
    size_t k = 0;
    for (; k + PER_VECTOR <= n; k += PER_VECTOR)
        MergeVector<CRCK>(s + k * SQUARE_BYTES, d + k * SQUARE_BYTES, flags + k);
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

void MergeSquares(const uint8_t* in, uint8_t* out, size_t n, bool crck, uint8_t* flags) {
    QuickMerge(in, out, n, crck, flags);
    for (size_t k = NextFlag(flags, 0, n, NEEDS_MERGE); k < n; k = NextFlag(flags, k + 1, n, NEEDS_MERGE)) {
        uint8_t* d = out + k * SQUARE_BYTES;
        square merged = DecodeSquare(d);
        int found = MergeSquare(DecodeSquare(in + k * SQUARE_BYTES), merged, crck);
        uint8_t before[SQUARE_BYTES];
        std::memcpy(before, d, sizeof before);
        EncodeSquare(merged, d);
        flags[k] = uint8_t((std::memcmp(before, d, sizeof before) != 0 ? QUICK_CHANGED : QUICK_SAME) |
                           found << CONFLICT_SHIFT);
    }
}

}  // namespace vexmoor
