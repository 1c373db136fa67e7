// Small databases built and read back in tests.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>

#include "run_program.h"
#include "square.h"

namespace vexmoor {

// A database of width x height squares, square (x, y) given by `at`.
inline std::string MapBytes(int width, int height, const std::function<square(int, int)>& at) {
    std::string db(size_t(MapFileSize(height, width)), '\0');
    auto* p = reinterpret_cast<uint8_t*>(db.data());
    EncodeHeader(MapHeader{int16_t(height), int16_t(width)}, p);
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++) EncodeSquare(at(x, y), p + SquareOffset(x, y, height));
    return db;
}

inline std::string EmptyMap(int width, int height) {
    return MapBytes(width, height, [](int, int) { return square{}; });
}

inline int MapHeight(const std::string& db) {
    return DecodeHeader(reinterpret_cast<const uint8_t*>(db.data())).YY;
}

inline square SquareAt(const std::string& db, int x, int y) {
    return DecodeSquare(reinterpret_cast<const uint8_t*>(db.data()) + SquareOffset(x, y, MapHeight(db)));
}

inline void PutSquare(std::string& db, int x, int y, const square& s) {
    EncodeSquare(s, reinterpret_cast<uint8_t*>(db.data()) + SquareOffset(x, y, MapHeight(db)));
}

inline bool SameSquare(const square& a, const square& b) {
    return a.ter == b.ter && a.bui == b.bui && a.item[0] == b.item[0] && a.item[1] == b.item[1] &&
           a.item[2] == b.item[2];
}

// A varied square for large maps: every field changes from square to square.
inline square Varied(uint32_t seed) {
    uint32_t v = seed * 2654435761u;
    auto next = [&v]() { return v = v * 1103515245u + 12345u, v >> 16; };
    square s;
    s.ter = uint8_t(next() % 4);
    s.bui = uint8_t((next() % 5) | (next() % 2 ? SCOUTED : 0));
    for (int16_t& item : s.item) {
        unsigned k = next() % 8;
        item = k < 3 ? 0 : int16_t(k < 6 ? next() % 40 : 1000 + next() % 40);
    }
    return s;
}

// Files larger than `bytes` cannot be written while it lives: writes past it
// fail as on a full disk (the signal such a write raises is ignored).
struct FileSizeLimit {
    rlimit old{};
    void (*old_handler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim{bytes, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lim);
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

// Where two large byte strings first differ, -1 when they are equal: a
// failure message that stays small.
inline int64_t FirstDifference(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i]) return int64_t(i);
    return a.size() == b.size() ? -1 : int64_t(n);
}

struct TempDir {
    std::string path = MakeTempDir();
    ~TempDir() { RemoveTree(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

}  // namespace vexmoor
