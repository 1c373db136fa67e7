// Searches answered for a version of the map: every page that follows the
// map asks its search again after a change, and one scan answers them all.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vexmoor {

constexpr size_t SEARCHES_KEPT = 32;

struct SearchKey {
    std::string target;
    int view = 0;
    int64_t from = 0;
    uint64_t version = 0;  // of its view
    bool operator==(const SearchKey&) const = default;
};

struct SearchCache {
    std::mutex lock;
    std::condition_variable done;
    std::deque<std::pair<SearchKey, std::string>> kept;  // the newest last
    std::vector<SearchKey> running;
};

// The answer to a search: kept, or made by another request meanwhile (then
// waited for), or made by `make`, which says whether it may be kept (an
// answer that the map could not give is not).
std::string Searched(SearchCache& cache, const SearchKey& key, const std::function<bool(std::string*)>& make);

}  // namespace vexmoor
