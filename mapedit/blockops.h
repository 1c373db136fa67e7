// The block operations as plain functions over squares: fill a field, copy
// into a paste buffer, paste (replacing or merging by mergeblk's rule, either
// limited to chosen fields), replace one code by another, flood fill. The
// editor and the browser map run them alike; blockwrite.h writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "area.h"
#include "fields.h"
#include "square.h"

namespace vexmoor {

enum class BlockOpKind : uint8_t {
    fill_terrain,    // every square takes terrain `code`
    fill_structure,  // every square takes structure `code`, its scouted mark kept
    set_scouted,
    clear_scouted,
    empty_items,
    clear,  // every field emptied: what a cut leaves behind
    replace_terrain,
    replace_structure,
    replace_item,  // each slot that holds `code`
    paste,         // the buffer's squares, in the chosen fields
    merge_paste,   // the buffer's squares merged in by mergeblk's rule, in the chosen fields
    flood,         // the connected squares of the start square's terrain take terrain `code`
};

// Squares taken from a block, to paste elsewhere.
struct PasteBuffer {
    int width = 0, height = 0;
    std::vector<square> squares;  // column by column: square (i, j) at i * height + j
};

struct BlockOp {
    BlockOpKind kind = BlockOpKind::fill_terrain;
    // The squares it acts on. A paste goes with the buffer's top-left square
    // at (block.x, block.y), over the buffer's size; a flood spreads over the
    // whole map from (block.x, block.y).
    Area block;
    int code = 0;                 // the code it sets; replace: the code replaced
    int by = 0;                   // replace: the code put in its place
    uint8_t fields = ALL_FIELDS;  // a paste: the fields taken from the buffer
    const PasteBuffer* paste = nullptr;
};

// The fields the operation may change.
uint8_t FieldsOf(const BlockOp& op);

// The squares it acts on within a map of XX x YY squares (a flood: the map).
Area OpArea(const BlockOp& op, int XX, int YY);

// The value after the operation of square (x, y) of its area, which holds
// `s` (a flood: a square of its region). A merged paste ORs the conflicts
// MergeSquare found into *found.
square ApplyOp(const BlockOp& op, const square& s, int x, int y, int* found = nullptr);

// A one-line description that names the operation and its block: the same
// for the same operation on the same squares, so that doing it again is
// known as the same.
std::string OpText(const BlockOp& op);

// A square that an operation changed.
struct SquareChange {
    int x = 0, y = 0;
    square before{}, after{};
};

// Squares of the map in memory, column by column as in the file.
struct SquareGrid {
    Area area;
    std::vector<square> squares;

    square& At(int x, int y) { return squares[size_t(x - area.x) * size_t(area.height) + size_t(y - area.y)]; }
    const square& At(int x, int y) const {
        return squares[size_t(x - area.x) * size_t(area.height) + size_t(y - area.y)];
    }
};

// A bit for each of `count` squares.
struct SquareBits {
    std::vector<uint64_t> words;

    explicit SquareBits(int64_t count = 0) : words(size_t((count + 63) / 64)) {}
    bool Has(int64_t k) const { return (words[size_t(k >> 6)] >> (k & 63)) & 1; }
    void Set(int64_t k) { words[size_t(k >> 6)] |= uint64_t{1} << (k & 63); }
};

// The flood's region in a plane of width x height terrain codes, column by
// column: square (x, y) and every square joined to it four ways through
// squares of its terrain, bit x * height + y. Bounded by the plane.
SquareBits FloodRegion(const uint8_t* ter, int width, int height, int x, int y);

// The operation on g, taken as the whole map (a flood spreads no further):
// its squares take their new values, and the changes are returned column by
// column. A merged paste counts the squares that kept something of their own
// (MergeSquare's conflicts) in *conflicts.
std::vector<SquareChange> ApplyToGrid(const BlockOp& op, SquareGrid& g, int64_t* conflicts = nullptr);

// The squares of `block` within g, as a paste buffer.
PasteBuffer CopyArea(const SquareGrid& g, const Area& block);

}  // namespace vexmoor
