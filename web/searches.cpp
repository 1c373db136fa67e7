/*
 * Lets one caller compute an answer while others with the same key wait, then hands them the kept
 * copy; the lock is free while make runs.
 */
#include "searches.h"

#include <algorithm>

namespace vexmoor {

std::string Searched(SearchCache& cache, const SearchKey& key, const std::function<bool(std::string*)>& make) {
    {
        std::unique_lock<std::mutex> hold(cache.lock);
        cache.done.wait(
            hold, [&] { return std::find(cache.running.begin(), cache.running.end(), key) == cache.running.end(); });
        // A waiter whose predecessor kept nothing finds no match here and runs make itself.
        for (const auto& [k, body] : cache.kept)
            if (k == key) return body;
        cache.running.push_back(key);
    }
    std::string body;
    bool keep = false;
    try {
        keep = make(&body);
    } catch (...) {
        // Were the key left in running after a throw, its waiters would block forever.
        std::lock_guard<std::mutex> hold(cache.lock);
        std::erase(cache.running, key);
        cache.done.notify_all();
        throw;
    }
    std::lock_guard<std::mutex> hold(cache.lock);
    std::erase(cache.running, key);
    if (keep) {
        cache.kept.emplace_back(key, body);
        if (cache.kept.size() > SEARCHES_KEPT) cache.kept.pop_front();
    }
    cache.done.notify_all();
    return body;
}

}  // namespace vexmoor
