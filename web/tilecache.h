// Tiles already drawn, by what they show: a tile of the same version of the
// map in the same colours is sent again as it was, not drawn again (a pan
// back and forth, a second page). The least recently sent go first when the
// cache is full.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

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
    // The tiles being drawn: the pages that follow a change all ask for its
    // tiles at once, and each is drawn once while the others wait for it.
    std::unordered_set<TileKey, TileKeyHash> drawing;
    std::condition_variable drawn;
    std::function<void()> done;  // after a drawing ends (the server rings its bell for those that wait)
};

// Whether another request is drawing the tile.
bool BeingDrawn(TileCache& cache, const TileKey& key);

// The tile's PNG into *png when the cache has it.
bool FindTile(TileCache& cache, const TileKey& key, std::string* png);

// The tile's PNG into *png when the cache has it, after waiting for it when
// it is being drawn; else false, and the caller draws it and then keeps it,
// or lets the others draw it (DrawnTile does one or the other).
bool FindOrDrawTile(TileCache& cache, const TileKey& key, std::string* png);

// Keeps a tile, making room for it; one larger than the whole cache is not
// kept. The tile is no longer being drawn.
void KeepTile(TileCache& cache, const TileKey& key, const std::string& png);

// A tile this request draws, from FindOrDrawTile on: kept, or at its end let
// go to the requests that wait for it.
struct DrawnTile {
    TileCache& cache;
    const TileKey key;
    bool kept = false;
    void Keep(const std::string& png) {
        KeepTile(cache, key, png);
        kept = true;
    }
    ~DrawnTile();
};

}  // namespace vexmoor
