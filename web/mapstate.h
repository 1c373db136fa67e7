// The map as the server knows it between requests: the pyramid of the version
// read last, the changes between versions that open pages ask for, and the
// line of an unfinished merge beside the map. WatchMap reads the file again
// whenever it changes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "filestamp.h"
#include "pyramid.h"

namespace vexmoor {

constexpr size_t RECTS_MAX = 256;  // beyond this a change is "everything"

struct MapChange {
    uint64_t version = 0;
    bool all = false;
    std::vector<Rect> rects;
};

struct MapState {
    explicit MapState(std::string name) : dbname(std::move(name)) {}
    const std::string dbname;
    int threads = 1;  // reading the whole map
    std::mutex lock;
    std::shared_ptr<const MapPyramid> pyramid;
    uint64_t version = 1;
    FileStamp read;  // the file's, when the pyramid was read from it last
    std::deque<MapChange> history;
    std::string unfinished;  // the line that says the map holds an unfinished merge, or empty
    std::condition_variable wake;
    bool stopping = false;
};

// The version served now: its pyramid and the file's stamp when it was read.
struct MapNow {
    std::shared_ptr<const MapPyramid> pyramid;
    uint64_t version = 0;
    FileStamp read;
};
MapNow CurrentMap(MapState& m);

// Reads the whole map afresh; publishes a new version when any square
// changed. False when the file cannot be read now (being rewritten).
bool ReadMapAgain(MapState& m);

// Looks for a record of an unfinished merge beside the map, and its line
// (empty when there is none).
void LookForRecord(MapState& m);
std::string UnfinishedLine(MapState& m);

// What changed after version `since`: everything (a page draws all again),
// or the rectangles of squares to draw again.
MapChange ChangesSince(MapState& m, uint64_t since);

// Looks at the file until StopWatching, reading it again after a change.
void WatchMap(MapState& m);
void StopWatching(MapState& m);

}  // namespace vexmoor
