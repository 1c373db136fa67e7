#include "server.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <regex>
#include <thread>

#include "api.h"
#include "cli.h"
#include "connections.h"
#include "drawing.h"
#include "edit.h"
#include "fileio.h"
#include "mapaccess.h"
#include "namefiles.h"
#include "pages.h"
#include "sidefiles.h"
#include "site.h"
#include "structsfile.h"
#include "workers.h"

namespace vexmoor {

namespace {

constexpr int REBUILD_THREADS = 8;            // the pyramid's, at most
constexpr int DRAW_THREADS = 4;               // a tile's or a view's, so that one page's tiles come fast
constexpr int LISTEN_QUEUE = 1024;            // connections not yet accepted (the kernel may hold fewer)
constexpr int LANES_MIN = 4, LANES_MAX = 32;  // slow answers made at once: one a core
constexpr int OPEN_MAX = 4096;                // connections at once, as the descriptors allow
constexpr int SPARE_FDS = 64;                 // descriptors kept for the map, the records and the threads
constexpr ConnectionLimits LIMITS{};
constexpr int WAIT_SECONDS_MAX = 60;  // a page's wait for news
constexpr int TILE_WAIT_MS = 20000;   // for a tile another request draws; then it is drawn again
constexpr size_t TLS_FILE_MAX = size_t(1) << 20;

// Connections held at once: OPEN_MAX, or fewer when the process may not
// open that many descriptors (its soft limit is raised to the hard one
// first, as far as it helps).
int OpenMax() {
    rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return OPEN_MAX / 16;
    const rlim_t want = OPEN_MAX + SPARE_FDS;
    if (r.rlim_cur < want) {
        r.rlim_cur = std::min(want, r.rlim_max);
        setrlimit(RLIMIT_NOFILE, &r);
        getrlimit(RLIMIT_NOFILE, &r);
    }
    return int(std::clamp<rlim_t>(r.rlim_cur > SPARE_FDS ? r.rlim_cur - SPARE_FDS : 0, 16, OPEN_MAX));
}

struct StaticFile {
    std::string type, body;
};

// The routes past the files: a path pattern (its groups go to the request's
// matches), the right it needs, whether its answer is slow work (it draws,
// or reads the file, which may wait for a writer's lock), what answers it;
// for a route whose request may wait (for news, for a tile another request
// draws), for how long and whether what it waits for has come; and for a
// slow one, its answer at once when it has one already.
struct RouteEntry {
    const char* pattern;
    Right needed;
    bool slow;
    Answer (*answer)(Site&, const Request&);
    int (*wait_ms)(const Request&) = nullptr;  // 0: it does not wait
    bool (*ready)(Site&, const Request&) = nullptr;
    bool (*quick)(Site&, const Request&, Answer*) = nullptr;
};

// A page's wait for news: as long as it asks.
int ChangesWait(const Request& req) {
    int64_t seconds;
    return IntParam(req, "wait", 1, WAIT_SECONDS_MAX, &seconds) ? int(seconds * 1000) : 0;
}

int TileWait(const Request&) { return TILE_WAIT_MS; }

// Every route of the players' right answers from ViewOf's map.
const RouteEntry ROUTES[] = {
    {"/api/map", Right::players, false, MapAnswer},
    {R"(/tile/(\d{1,3})/(\d{1,9})/(\d{1,9})\.png)", Right::players, true, TileAnswer, TileWait, TileNotBeingDrawn,
     TileFromCache},
    {"/view\\.png", Right::players, true, ViewAnswer},
    {"/api/legend", Right::players, false, LegendAnswer},
    {R"(/legend/(terrain|structure)/(\d{1,3})\.png)", Right::players, false, SampleAnswer},
    {"/api/square", Right::players, true, SquareAnswer},
    {"/api/search", Right::players, true, SearchAnswer},
    {"/api/changes", Right::players, false, ChangesAnswer, ChangesWait, ChangesReady},
    {"/api/access", Right::players, false, AccessAnswer},
};

struct Served {
    explicit Served(const ServeConfig& config) : site(config) {}
    Site site;
    EditBoard edit;  // with --edit
    std::map<std::string, StaticFile> files;
    std::vector<std::regex> patterns;  // of ROUTES
};

Route Fixed(Answer a) {
    return Route{[a](const Request&) { return a; }, false};
}

// Every request passes the gate (web/access.h) with the right its route
// needs; a path of no route needs the least, so that it says nothing more
// to a request without a token than a route would.
Route RouteOf(Served& s, Request& req) {
    Answer none;
    none.status = 404;
    Route edit;
    Right edit_needs = Right::players;
    const bool editing = s.site.c.edit && EditRouteOf(s.site, s.edit, req, &edit, &edit_needs);
    const auto f = s.files.find(req.path);
    const RouteEntry* entry = nullptr;
    std::smatch m;
    for (size_t k = 0; k < std::size(ROUTES) && f == s.files.end() && !editing && !entry; k++)
        if (std::regex_match(req.path, m, s.patterns[k])) entry = &ROUTES[k];
    Answer instead;
    const Right needed = editing ? edit_needs : entry ? entry->needed : Right::players;
    if (!PassGate(s.site.access, req, needed, &instead)) return Fixed(instead);
    if (editing) return edit;
    // A route that changes the map takes a POST (the gate has seen to it), every other a GET.
    const bool change = entry && entry->needed == Right::edit;
    if (!change && req.method != "GET" && req.method != "HEAD") return Fixed(none);
    if (f != s.files.end()) {
        Answer a;
        a.type = f->second.type;
        a.fixed = f->second.body;
        return Fixed(a);
    }
    if (!entry) return Fixed(none);
    for (size_t g = 1; g < m.size(); g++) req.matches.push_back(m[g].str());
    Site& site = s.site;
    if (Answer ready; entry->quick && entry->quick(site, req, &ready)) return Fixed(std::move(ready));
    auto answer = entry->answer;
    Route route{[&site, answer](const Request& r) { return answer(site, r); }, entry->slow};
    if (int ms = entry->wait_ms ? entry->wait_ms(req) : 0; ms > 0) {
        route.ready = [&site, ready = entry->ready, asked = req] { return ready(site, asked); };
        route.wait_ms = ms;
    }
    return route;
}

// vxname.dat and vxplant.dat, read as the reference sheet reads them; the
// first entry of a number or an abbreviation holds. Without them items show
// by their codes only.
void LoadNames(ItemNames& items) {
    if (FILE* f = std::fopen("vxname.dat", "r")) {
        int number;
        std::string name;
        while (ReadCreatureEntry(f, &number, name)) items.creatures.emplace(int16_t(number), Blanked(name));
        std::fclose(f);
    }
    if (FILE* f = std::fopen("vxplant.dat", "r")) {
        std::string abbr, name;
        while (ReadPlantEntry(f, abbr, name)) items.plants.emplace(abbr, Blanked(name));
        std::fclose(f);
    }
}

void LoadStructs(ItemNames& items) {
    FILE* f = std::fopen("structs.dat", "r");
    if (!f) return;  // items then show without descriptions
    int number;
    std::string rest;
    while (ReadStructEntry(f, &number, rest))
        if (!items.structs.count(number)) items.structs[number] = rest;
    std::fclose(f);
}

// Leaflet, from the installed package: a fixed list of its files, never a
// path taken from a request; and the page's own files.
bool LoadFiles(const std::string& leaflet_dir, bool edit, std::map<std::string, StaticFile>& files,
               std::string* error) {
    struct Want {
        const char* file;
        const char* type;
        bool needed;
    } wants[] = {{"leaflet.js", "application/javascript", true},  {"leaflet.css", "text/css", true},
                 {"images/layers.png", "image/png", false},       {"images/layers-2x.png", "image/png", false},
                 {"images/marker-icon.png", "image/png", false},  {"images/marker-icon-2x.png", "image/png", false},
                 {"images/marker-shadow.png", "image/png", false}};
    for (const Want& w : wants) {
        std::string path = leaflet_dir + "/" + w.file;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            if (!w.needed) continue;
            *error = "Can't read '" + path + "' (Leaflet, from the package libjs-leaflet)";
            return false;
        }
        std::string body;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) body.append(buf, n);
        std::fclose(f);
        files[std::string("/leaflet/") + w.file] = StaticFile{w.type, body};
    }
    files["/"] = StaticFile{"text/html; charset=utf-8", std::string(PAGE_HTML)};
    files["/players"] = files["/"];  // the page, showing the players' map only
    files["/app.js"] = StaticFile{"application/javascript", std::string(PAGE_JS)};
    files["/app.css"] = StaticFile{"text/css", std::string(PAGE_CSS)};
    if (edit) {
        files["/edit.js"] = StaticFile{"application/javascript", std::string(PAGE_EDIT_JS)};
        files["/edit.css"] = StaticFile{"text/css", std::string(PAGE_EDIT_CSS)};
    }
    return true;
}

// The tokens: the file's, else one drawn afresh for each right; without
// tokens, the editing one alone, which the page asks for (/api/access) to
// put in its edits' header.
bool SetUpTokens(const ServeConfig& c, Tokens* t, std::string* error) {
    if (!c.token_file.empty()) return ReadTokens(c.token_file, t, error);
    return NewToken(&t->edit, error) && (!c.tokens || (NewToken(&t->read, error) && NewToken(&t->players, error)));
}

// "Serving NAME at URL": with tokens, the address of the highest right that
// has one, then a line for each other; and once, when the tokens and the
// map would cross a network in the clear, that they would.
void SayWhereServed(const ServeConfig& c, const AccessRules& a, bool loopback) {
    const std::string name = SafeLine(c.dbname);
    if (!a.tokens) {
        std::printf("Serving %s at %s/\n", name.c_str(), a.origin.c_str());
        return;
    }
    const struct {
        const std::string& token;
        const char *label, *page;
    } addresses[] = {{a.given.edit, "Editing", "/"},
                     {a.given.read, "Read-only", "/"},
                     {a.given.players, "Players' map", "/players"}};
    bool first = true;
    for (const auto& at : addresses) {
        if (at.token.empty()) continue;
        const std::string url = a.origin + at.page + "?token=" + at.token;
        if (first) std::printf("Serving %s at %s\n", name.c_str(), url.c_str());
        else std::printf("%s: %s\n", at.label, url.c_str());
        first = false;
    }
    if (!a.tls && !loopback)
        std::printf(
            "Plain HTTP: the tokens and the map cross the network unencrypted (--tls CERT KEY serves over TLS)\n");
}

}  // namespace

int Serve(const ServeConfig& config) {
    // SIGINT and SIGTERM are taken by one thread, which stops the server;
    // every other thread has them blocked. From here on, so that a signal
    // during the start is taken too.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    Served s(config);
    s.site.map.threads = UsableCores(REBUILD_THREADS);
    s.site.draw_threads = UsableCores(DRAW_THREADS);
    std::string error;
    if (!LoadFiles(config.leaflet_dir, config.edit, s.files, &error)) {
        std::printf("%s\n", SafeLine(error).c_str());
        return 1;
    }
    for (const RouteEntry& r : ROUTES) s.patterns.emplace_back(r.pattern);
    LoadStructs(s.site.items);
    LoadNames(s.site.items);
    {
        OpenedMap m;
        if (!OpenMapFor(MapUse::server_look, config.dbname, m)) {
            std::printf("%s\n",
                        SafeLine(m.error.empty() ? "Can't find file '" + config.dbname + "'" : m.error).c_str());
            return 1;
        }
    }
    AccessRules& access = s.site.access;
    access.tokens = config.tokens;
    access.tls = !config.tls_cert.empty();
    HttpService service;
    if (!SetUpTokens(config, &access.given, &error) ||
        (access.tls && (!ReadSmallFile(config.tls_cert, TLS_FILE_MAX, &service.tls_cert, &error) ||
                        !ReadSmallFile(config.tls_key, TLS_FILE_MAX, &service.tls_key, &error)))) {
        std::printf("%s\n", SafeLine(error).c_str());
        return 1;
    }
    if (!ReadMapAgain(s.site.map)) {
        std::printf("Error while reading '%s'\n", SafeLine(config.dbname).c_str());
        return 1;
    }
    LookForRecord(s.site.map);

    int port = 0;
    const int listener = ListenOn(config.address, config.port, LISTEN_QUEUE, &port);
    if (listener < 0) {
        std::printf("Can't listen on %s port %d\n", SafeLine(config.address).c_str(), config.port);
        return 1;
    }
    const bool v6 = config.address.find(':') != std::string::npos;
    access.host = (v6 ? "[" + config.address + "]" : config.address) + ":" + std::to_string(port);
    access.origin = (access.tls ? "https://" : "http://") + access.host;
    access.cookie = "vexmoor-" + std::to_string(port);

    // The pages' waits for news end when a view's new version is out.
    const int bell = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    s.site.map.news = [bell] { Ring(bell); };
    s.site.tiles.done = [bell] { Ring(bell); };
    service.bell = bell;
    service.limits = LIMITS;
    service.limits.lanes = std::max(LANES_MIN, UsableCores(LANES_MAX));
    service.limits.open_max = OpenMax();
    service.headers = {{"X-Content-Type-Options", "nosniff"},
                       {"X-Frame-Options", "DENY"},
                       {"Referrer-Policy", "no-referrer"},
                       {"Content-Security-Policy",
                        "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
                        "frame-ancestors 'none'"}};
    service.route = [&s](Request& req) { return RouteOf(s, req); };

    const bool loopback = ListensOnLoopback(listener);
    service.started = [&] {
        SayWhereServed(config, access, loopback);
        ReportMapWarnings(config.dbname, stdout);
        std::fflush(stdout);
    };

    std::thread watcher([&s] { WatchMap(s.site.map); });
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        timespec wait{0, 200 * 1000 * 1000};
        while (!stop)
            if (sigtimedwait(&stop_signals, nullptr, &wait) > 0) stop = true;
    });
    const bool clean = ServeConnections(listener, service, stop, &error);
    stop = true;
    stopper.join();
    StopWatching(s.site.map);
    watcher.join();
    if (bell >= 0) close(bell);
    if (!clean) std::printf("%s\n", error.c_str());
    return clean ? 0 : 1;
}

}  // namespace vexmoor
