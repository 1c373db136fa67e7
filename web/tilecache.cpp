/*
 * Holds drawn tiles in a list ordered by last use, with a hash map from key to list node, both
 * guarded by one lock. A request that misses in FindOrDrawTile leaves its key marked in `drawing`;
 * KeepTile or ~DrawnTile must clear that mark, or later callers for the key wait forever.
 */
#include "tilecache.h"

#include <algorithm>

namespace vexmoor {

size_t TileCacheBytes(const Geometry& g) {
    size_t bytes = 0;
    for (int z = 0; z <= g.zmax && bytes < TILE_CACHE_MOST; z++) {
        const Scale sc = ZoomScale(g, z);
        // Rounds up, so a map one pixel wider than a tile counts two across.
        const size_t across = size_t((MapPixels(g.XX, sc) + TILE_PIXELS - 1) / TILE_PIXELS);
        const size_t down = size_t((MapPixels(g.YY, sc) + TILE_PIXELS - 1) / TILE_PIXELS);
        bytes += across * down * TILE_PNG_MOST;
    }
    return std::min(bytes, TILE_CACHE_MOST);
}

size_t TileKeyHash::operator()(const TileKey& k) const {
    uint64_t h = k.version * 0x9E3779B97F4A7C15ull;
    for (uint64_t part :
         {uint64_t(k.z), uint64_t(uint32_t(k.x)), uint64_t(uint32_t(k.y)), uint64_t(k.colors), uint64_t(k.view)})
        h = (h ^ part) * 0xFF51AFD7ED558CCDull;
    return size_t(h ^ (h >> 32));
}

bool FindTile(TileCache& cache, const TileKey& key, std::string* png) {
    std::lock_guard<std::mutex> hold(cache.lock);
    auto it = cache.where.find(key);
    if (it == cache.where.end()) return false;
    // Splicing relinks the node without invalidating its iterator, so `where` stays correct.
    cache.order.splice(cache.order.begin(), cache.order, it->second);
    *png = it->second->second;
    return true;
}

bool FindOrDrawTile(TileCache& cache, const TileKey& key, std::string* png) {
    std::unique_lock<std::mutex> hold(cache.lock);
    // A wake-up may be for another key, hence the predicate. If the drawing was dropped, the first
    // waiter through finds no entry and takes it over.
    cache.drawn.wait(hold, [&] { return !cache.drawing.count(key); });
    auto it = cache.where.find(key);
    if (it == cache.where.end()) {
        cache.drawing.insert(key);
        return false;
    }
    cache.order.splice(cache.order.begin(), cache.order, it->second);
    *png = it->second->second;
    return true;
}

bool BeingDrawn(TileCache& cache, const TileKey& key) {
    std::lock_guard<std::mutex> hold(cache.lock);
    return cache.drawing.count(key) != 0;
}

DrawnTile::~DrawnTile() {
    // KeepTile has already cleared the mark; erasing again could remove one set since by another
    // request.
    if (kept) return;
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        cache.drawing.erase(key);
    }
    cache.drawn.notify_all();
    if (cache.done) cache.done();
}

void KeepTile(TileCache& cache, const TileKey& key, const std::string& png, size_t most) {
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        cache.drawing.erase(key);
        // One larger than the cache is not kept; one drawn twice at once, the first time.
        if (png.size() <= most && !cache.where.count(key)) {
            // With most 100, bytes 90 and a new 30, evicts until bytes is at most 70. An empty
            // cache has bytes 0, so this ends before back() lacks an element.
            while (cache.bytes + png.size() > most) {
                cache.bytes -= cache.order.back().second.size();
                cache.where.erase(cache.order.back().first);
                cache.order.pop_back();
            }
            cache.order.emplace_front(key, png);
            cache.where[key] = cache.order.begin();
            cache.bytes += png.size();
        }
    }
    // Called with the lock released, so `done` may itself use the cache.
    cache.drawn.notify_all();
    if (cache.done) cache.done();
}

}  // namespace vexmoor
