// The map as the server knows it between requests: for the whole map and
// the players' map, the pyramid of the version read last and the changes
// between versions that open pages ask for; and the line of an unfinished
// merge beside the map. WatchMap reads the file again whenever it changes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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

// One view of the map as served: its pyramid, its version (each view counts
// its own, so that the players' map moves only when what it shows does)
// and its changes for the pages that ask.
struct ViewState {
    std::shared_ptr<const MapPyramid> pyramid;
    uint64_t version = 1;
    std::deque<MapChange> history;
};

struct MapState {
    explicit MapState(std::string name) : dbname(std::move(name)) {}
    const std::string dbname;
    int threads = 1;  // reading the whole map
    // Called after a view's new version or a new line of an unfinished
    // merge, from the thread that read it (the server rings its bell).
    std::function<void()> news;
    std::mutex lock;
    ViewState views[VIEWS];
    FileStamp read;          // the file's, when it was read last
    std::string unfinished;  // the line that says the map holds an unfinished merge, or empty
    std::condition_variable wake;
    bool stopping = false;
    MapSurvey survey;  // ReadMapAgain's own: one reading at a time
};

// A view as served now: its pyramid and version, and the file's stamp when
// it was read last.
struct MapNow {
    std::shared_ptr<const MapPyramid> pyramid;
    uint64_t version = 0;
    FileStamp read;
};
MapNow CurrentMap(MapState& m, View view = View::whole);

// Reads the whole map afresh; publishes a new version of each view whose
// squares changed. False when the file cannot be read now (being
// rewritten). *settled says whether the reading saw the file settled: read
// under the lock, and not changed meanwhile.
bool ReadMapAgain(MapState& m, bool* settled = nullptr);

// Looks for a record of an unfinished merge beside the map, and its line
// (empty when there is none); true when the line changed.
bool LookForRecord(MapState& m);
std::string UnfinishedLine(MapState& m);

// What changed in a view after its version `since`: everything (a page
// draws all again), or the rectangles of squares to draw again.
MapChange ChangesSince(MapState& m, View view, uint64_t since);

// Looks at the file until StopWatching, reading it again after a change.
void WatchMap(MapState& m);
void StopWatching(MapState& m);

}  // namespace vexmoor
