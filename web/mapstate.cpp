#include "mapstate.h"

#include <algorithm>
#include <chrono>

#include "mapaccess.h"
#include "sidefiles.h"

namespace vexmoor {

namespace {

constexpr size_t HISTORY_MAX = 64;  // changes kept for pages that ask
constexpr auto POLL = std::chrono::milliseconds(200);
constexpr int64_t REREAD_BYTES_A_THREAD = int64_t(256) << 20;

}  // namespace

MapNow CurrentMap(MapState& m, View view) {
    std::lock_guard<std::mutex> hold(m.lock);
    const ViewState& v = m.views[int(view)];
    return MapNow{v.pyramid, v.version, m.read};
}

bool ReadMapAgain(MapState& m, bool* settled) {
    const FileStamp before = StampOf(m.dbname);
    OpenedMap file;
    if (!OpenMapFor(MapUse::server_look, m.dbname, file)) return false;
    std::shared_ptr<const MapPyramid> was[VIEWS];
    {
        std::lock_guard<std::mutex> hold(m.lock);
        for (int v = 0; v < VIEWS; v++) was[v] = m.views[v].pyramid;
    }
    ViewChange found[VIEWS];
    // A reading again finds a change or two: it takes fewer threads, as many
    // as keep a large map's reading short (the work is the same).
    const int64_t bytes = MapFileSize(file.h.YY, file.h.XX);
    const int threads = was[0] ? int(std::clamp<int64_t>(bytes / REREAD_BYTES_A_THREAD, 1, m.threads)) : m.threads;
    bool ok = ReadSurvey(file.fd, file.h, threads, m.survey, was, found);
    const bool locked = file.locked;
    file.Close();
    if (!ok) return false;
    if (settled) *settled = locked && StampOf(m.dbname) == before;
    bool news = false;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        m.read = before;
        for (int v = 0; v < VIEWS; v++) {
            if (!found[v].pyramid) continue;
            ViewState& view = m.views[v];
            MapChange change{view.version + 1, found[v].all || found[v].rects.size() > RECTS_MAX, {}};
            if (!change.all) change.rects = std::move(found[v].rects);
            view.pyramid = std::move(found[v].pyramid);
            view.version = change.version;
            view.history.push_back(std::move(change));
            if (view.history.size() > HISTORY_MAX) view.history.pop_front();
            news = true;
        }
    }
    if (news && m.news) m.news();
    return true;
}

bool LookForRecord(MapState& m) {
    std::string line = UnfinishedMergeLine(m.dbname);
    std::lock_guard<std::mutex> hold(m.lock);
    if (line == m.unfinished) return false;
    m.unfinished = std::move(line);
    return true;
}

std::string UnfinishedLine(MapState& m) {
    std::lock_guard<std::mutex> hold(m.lock);
    return m.unfinished;
}

MapChange ChangesSince(MapState& m, View view, uint64_t since) {
    std::lock_guard<std::mutex> hold(m.lock);
    const ViewState& v = m.views[int(view)];
    MapChange out{v.version, false, {}};
    if (since >= v.version) return out;
    out.all = v.history.empty() || v.history.front().version > since + 1;
    for (const MapChange& c : v.history) {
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

// Looks at the file every POLL. A reading that did not see the file settled
// (read without the lock, while a writer that does not wait for it was at
// work, or changed while it was read) is made once more at the next look,
// so that squares whose write was still under way are seen as they end.
void WatchMap(MapState& m) {
    FileStamp seen = StampOf(m.dbname);
    bool again = false;
    std::unique_lock<std::mutex> hold(m.lock);
    while (!m.wake.wait_for(hold, POLL, [&m] { return m.stopping; })) {
        hold.unlock();
        if (LookForRecord(m) && m.news) m.news();
        FileStamp now = StampOf(m.dbname);
        if (now != seen || again) {
            bool settled = false;
            again = !ReadMapAgain(m, &settled) || !settled;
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
