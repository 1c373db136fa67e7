#include "mapstate.h"

#include <chrono>

#include "mapaccess.h"
#include "sidefiles.h"

namespace vexmoor {

namespace {

constexpr size_t HISTORY_MAX = 64;  // changes kept for pages that poll
constexpr auto POLL = std::chrono::milliseconds(200);

}  // namespace

MapNow CurrentMap(MapState& m) {
    std::lock_guard<std::mutex> hold(m.lock);
    return MapNow{m.pyramid, m.version, m.read};
}

bool ReadMapAgain(MapState& m) {
    const FileStamp before = StampOf(m.dbname);
    OpenedMap file;
    if (!OpenMapFor(MapUse::server_look, m.dbname, file)) return false;
    auto fresh = std::make_shared<MapPyramid>();
    bool ok = BuildPyramid(file.fd, file.h, m.threads, *fresh);
    file.Close();
    if (!ok) return false;
    std::lock_guard<std::mutex> hold(m.lock);
    m.read = before;
    MapChange change{m.version + 1, false, {}};
    if (!m.pyramid || m.pyramid->g.XX != fresh->g.XX || m.pyramid->g.YY != fresh->g.YY) {
        change.all = true;
    } else {
        change.rects = ChangedChunks(*m.pyramid, *fresh);
        if (change.rects.empty()) return true;
        change.all = change.rects.size() > RECTS_MAX;
    }
    m.pyramid = std::move(fresh);
    m.version = change.version;
    m.history.push_back(std::move(change));
    if (m.history.size() > HISTORY_MAX) m.history.pop_front();
    return true;
}

void LookForRecord(MapState& m) {
    std::string line = UnfinishedMergeLine(m.dbname);
    std::lock_guard<std::mutex> hold(m.lock);
    m.unfinished = std::move(line);
}

std::string UnfinishedLine(MapState& m) {
    std::lock_guard<std::mutex> hold(m.lock);
    return m.unfinished;
}

MapChange ChangesSince(MapState& m, uint64_t since) {
    std::lock_guard<std::mutex> hold(m.lock);
    MapChange out{m.version, false, {}};
    if (since >= m.version) return out;
    out.all = m.history.empty() || m.history.front().version > since + 1;
    for (const MapChange& c : m.history) {
        if (c.version <= since) continue;
        out.all = out.all || c.all;
        out.rects.insert(out.rects.end(), c.rects.begin(), c.rects.end());
    }
    if (out.all || out.rects.size() > RECTS_MAX) {
        out.all = true;
        out.rects.clear();
    }
    return out;
}

// Looks at the file every POLL. After a change it reads the map once more
// at the next look, so that squares whose write was still under way at the
// first reading (a tile drawn from a half-written window) are seen settled.
void WatchMap(MapState& m) {
    FileStamp seen = StampOf(m.dbname);
    bool again = false;
    std::unique_lock<std::mutex> hold(m.lock);
    while (!m.wake.wait_for(hold, POLL, [&m] { return m.stopping; })) {
        hold.unlock();
        LookForRecord(m);
        FileStamp now = StampOf(m.dbname);
        if (now != seen || again) {
            bool changed = now != seen;
            bool read = ReadMapAgain(m);
            again = changed || !read;
            seen = now;
        }
        hold.lock();
    }
}

void StopWatching(MapState& m) {
    {
        std::lock_guard<std::mutex> hold(m.lock);
        m.stopping = true;
    }
    m.wake.notify_all();
}

}  // namespace vexmoor
