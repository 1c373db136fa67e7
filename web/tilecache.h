// Tiles already drawn, by what they show: a tile of the same version of the
// map in the same colours is sent again as it was, not drawn again (a pan
// back and forth, a second page). The least recently sent go first when the
// cache is full.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vexmoor {

struct TileKey {
    int z = 0, x = 0, y = 0;
    uint64_t version = 0;  // of its view
    int colors = 0;
    int view = 0;
    bool operator==(const TileKey&) const = default;
};

struct TileKeyHash {
    size_t operator()(const TileKey& k) const;
};

struct TileCache {
    explicit TileCache(size_t most) : bytes_max(most) {}
    const size_t bytes_max;  // of PNG bytes kept
    std::mutex lock;
    std::list<std::pair<TileKey, std::string>> order;  // the most recently sent first
    std::unordered_map<TileKey, std::list<std::pair<TileKey, std::string>>::iterator, TileKeyHash> where;
    size_t bytes = 0;
};

// The tile's PNG into *png when the cache has it.
bool FindTile(TileCache& cache, const TileKey& key, std::string* png);

// Keeps a tile, making room for it; one larger than the whole cache is not kept.
void KeepTile(TileCache& cache, const TileKey& key, const std::string& png);

}  // namespace vexmoor
