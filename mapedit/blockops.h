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
    uint32_t sum = 0;             // tells buffers apart: the CRC-32 of its file once saved or loaded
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

// The buffer's square that a paste puts on (x, y).
inline const square& PastedSquare(const BlockOp& op, int x, int y) {
    const PasteBuffer& b = *op.paste;
    return b.squares[size_t(x - op.block.x) * size_t(b.height) + size_t(y - op.block.y)];
}

// A merged paste's value of square (x, y), which holds `s`.
square MergePasted(const BlockOp& op, const square& s, int x, int y, int* found);

// The value after the operation of square (x, y) of its area, which holds
// `s` (a flood: a square of its region). A merged paste ORs the conflicts
// MergeSquare found in the fields it takes into *found. Inline: a pass calls it for every square.
inline square ApplyOp(const BlockOp& op, const square& s, int x, int y, int* found = nullptr) {
    square d = s;
    switch (op.kind) {
    case BlockOpKind::fill_terrain:
    case BlockOpKind::flood: d.ter = uint8_t(op.code); break;
    case BlockOpKind::fill_structure: d.bui = uint8_t((s.bui & SCOUTED) | (op.code & STRUCT_MASK)); break;
    case BlockOpKind::set_scouted: d.bui |= SCOUTED; break;
    case BlockOpKind::clear_scouted: d.bui &= uint8_t(~SCOUTED); break;
    case BlockOpKind::empty_items: d.item[0] = d.item[1] = d.item[2] = 0; break;
    case BlockOpKind::clear: d = square{}; break;
    case BlockOpKind::replace_terrain:
        if (s.ter == op.code) d.ter = uint8_t(op.by);
        break;
    case BlockOpKind::replace_structure:
        if ((s.bui & STRUCT_MASK) == op.code) d.bui = uint8_t((s.bui & ~STRUCT_MASK) | (op.by & STRUCT_MASK));
        break;
    case BlockOpKind::replace_item:
        if (op.code == 0) break;  // an empty slot is no item to replace
        for (int16_t& item : d.item)
            if (item == op.code) item = int16_t(op.by);
        break;
    case BlockOpKind::paste: return WithFields(s, PastedSquare(op, x, y), op.fields);
    case BlockOpKind::merge_paste: return MergePasted(op, s, x, y, found);
    }
    return d;
}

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
