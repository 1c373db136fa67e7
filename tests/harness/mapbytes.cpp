/*
 * Keeps a whole map database in one string, a header and then a record per square, and encodes or
 * decodes squares in place. A square's offset depends on the map's height, which SquareAt and
 * PutSquare take from the header through MapHeight. The header must therefore be in the string
 * before either is called, and (x, y) must lie inside the map.
 */
#include "mapbytes.h"

#include <algorithm>

namespace vexmoor {

namespace {
uint8_t* Bytes(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
}  // namespace

std::string MapHeaderBytes(int XX, int YY) {
    std::string h(HEADER_BYTES, '\0');
    // MapHeader takes the height first, the reverse of the parameters here.
    EncodeHeader(MapHeader{int16_t(YY), int16_t(XX)}, Bytes(h));
    return h;
}

std::string SquareBytes(const square& s) {
    std::string r(SQUARE_BYTES, '\0');
    EncodeSquare(s, Bytes(r));
    return r;
}

std::string MapBytes(int XX, int YY, const std::function<square(int x, int y)>& at) {
    std::string db = MapHeaderBytes(XX, YY);
    db.resize(size_t(MapFileSize(YY, XX)), '\0');
    if (at)
        for (int x = 0; x < XX; x++)
            for (int y = 0; y < YY; y++) EncodeSquare(at(x, y), Bytes(db) + SquareOffset(x, y, YY));
    return db;
}

std::string MapBytes(int XX, int YY, const std::map<std::pair<int, int>, square>& squares) {
    // The empty map comes first because PutSquare reads the height from its header.
    std::string db = MapBytes(XX, YY);
    for (const auto& [xy, s] : squares) PutSquare(db, xy.first, xy.second, s);
    return db;
}

int MapHeight(const std::string& db) { return DecodeHeader(Bytes(db)).YY; }

square SquareAt(const std::string& db, int x, int y) {
    return DecodeSquare(Bytes(db) + SquareOffset(x, y, MapHeight(db)));
}

void PutSquare(std::string& db, int x, int y, const square& s) {
    EncodeSquare(s, Bytes(db) + SquareOffset(x, y, MapHeight(db)));
}

square Varied(uint32_t seed) {
    // The multiplication spreads neighbouring seeds apart. Each next() then steps a linear
    // congruential generator and drops its low 16 bits, which repeat soonest.
    uint32_t v = seed * 2654435761u;
    auto next = [&v]() { return v = v * 1103515245u + 12345u, v >> 16; };
    square s;
    s.ter = uint8_t(next() % 4);
    s.bui = uint8_t((next() % 5) | (next() % 2 ? SCOUTED : 0));
    for (int16_t& item : s.item) {
        // Of the eight values of k, three leave the item 0, three give 0 to 39 and two give 1000
        // to 1039.
        unsigned k = next() % 8;
        item = k < 3 ? 0 : int16_t(k < 6 ? next() % 40 : 1000 + next() % 40);
    }
    return s;
}

int64_t FirstDifference(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i]) return int64_t(i);
    // When one string begins with the other, they differ where the shorter ends: "abc" and "abcd"
    // give 3.
    return a.size() == b.size() ? -1 : int64_t(n);
}

}  // namespace vexmoor
