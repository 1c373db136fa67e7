#include "tilecache.h"

namespace vexmoor {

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
    cache.order.splice(cache.order.begin(), cache.order, it->second);
    *png = it->second->second;
    return true;
}

void KeepTile(TileCache& cache, const TileKey& key, const std::string& png) {
    if (png.size() > cache.bytes_max) return;
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cache.where.count(key)) return;  // drawn twice at once: the first is kept
    while (cache.bytes + png.size() > cache.bytes_max) {
        cache.bytes -= cache.order.back().second.size();
        cache.where.erase(cache.order.back().first);
        cache.order.pop_back();
    }
    cache.order.emplace_front(key, png);
    cache.where[key] = cache.order.begin();
    cache.bytes += png.size();
}

}  // namespace vexmoor
