// Tiles already drawn, by what they show: a tile of the same version of the
// map in the same colours is sent again as it was, not drawn again (a pan
// back and forth, a second page). The least recently sent go first when the
// cache holds as many bytes as the map's tiles may take (TileCacheBytes).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "pyramid.h"

namespace vexmoor {

// The most bytes of PNG the cache holds, whatever the map (the man page
// says it): a screenful of the largest tiles fits, on the largest screen.
constexpr size_t TILE_CACHE_MOST = size_t(128) << 20;
// A screenful: the tiles that a window of 7680 x 4320 pixels (an 8K screen)
// touches at once, a window anywhere over the tiles.
constexpr int SCREEN_WIDTH = 7680, SCREEN_HEIGHT = 4320;
constexpr int SCREEN_TILES =
    ((SCREEN_WIDTH + TILE_PIXELS - 1) / TILE_PIXELS + 1) * ((SCREEN_HEIGHT + TILE_PIXELS - 1) / TILE_PIXELS + 1);
// A tile's PNG of the most bytes the server draws: an opaque tile in RGB of
// noise, every byte a literal (its head, checksums and blocks beside).
constexpr size_t TILE_PNG_MOST = size_t(TILE_PIXELS) * (1 + 3 * TILE_PIXELS) * 101 / 100 + 1024;
static_assert(SCREEN_TILES * TILE_PNG_MOST <= TILE_CACHE_MOST);

// The bytes the cache may hold for a map of this geometry: every tile of
// every zoom at TILE_PNG_MOST, up to TILE_CACHE_MOST (a small map's tiles
// need no more than they can take, a large map's a screenful or more).
size_t TileCacheBytes(const Geometry& g);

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
    std::mutex lock;
    std::list<std::pair<TileKey, std::string>> order;  // the most recently sent first
    std::unordered_map<TileKey, std::list<std::pair<TileKey, std::string>>::iterator, TileKeyHash> where;
    size_t bytes = 0;  // of PNG kept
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

// Keeps a tile, making room for it within `most` bytes (the least recently
// sent go first); one larger than that is not kept. The tile is no longer
// being drawn.
void KeepTile(TileCache& cache, const TileKey& key, const std::string& png, size_t most);

// A tile this request draws, from FindOrDrawTile on: kept, or at its end let
// go to the requests that wait for it.
struct DrawnTile {
    TileCache& cache;
    const TileKey key;
    bool kept = false;
    void Keep(const std::string& png, size_t most) {
        KeepTile(cache, key, png, most);
        kept = true;
    }
    ~DrawnTile();
};

}  // namespace vexmoor
