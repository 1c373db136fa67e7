#include "mergerule.h"

#include <algorithm>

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
constexpr Squares BIT6 = {0x4000, 0x4000, 0x4000, 0x4000};  // of the structure byte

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

// The source's codes as crck lifts them.
template <bool CRCK>
[[gnu::always_inline]] inline Lanes Lifted(Lanes sv) {
    if constexpr (CRCK) sv += Is(sv != 0) & Is(SignedLanes(sv) < LIFT_BELOW) & ITEMS & uint16_t(STAR_MARK);
    return sv;
}

// Returns the flags of the four squares, one in each byte.
template <bool CRCK>
[[gnu::always_inline]] inline uint32_t MergeVector(const uint8_t* s, uint8_t* d, uint8_t* flags) {
    Lanes sv, dv;
    std::memcpy(&sv, s, sizeof sv);
    std::memcpy(&dv, d, sizeof dv);
    sv = Lifted<CRCK>(sv);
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
    return f;
}

// The two tests below settle most squares by comparison alone.

// Nonzero lanes in the squares that MergeSquare may change or find a
// conflict in; zero where it leaves the destination's square as it is with
// no conflict, sure from a comparison: the destination's square in its
// merged form (bit 6 clear, the items packed to the front without repeats)
// and the source's bringing it nothing (terrain and structure code each
// empty or the destination's, no scouted mark the destination lacks, and
// each item, after the crck lifting, one of the destination's). Squares the
// same on both sides, empty in the source, or holding some of the
// destination's items behind empty slots are such squares.
[[gnu::always_inline]] inline Lanes Unsure(Lanes sv, Lanes dv) {
    // Each destination item beside the one and the two before it in its
    // square (none before the first).
    Lanes items = dv & ITEMS;
    Lanes one_before = Lanes(Squares(items) << 16), two_before = Lanes(Squares(items) << 32);
    Lanes lifted = dv + uint16_t(STAR_MARK);
    Lanes odd = Is(one_before == 0) | Is(dv == one_before) | Is(lifted == one_before) | Is(dv == two_before) |
                Is(lifted == two_before);
    Lanes unmerged = Lanes(Squares(dv) & BIT6) | (odd & LATER_ITEMS & ~Is(dv == 0));
    Bytes sf = Bytes(Squares(sv) & FIELDS), df = Bytes(Squares(dv) & FIELDS);
    Lanes fields_agree = Lanes(Bytes((sf == df) | (sf == 0)));
    Lanes scouted = Lanes(Squares(sv) & ~Squares(dv) & SCOUTED_BIT);
    // A square with empty slots before its items holds them in later slots.
    Lanes held = Is(sv == 0) | Is(sv == items) | Is(sv == one_before) | Is(sv == two_before);
    return unmerged | scouted | (ITEMS & ~held) | ~fields_agree;
}

// All ones in each square whose lanes show anything.
[[gnu::always_inline]] inline Squares InSquare(Lanes v) { return Squares(Squares(v) != 0); }

// All ones in the squares that take the source's square whole: empty in
// the destination, the source's (its codes lifted) in its merged form.
// Zero where the square is the same on both sides, in its merged form, and
// stays. Else the test fails: `ok` false.
[[gnu::always_inline]] inline Squares Taken(Lanes sv, Lanes dv, bool& ok) {
    Lanes gaps = Is(sv != 0) & Is(Lanes(Squares(sv) << 16) == 0) & LATER_ITEMS;
    Squares merged = ~InSquare(Lanes(Squares(sv) & BIT6) | gaps | Repeats(sv));
    Squares same = Squares(Squares(sv) == Squares(dv)), empty = Squares(Squares(dv) == 0);
    Squares fine = (same | empty) & merged;
    ok = ok && (fine[0] & fine[1] & fine[2] & fine[3]) == ~uint64_t{0};
    return empty & ~same;
}

// Stores the four squares at d, those of `taken` from sv and the others as
// they are in dv, and their flags; returns the flags.
[[gnu::always_inline]] inline uint32_t TakeWhole(Squares taken, Lanes sv, Lanes dv, uint8_t* d, uint8_t* flags) {
    Squares placed = (taken & QUICK_CHANGED) << Squares{0, 8, 16, 24};
    placed |= __builtin_shufflevector(placed, placed, 2, 3, 0, 1);
    placed |= __builtin_shufflevector(placed, placed, 1, 0, 3, 2);
    uint32_t f = uint32_t(placed[0]);
    std::memcpy(flags, &f, sizeof f);
    // Stored only when a square changed, so that the buffer's lines stay clean.
    if (f != 0) {
        Squares out = (Squares(sv) & taken) | (Squares(dv) & ~taken);
        std::memcpy(d, &out, sizeof out);
    }
    return f;
}

// The groups to pass a test by after it failed `failed` times in a row:
// none after the first, then more and more, up to 16.
[[gnu::always_inline]] inline int Skipped(int failed) { return failed < 2 ? 0 : failed < 6 ? 1 << (failed - 2) : 16; }

[[gnu::always_inline]] inline bool AllZero(Lanes v) {
    Squares w = Squares(v);
    return (w[0] | w[1] | w[2] | w[3]) == 0;
}

// Eight squares at a time: left as they are, or taken whole, when the tests
// settle them, else each through MergeVector. A test that fails group after
// group is tried again only after more and more groups. Returns every
// square's flags ORed together.
template <bool CRCK>
[[gnu::always_inline]] inline uint8_t MergeAll(const uint8_t* s, uint8_t* d, size_t n, uint8_t* flags) {
    constexpr size_t BYTES = PER_VECTOR * SQUARE_BYTES;
    uint32_t any = 0;  // the flags of the squares, four at a time
    size_t k = 0;
    // For each test: how often it failed in a row, and the groups left to
    // pass it by.
    int failed_same = 0, skip_same = 0, failed_taken = 0, skip_taken = 0;
    for (; k + 2 * PER_VECTOR <= n; k += 2 * PER_VECTOR) {
        const uint8_t* sk = s + k * SQUARE_BYTES;
        uint8_t* dk = d + k * SQUARE_BYTES;
        if (skip_same > 0 && skip_taken > 0) {
            skip_same--, skip_taken--;
        } else {
            Lanes s0, s1, d0, d1;
            std::memcpy(&s0, sk, sizeof s0);
            std::memcpy(&s1, sk + BYTES, sizeof s1);
            std::memcpy(&d0, dk, sizeof d0);
            std::memcpy(&d1, dk + BYTES, sizeof d1);
            s0 = Lifted<CRCK>(s0), s1 = Lifted<CRCK>(s1);
            if (skip_same > 0) skip_same--;
            else if (AllZero(Unsure(s0, d0) | Unsure(s1, d1))) {
                std::memset(flags + k, QUICK_SAME, 2 * PER_VECTOR);
                failed_same = 0;
                continue;
            } else skip_same = Skipped(++failed_same);
            if (skip_taken > 0) skip_taken--;
            else {
                bool ok = true;
                Squares t0 = Taken(s0, d0, ok), t1 = Taken(s1, d1, ok);
                if (ok) {
                    any |= TakeWhole(t0, s0, d0, dk, flags + k) |
                           TakeWhole(t1, s1, d1, dk + BYTES, flags + k + PER_VECTOR);
                    failed_taken = 0;
                    continue;
                }
                skip_taken = Skipped(++failed_taken);
            }
        }
        any |= MergeVector<CRCK>(sk, dk, flags + k);
        any |= MergeVector<CRCK>(sk + BYTES, dk + BYTES, flags + k + PER_VECTOR);
    }
    for (; k + PER_VECTOR <= n; k += PER_VECTOR)
        any |= MergeVector<CRCK>(s + k * SQUARE_BYTES, d + k * SQUARE_BYTES, flags + k);
    if (k < n) {
        // The last few squares, padded with empty ones.
        uint8_t ls[BYTES] = {}, ld[BYTES] = {}, lf[PER_VECTOR];
        size_t bytes = (n - k) * SQUARE_BYTES;
        std::memcpy(ls, s + k * SQUARE_BYTES, bytes);
        std::memcpy(ld, d + k * SQUARE_BYTES, bytes);
        any |= MergeVector<CRCK>(ls, ld, lf);  // the padding merges to nothing
        std::memcpy(d + k * SQUARE_BYTES, ld, bytes);
        std::memcpy(flags + k, lf, n - k);
    }
    any |= any >> 16;
    return uint8_t(any | any >> 8);
}

WIDE uint8_t MergeLifting(const uint8_t* s, uint8_t* d, size_t n, uint8_t* flags) {
    return MergeAll<true>(s, d, n, flags);
}
WIDE uint8_t MergePlain(const uint8_t* s, uint8_t* d, size_t n, uint8_t* flags) {
    return MergeAll<false>(s, d, n, flags);
}

}  // namespace

uint8_t QuickMerge(const uint8_t* s, uint8_t* d, size_t n, bool crck, uint8_t* flags) {
    // The lanes above are laid out as the file's little-endian words.
    if constexpr (std::endian::native != std::endian::little) {
        std::memset(flags, NEEDS_MERGE, n);
        return n > 0 ? NEEDS_MERGE : 0;
    }
    return crck ? MergeLifting(s, d, n, flags) : MergePlain(s, d, n, flags);
}

uint8_t MergeSquares(const uint8_t* in, uint8_t* out, size_t n, bool crck, uint8_t* flags) {
    uint8_t any = QuickMerge(in, out, n, crck, flags);
    if (!(any & NEEDS_MERGE)) return any;
    any &= ~NEEDS_MERGE;
    for (size_t k = NextFlag(flags, 0, n, NEEDS_MERGE); k < n; k = NextFlag(flags, k + 1, n, NEEDS_MERGE)) {
        uint8_t* d = out + k * SQUARE_BYTES;
        square merged = DecodeSquare(d);
        int found = MergeSquare(DecodeSquare(in + k * SQUARE_BYTES), merged, crck);
        uint8_t before[SQUARE_BYTES];
        std::memcpy(before, d, sizeof before);
        EncodeSquare(merged, d);
        flags[k] = uint8_t((std::memcmp(before, d, sizeof before) != 0 ? QUICK_CHANGED : QUICK_SAME) |
                           found << CONFLICT_SHIFT);
        any |= flags[k];
    }
    return any;
}

}  // namespace vexmoor
