// The map database: one 8-byte square record per map square, column by column,
// after a 4-byte header that holds the height before the width.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexmoor {

struct square {
    uint8_t ter;      // terrain code
    uint8_t bui;      // bits 0-5 structure code, bit 7 scouted mark
    int16_t item[3];  // item codes
};
static_assert(sizeof(square) == 8, "square is 8 bytes on disk");
static_assert(offsetof(square, ter) == 0 && offsetof(square, bui) == 1 && offsetof(square, item) == 2,
              "square fields are laid out as on disk");

// Every field equal: the record's bytes would be.
inline bool SameSquare(const square& a, const square& b) {
    return a.ter == b.ter && a.bui == b.bui && a.item[0] == b.item[0] && a.item[1] == b.item[1] &&
           a.item[2] == b.item[2];
}

constexpr int SQUARE_BYTES = 8;
constexpr int HEADER_BYTES = 4;
constexpr uint8_t SCOUTED = 0x80;
constexpr uint8_t STRUCT_MASK = 0x3F;

// Item code ranges.
constexpr int PLANT_BASE = 900;  // 900 + k: k-th name of plants.dat
constexpr int STAR_MARK = 1000;  // "*n": plant or thing known by number
constexpr int BANG_MARK = 2000;  // "!n": numbered structure

struct MapHeader {
    int16_t YY;  // height, rows
    int16_t XX;  // width, columns
};

// Byte offset of the record of square (x, y); 64-bit so that maps of any
// allowed size (up to 32767 x 32767, 8.6 GB) address the right record.
constexpr int64_t SquareOffset(int x, int y, int YY) {
    return HEADER_BYTES + int64_t{SQUARE_BYTES} * (int64_t{x} * YY + y);
}

// Size of a well-formed database of the given dimensions.
constexpr int64_t MapFileSize(int YY, int XX) { return HEADER_BYTES + int64_t{SQUARE_BYTES} * XX * YY; }

inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline uint32_t GetLE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline void PutLE32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; k++) p[k] = uint8_t(v >> (8 * k));
}

inline square DecodeSquare(const uint8_t* p) {
    square s;
    s.ter = p[0];
    s.bui = p[1];
    for (int n = 0; n < 3; n++) s.item[n] = int16_t(GetLE16(p + 2 + 2 * n));
    return s;
}

inline void EncodeSquare(const square& s, uint8_t* p) {
    p[0] = s.ter;
    p[1] = s.bui;
    for (int n = 0; n < 3; n++) PutLE16(p + 2 + 2 * n, uint16_t(s.item[n]));
}

inline MapHeader DecodeHeader(const uint8_t* p) { return MapHeader{int16_t(GetLE16(p)), int16_t(GetLE16(p + 2))}; }

inline void EncodeHeader(const MapHeader& h, uint8_t* p) {
    PutLE16(p, uint16_t(h.YY));
    PutLE16(p + 2, uint16_t(h.XX));
}

// An item code split into its mark (0, STAR_MARK or BANG_MARK) and the rest;
// "!" is taken off before "*".
struct ItemParts {
    int mark;
    int rest;
};

inline ItemParts SplitItem(int code) {
    if (code >= BANG_MARK) return {BANG_MARK, code - BANG_MARK};
    if (code >= STAR_MARK) return {STAR_MARK, code - STAR_MARK};
    return {0, code};
}

}  // namespace vexmoor
