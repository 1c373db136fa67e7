/*
 * Works out what a block operation does to squares in memory, and gives it the text that names it.
 * ApplyToGrid cuts the operation down with OpArea, gets a flood's region from FloodRegion, then
 * passes the squares one by one to ApplyOp, which comes back here to MergePasted for a merged
 * paste. Planes, grids and buffers lie column by column, so square (x, y) is at x * height + y,
 * counted from the block's corner.
 */
#include "blockops.h"

#include <cstdio>
#include <utility>

#include "fileio.h"
#include "mergesquare.h"

namespace vexmoor {

namespace {

// Which squares of a paste buffer, so that a paste of other squares on the
// same block is another operation: the sum of its file, or of its bytes.
uint32_t BufferSum(const PasteBuffer& b) {
    if (b.sum != 0) return b.sum;
    std::vector<uint8_t> bytes(b.squares.size() * SQUARE_BYTES);
    for (size_t k = 0; k < b.squares.size(); k++) EncodeSquare(b.squares[k], &bytes[k * SQUARE_BYTES]);
    return Crc32(bytes.data(), bytes.size());
}

// The field bits are the index: terrain adds 1, structure 2, scouted 4 and items 8, so terrain
// with items is entry 9. The mask keeps the index within the 16 entries.
const char* FieldWords(uint8_t fields) {
    static const char* const words[16] = {"nothing",
                                          "terrain",
                                          "structure",
                                          "terrain,structure",
                                          "scouted",
                                          "terrain,scouted",
                                          "structure,scouted",
                                          "terrain,structure,scouted",
                                          "items",
                                          "terrain,items",
                                          "structure,items",
                                          "terrain,structure,items",
                                          "scouted,items",
                                          "terrain,scouted,items",
                                          "structure,scouted,items",
                                          "all"};
    return words[fields & ALL_FIELDS];
}

}  // namespace

// The history keeps a step's chunks with these fields, and undo compares and restores just them,
// so a field that ApplyOp changes but this leaves out would not come back.
uint8_t FieldsOf(const BlockOp& op) {
    switch (op.kind) {
    case BlockOpKind::fill_terrain:
    case BlockOpKind::replace_terrain:
    case BlockOpKind::flood: return TERRAIN_FIELD;
    case BlockOpKind::fill_structure:
    case BlockOpKind::replace_structure: return STRUCTURE_FIELD;
    case BlockOpKind::set_scouted:
    case BlockOpKind::clear_scouted: return SCOUTED_FIELD;
    case BlockOpKind::empty_items:
    case BlockOpKind::replace_item: return ITEMS_FIELD;
    case BlockOpKind::clear: return ALL_FIELDS;
    case BlockOpKind::paste:
    case BlockOpKind::merge_paste: return op.fields & ALL_FIELDS;
    }
    return ALL_FIELDS;
}

// A paste is measured by its buffer, not by op.block's own size, and cut at the map's edges: 5
// columns pasted at x 70 of a map 72 wide give 2. A flood gets the whole map, as its region is not
// known before the terrain is read.
Area OpArea(const BlockOp& op, int XX, int YY) {
    const Area map{0, 0, XX, YY};
    switch (op.kind) {
    case BlockOpKind::flood: return InArea(map, op.block.x, op.block.y) ? map : Area{};
    case BlockOpKind::paste:
    case BlockOpKind::merge_paste:
        // With no buffer the area is empty, so the loops over it do not reach PastedSquare, which
        // reads through op.paste.
        if (!op.paste) return Area{};
        return Overlap(Area{op.block.x, op.block.y, op.paste->width, op.paste->height}, map);
    default: return Overlap(op.block, map);
    }
}

square MergePasted(const BlockOp& op, const square& s, int x, int y, int* found) {
    square merged = s;
    const int conflicts = MergeSquare(PastedSquare(op, x, y), merged, false);
    // Only those of the fields it takes.
    const int taken = (op.fields & TERRAIN_FIELD ? TERRAIN_DIFFERS : 0) |
                      (op.fields & STRUCTURE_FIELD ? STRUCTURE_DIFFERS : 0) |
                      (op.fields & ITEMS_FIELD ? TOO_MANY_ITEMS : 0);
    // A conflict in a field the paste leaves alone does not count. The bits are ORed in, so the
    // caller starts *found at 0 for each square.
    if (found) *found |= conflicts & taken;
    return WithFields(s, merged, op.fields);
}

// The text goes into the history and into the identity of the record on the disk, by which a
// stopped step is found again, so equal operations must give equal text.
std::string OpText(const BlockOp& op) {
    const Area& a = op.block;
    char text[160];
    const char* verb = "fill";
    char what[64] = "";
    switch (op.kind) {
    case BlockOpKind::fill_terrain: std::snprintf(what, sizeof what, "terrain %d", op.code); break;
    case BlockOpKind::fill_structure: std::snprintf(what, sizeof what, "structure %d", op.code); break;
    case BlockOpKind::set_scouted: std::snprintf(what, sizeof what, "scouted"); break;
    case BlockOpKind::clear_scouted: std::snprintf(what, sizeof what, "unscouted"); break;
    case BlockOpKind::empty_items: std::snprintf(what, sizeof what, "no items"); break;
    case BlockOpKind::clear: verb = "cut"; break;
    case BlockOpKind::replace_terrain:
        verb = "replace";
        std::snprintf(what, sizeof what, "terrain %d by %d", op.code, op.by);
        break;
    case BlockOpKind::replace_structure:
        verb = "replace";
        std::snprintf(what, sizeof what, "structure %d by %d", op.code, op.by);
        break;
    case BlockOpKind::replace_item:
        verb = "replace";
        std::snprintf(what, sizeof what, "item %d by %d", op.code, op.by);
        break;
    case BlockOpKind::paste:
    case BlockOpKind::merge_paste: {
        const PasteBuffer empty;
        const PasteBuffer& b = op.paste ? *op.paste : empty;
        std::snprintf(text, sizeof text, "%s %d %d %d %d %s, squares %08x",
                      op.kind == BlockOpKind::paste ? "paste" : "merge", a.x, a.y, b.width, b.height,
                      FieldWords(op.fields), unsigned(BufferSum(b)));
        return text;
    }
    case BlockOpKind::flood: std::snprintf(text, sizeof text, "flood %d %d terrain %d", a.x, a.y, op.code); return text;
    }
    std::snprintf(text, sizeof text, "%s %d %d %d %d%s%s", verb, a.x, a.y, a.width, a.height, *what ? " " : "", what);
    return text;
}

SquareBits FloodRegion(const uint8_t* ter, int width, int height, int x, int y) {
    SquareBits region(int64_t{width} * height);
    if (x < 0 || y < 0 || x >= width || y >= height) return region;
    const int64_t H = height;
    const uint8_t t = ter[x * H + y];
    // A square's bit in the region also marks it as visited, so no square is filled twice and the
    // loop ends.
    auto open = [&](int64_t k) { return ter[k] == t && !region.Has(k); };
    // Each seed fills the stretch of its column it lies in, then seeds the
    // stretches beside it in the columns to either side.
    std::vector<std::pair<int, int>> seeds{{x, y}};
    while (!seeds.empty()) {
        const auto [sx, sy] = seeds.back();
        seeds.pop_back();
        const int64_t base = sx * H;
        if (!open(base + sy)) continue;
        int y0 = sy, y1 = sy;
        while (y0 > 0 && open(base + y0 - 1)) y0--;
        while (y1 + 1 < height && open(base + y1 + 1)) y1++;
        for (int j = y0; j <= y1; j++) region.Set(base + j);
        for (int nx : {sx - 1, sx + 1}) {
            if (nx < 0 || nx >= width) continue;
            const int64_t side = nx * H;
            // One seed for each run of open squares is enough, set where the run begins or at y0.
            // With y0 1 and y1 6, open rows 2, 3 and 5 give seeds at 2 and 5.
            for (int j = y0; j <= y1; j++)
                if (open(side + j) && (j == y0 || !open(side + j - 1))) seeds.push_back({nx, j});
        }
    }
    return region;
}

std::vector<SquareChange> ApplyToGrid(const BlockOp& op, SquareGrid& g, int64_t* conflicts) {
    std::vector<SquareChange> changes;
    const Area& m = g.area;
    // OpArea counts from (0, 0), so it is given the grid's far edges (40 x 60 for a grid of 30 x
    // 40 at (10, 20)), and the overlap then drops what lies before the grid's corner.
    const Area area = Overlap(OpArea(op, m.x + m.width, m.y + m.height), m);
    SquareBits region;
    if (op.kind == BlockOpKind::flood) {
        std::vector<uint8_t> ter(g.squares.size());
        for (size_t k = 0; k < ter.size(); k++) ter[k] = g.squares[k].ter;
        region = FloodRegion(ter.data(), m.width, m.height, op.block.x - m.x, op.block.y - m.y);
    }
    for (int x = area.x; x < area.x + area.width; x++)
        for (int y = area.y; y < area.y + area.height; y++) {
            if (op.kind == BlockOpKind::flood && !region.Has(int64_t(x - m.x) * m.height + (y - m.y))) continue;
            square& s = g.At(x, y);
            int found = 0;
            const square after = ApplyOp(op, s, x, y, &found);
            // Counted once a square, even if the square stays as it was, and added to what the
            // caller already has there.
            if (found && conflicts) ++*conflicts;
            if (SameSquare(after, s)) continue;
            changes.push_back(SquareChange{x, y, s, after});
            s = after;
        }
    return changes;
}

// The sum stays 0, so BufferSum works from the squares. A block wholly outside the grid gives a
// buffer of no squares.
PasteBuffer CopyArea(const SquareGrid& g, const Area& block) {
    const Area a = Overlap(block, g.area);
    PasteBuffer b;
    b.width = a.width;
    b.height = a.height;
    b.squares.reserve(size_t(SquaresIn(a)));
    for (int x = a.x; x < a.x + a.width; x++)
        for (int y = a.y; y < a.y + a.height; y++) b.squares.push_back(g.At(x, y));
    return b;
}

}  // namespace vexmoor
