// The server as a browser meets it: HTTP against a running drawgrid --serve.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "connections.h"
#include "mapwindow.h"
#include "mergerecord.h"
#include "searches.h"
#include "server.h"

namespace vexmoor {

namespace {

// 20 x 10 squares: terrain (x + y) % 10; items and a numbered structure on (1, 2).
std::string TestMap() {
    return MapBytes(20, 10, [](int x, int y) {
        if (x == 1 && y == 2) return Sq(1, SCOUTED | 3, 17, 901, 2003);
        return Sq((x + y) % 10);
    });
}

// A connection to the server on 127.0.0.1, its reads bounded by `seconds`;
// -1 when it cannot connect.
int Connect(int port, int seconds = 10) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    return -1;
}

bool Send(int fd, const std::string& bytes) {
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Reads one answer of a kept-alive connection: its head and a body of its
// Content-Length. The status line, or empty.
std::string ReadAnswer(int fd) {
    std::string in;
    char buf[4096];
    ssize_t n;
    size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0)
        in.append(buf, size_t(n));
    if (end == std::string::npos) return "";
    size_t at = in.find("Content-Length: ");
    size_t body = at == std::string::npos ? 0 : std::stoul(in.substr(at + 16));
    while (in.size() < end + 4 + body && (n = recv(fd, buf, sizeof buf, 0)) > 0) in.append(buf, size_t(n));
    return in.substr(0, in.find("\r\n"));
}

constexpr char CLOSED[] = "(closed)";  // what Raw says of a connection closed without an answer

// The status line of the answer to `request` sent on a connection of its
// own; CLOSED when the server closes the connection without one, empty when
// nothing comes within the connection's read bound.
std::string Raw(int port, const std::string& request) {
    int fd = Connect(port);
    std::string reply;
    ssize_t n = -1;
    if (fd >= 0 && Send(fd, request)) {
        char buf[4096];
        while (reply.find("\r\n") == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0)
            reply.append(buf, size_t(n));
    }
    if (fd >= 0) close(fd);
    if (reply.empty() && (n == 0 || (n < 0 && errno == ECONNRESET))) return CLOSED;
    return reply.substr(0, reply.find("\r\n"));
}

TEST(DrawgridServer, ServesItsOwnRoutesOnly) {
    ServerRun s(DataFiles(TestMap()));
    ASSERT_EQ(s.first_line, "Serving vxmap.dat at http://" + s.Host() + "/\n");
    auto c = s.Client();
    struct Case {
        std::string path;
        int status;
        std::string type;
    } cases[] = {
        {"/", 200, "text/html"},
        {"/app.js", 200, "application/javascript"},
        {"/app.css", 200, "text/css"},
        {"/leaflet/leaflet.js", 200, "application/javascript"},
        {"/leaflet/leaflet.css", 200, "text/css"},
        {"/api/map", 200, "application/json"},
        {"/tile/0/0/0.png", 200, "image/png"},
        {"/api/square?x=19&y=9", 200, "application/json"},
        {"/view.png?z=1&x=0&y=0&w=20&h=30", 200, "image/png"},
        {"/view.png?z=1&x=0&y=0&w=20&h=30&colors=map", 200, "image/png"},
        {"/tile/0/0/0.png?colors=map", 200, "image/png"},
        {"/api/legend", 200, "application/json"},
        {"/legend/terrain/255.png?colors=map", 200, "image/png"},
        {"/legend/structure/63.png", 200, "image/png"},
        {"/leaflet/leaflet.min.js", 404, ""},
        {"/leaflet/xleaflet.js", 404, ""},
        {"/etc/passwd", 404, ""},
        {"/vxmap.dat", 404, ""},
        {"/tile/30/0/0.png", 404, ""},
        {"/tile/0/1/0.png", 404, ""},
        {"/tile/0/-1/0.png", 404, ""},
        {"/tile/3/0/99999999.png", 404, ""},
        {"/tile/0/0/0.png/", 404, ""},
        {"/api/square?x=20&y=0", 400, ""},
        {"/api/square?x=-1&y=0", 400, ""},
        {"/api/square?x=1", 400, ""},
        {"/api/square?x=1x&y=2", 400, ""},
        {"/view.png?z=0&x=0&y=0&w=5000&h=10", 400, ""},
        {"/api/changes?since=abc", 400, ""},
        {"/api/search", 400, ""},
        {"/tile/0/0/0.png?colors=grey", 400, ""},
        {"/view.png?z=1&x=0&y=0&w=20&h=30&colors=", 400, ""},
        {"/legend/terrain/256.png", 404, ""},
        {"/legend/structure/64.png", 404, ""},
        {"/legend/terrain/1.png?colors=x", 400, ""},
        {"/legend/item/1.png", 404, ""},
    };
    for (const Case& k : cases) {
        auto r = c.Get(k.path);
        ASSERT_TRUE(r) << k.path;
        EXPECT_EQ(r->status, k.status) << k.path;
        if (k.status == 200) {
            EXPECT_EQ(r->get_header_value("Content-Type").substr(0, k.type.size()), k.type) << k.path;
        }
    }
    EXPECT_EQ(c.Get("/leaflet/leaflet.js")->body, ReadFile(VEXMOOR_LEAFLET_DIR "/leaflet.js"));
    EXPECT_NE(c.Get("/")->body.find("/leaflet/leaflet.js"), std::string::npos);
    EXPECT_EQ(s.Stop(), 0);
}

TEST(DrawgridServer, ATilesPixelsAreItsSquares) {
    ServerRun s(DataFiles(TestMap()));
    auto c = s.Client();
    auto meta = c.Get("/api/map");
    ASSERT_TRUE(meta);
    EXPECT_NE(meta->body.find("\"width\":20,\"height\":10,\"zmax\":3,\"squarePx\":64"), std::string::npos)
        << meta->body;
    const Rgb colours[10] = {{0, 0, 0},   {255, 255, 85}, {85, 255, 85}, {170, 85, 0},    {170, 0, 170},
                             {0, 170, 0}, {170, 0, 0},    {255, 85, 85}, {170, 170, 170}, {0, 0, 170}};
    // The deepest zoom, 64 pixels a square: tile (1, 0) holds squares 4 to 7 of rows 0 to 3.
    Picture deep = DecodePng(c.Get("/tile/3/1/0.png")->body);
    ASSERT_EQ(deep.width, 256);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(deep.At(64 * i + 48, 64 * j + 48), colours[(4 + i + j) % 10]) << i << j;
    // The whole map at zoom 0, 8 pixels a square; past the map the tile is clear.
    Picture whole = DecodePng(c.Get("/tile/0/0/0.png")->body);
    EXPECT_EQ(whole.At(8 * 13 + 4, 8 * 6 + 4), colours[9]);
    EXPECT_EQ(whole.Alpha(8 * 13 + 4, 8 * 6 + 4), 255);
    EXPECT_EQ(whole.Alpha(200, 20), 0);
    EXPECT_EQ(whole.Alpha(20, 100), 0);
}

TEST(DrawgridServer, AnswersOnlyRequestsForItsOwnAddress) {
    ServerRun s(DataFiles(TestMap()));
    auto c = s.Client();
    struct Case {
        std::string host;
        int status;
    } cases[] = {{s.Host(), 200},
                 {"localhost:" + std::to_string(s.port), 403},
                 {"evil.example", 403},
                 {"evil.example:" + std::to_string(s.port), 403},
                 {"127.0.0.1:" + std::to_string(s.port + 1), 403},
                 {"127.0.0.1", 403}};
    for (const Case& k : cases) {
        auto r = c.Get("/api/map", httplib::Headers{{"Host", k.host}});
        ASSERT_TRUE(r) << k.host;
        EXPECT_EQ(r->status, k.status) << k.host;
        if (k.status != 200) {
            EXPECT_EQ(r->body.find("width"), std::string::npos);
        }
    }
    EXPECT_EQ(Raw(s.port, "GET /api/map HTTP/1.0\r\n\r\n"), "HTTP/1.1 403 Forbidden");  // no Host at all
    // A client that closes its side once it has sent its request still gets the answer.
    int fd = Connect(s.port);
    ASSERT_TRUE(Send(fd, "GET /api/map HTTP/1.1\r\nHost: " + s.Host() + "\r\n\r\n"));
    shutdown(fd, SHUT_WR);
    EXPECT_EQ(ReadAnswer(fd), "HTTP/1.1 200 OK");
    close(fd);
    // Two Host headers name no one host, whichever comes first.
    for (const std::string& other : {std::string("evil.example"), s.Host()}) {
        EXPECT_EQ(Raw(s.port, "GET /api/map HTTP/1.1\r\nHost: " + s.Host() + "\r\nHost: " + other + "\r\n\r\n"),
                  "HTTP/1.1 400 Bad Request")
            << other;
        EXPECT_EQ(Raw(s.port, "GET /api/map HTTP/1.1\r\nHost: " + other + "\r\nHost: " + s.Host() + "\r\n\r\n"),
                  "HTTP/1.1 400 Bad Request")
            << other;
    }
}

// What is not a request is refused, by the library's own parser where it
// sees it first (a request line without a target closes the connection; a
// version it does not speak is 505), and the server goes on.
TEST(DrawgridServer, MalformedRequestsAreRefusedAndTheServerGoesOn) {
    ServerRun s(DataFiles(TestMap()));
    const std::string host = "Host: " + s.Host() + "\r\n";
    struct Case {
        std::string request, status;
    } cases[] = {
        {"GARBAGE\r\n\r\n", CLOSED},
        {"GET\r\n\r\n", CLOSED},
        {"GET /api/map HTTP/9.9\r\n" + host + "\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
        {"GET /" + std::string(10000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 414 URI Too Long"},
        {"GET /api/map HTTP/1.1\r\n" + host + "X-Long: " + std::string(10000, 'b') + "\r\n\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"GET /api/map HTTP/1.1\r\n" + host + "X-Long: " + std::string(20000, 'b') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"POST /api/map HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n", "HTTP/1.1 413 Content Too Large"},
    };
    for (const Case& c : cases) EXPECT_EQ(Raw(s.port, c.request), c.status) << c.request.substr(0, 24);
    auto r = s.Client().Get("/api/map");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(s.Stop(), 0);
}

TEST(DrawgridServer, ASquaresItemsAndASearch) {
    ServerRun s(DataFiles(TestMap()));
    auto c = s.Client();
    std::string sq = c.Get("/api/square?x=1&y=2")->body;
    for (const char* want :
         {"\"terrain\":{\"abbr\":\"Be\",\"name\":\"Beach\"}", "\"structure\":{\"abbr\":\"Ca\",\"name\":\"Castle\"}",
          "\"scouted\":true", "{\"code\":17,\"kind\":\"creature\",\"text\":\"17\",\"name\":\"creature 17\"}",
          "{\"code\":901,\"kind\":\"plant\",\"text\":\"Ash\",\"name\":\"plant Ash\"}",
          "\"text\":\"!3\",\"name\":\"numbered structure 3: Abbey of Saint Morwen\"",
          "{\"system\":\"Grid\",\"x\":1,\"y\":2}", "{\"system\":\"Harbour\",\"x\":-8,\"y\":3}",
          "{\"system\":\"Survey\",\"x\":-35,\"y\":-23}"})
        EXPECT_NE(sq.find(want), std::string::npos) << want << " in " << sq;
    struct Case {
        std::string q, want;
    } cases[] = {{"17", "\"total\":1,\"matches\":[[1,2]]"},
                 {"Ca", "\"total\":1,\"matches\":[[1,2]]"},
                 {"!3", "\"total\":1,\"matches\":[[1,2]]"},
                 {"Oak", "\"total\":0,\"matches\":[]"},
                 {"zz", "\"error\":\"Unrecognized target\""}};
    for (const Case& k : cases) {
        auto r = c.Get("/api/search", httplib::Params{{"q", k.q}}, httplib::Headers{});
        ASSERT_TRUE(r);
        EXPECT_NE(r->body.find(k.want), std::string::npos) << k.q << ": " << r->body;
    }
}

// With vxname.dat and vxplant.dat beside the map, items and targets are
// named as the reference sheet names them; the legend lists what the map has.
TEST(DrawgridServer, NamesFromTheReferenceSheetsFiles) {
    std::map<std::string, std::string> files = DataFiles(MapBytes(3, 2, [](int x, int y) {
        // terrain.dat has 14 terrains and 21 structures: (2 1) is past them
        // but within the tables, (0 1) outside the tables.
        return x == 1 ? Sq(9, 3, 13, 911, 1005) : y == 0 ? Sq(2) : x == 2 ? Sq(14, 25) : Sq(20, 40);
    }));
    for (const char* f : {"vxname.dat", "vxplant.dat"}) files[f] = ReadFile(SourcePath(std::string("data/") + f));
    ServerRun s(files);
    auto c = s.Client();
    std::string sq = c.Get("/api/square?x=1&y=0")->body;
    for (const char* want :
         {"\"text\":\"13\",\"name\":\"creature 13: Grey seal\"", "\"text\":\"Thy\",\"name\":\"plant Thy: Wild thyme\"",
          "\"text\":\"*5\",\"name\":\"plant or thing number 5\""})
        EXPECT_NE(sq.find(want), std::string::npos) << want << " in " << sq;
    EXPECT_NE(c.Get("/api/square?x=2&y=1")
                  ->body.find("\"terrain\":{\"abbr\":\"\",\"name\":\"terrain 14\"},\"structure\":{\"abbr\":\"\","
                              "\"name\":\"structure 25\"}"),
              std::string::npos);
    EXPECT_NE(c.Get("/api/square?x=0&y=1")
                  ->body.find("\"terrain\":{\"abbr\":\"??\",\"name\":\"terrain 20\"},\"structure\":{\"abbr\":\"??\","
                              "\"name\":\"structure 40\"}"),
              std::string::npos);
    struct Case {
        std::string q, name;
    } cases[] = {{"13", "creature 13: Grey seal"},
                 {"Thy", "plant Thy: Wild thyme"},
                 {"Oak", "plant Oak"},
                 {"Ca", "Castle"},
                 {"!3", "numbered structure 3: Abbey of Saint Morwen"}};
    for (const Case& k : cases)
        EXPECT_NE(c.Get("/api/search", httplib::Params{{"q", k.q}}, httplib::Headers{})
                      ->body.find("\"name\":\"" + k.name + "\",\"total\":"),
                  std::string::npos)
            << k.q;
    std::string legend = c.Get("/api/legend")->body;
    for (const char* want : {"{\"code\":2,\"abbr\":\"Me\",\"name\":\"Meadow\",\"present\":true}",
                             "{\"code\":1,\"abbr\":\"Be\",\"name\":\"Beach\",\"present\":false}",
                             "{\"code\":3,\"abbr\":\"Ca\",\"name\":\"Castle\",\"present\":true}",
                             "{\"code\":14,\"abbr\":\"\",\"name\":\"Terrain 14\",\"present\":true}",
                             "{\"code\":20,\"abbr\":\"??\",\"name\":\"Terrain 20\",\"present\":true}",
                             "{\"code\":25,\"abbr\":\"\",\"name\":\"Structure 25\",\"present\":true}",
                             "{\"code\":40,\"abbr\":\"??\",\"name\":\"Structure 40\",\"present\":true}"})
        EXPECT_NE(legend.find(want), std::string::npos) << want << " in " << legend;
}

// The editor writes a window back while the page is open: the changed
// squares' tiles come out new, and the page learns which ones to fetch.
TEST(DrawgridServer, AChangeOfTheFileShowsInTheNextTile) {
    ServerRun s(DataFiles(TestMap()));
    auto c = s.Client();
    auto Version = [&c](uint64_t since) {
        std::string j = c.Get("/api/changes?since=" + std::to_string(since))->body;
        return std::make_pair(std::stoull(j.substr(j.find(':') + 1)), j);
    };
    uint64_t v0 = Version(0).first;
    EXPECT_EQ(DecodePng(c.Get("/tile/3/0/0.png")->body).At(64 * 2 + 48, 64 * 3 + 48), (Rgb{0, 170, 0}));

    MapWindow win;
    win.dbname = s.dir / "vxmap.dat";
    ASSERT_TRUE(ReadMap(win, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    win.mapwin[2][3].ter = 9;  // water
    std::string error;
    ASSERT_TRUE(WriteMap(win, 0, 0, nullptr, &error)) << error;

    std::pair<uint64_t, std::string> now{v0, ""};
    for (int k = 0; k < 200 && now.first == v0; k++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now = Version(v0);
    }
    ASSERT_GT(now.first, v0);
    EXPECT_NE(now.second.find("\"all\":false,\"rects\":[[0,0,20,10]]"), std::string::npos) << now.second;
    EXPECT_EQ(DecodePng(c.Get("/tile/3/0/0.png")->body).At(64 * 2 + 48, 64 * 3 + 48), (Rgb{0, 0, 170}));
}

// A page that waits for news holds no thread: fifty wait while a normal
// request is answered, and another program's write ends every wait with the
// new version and the squares it changed. A merge record that appears ends
// the wait of a page that says it shows none (and no other); a wait with no
// news ends when its time is up, with the version it had.
TEST(DrawgridServer, PagesThatWaitForNewsHearOfAChange) {
    ServerRun s(DataFiles(TestMap()));
    ASSERT_GT(s.port, 0);
    auto c = s.Client();
    const std::string v0 = std::to_string(std::stoull(c.Get("/api/changes?since=0")->body.substr(11)));
    const std::string none = "{\"version\":" + v0 + ",\"unfinished\":null,\"all\":false,\"rects\":[]}";
    EXPECT_EQ(c.Get("/api/changes?since=" + v0 + "&wait=1")->body, none);
    constexpr int PAGES = 50;
    std::vector<std::string> heard(PAGES);
    std::atomic<int> answered{0};
    std::vector<std::thread> pages;
    for (int k = 0; k < PAGES; k++)
        pages.emplace_back([&, k] {
            auto r = s.Client().Get("/api/changes?since=" + v0 + "&wait=60");
            heard[size_t(k)] = r ? r->body : "(none)";
            answered++;
        });
    std::string said;
    std::thread banner([&] {
        auto r = s.Client().Get("/api/changes?since=" + v0 + "&wait=60&unfinished=0");
        said = r ? r->body : "(none)";
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // they are all asking now
    EXPECT_EQ(c.Get("/api/map")->status, 200);
    EXPECT_EQ(answered, 0);
    OwnRecord record;
    std::string error;
    ASSERT_TRUE(RecordStoppedRun(s.dir / "vxmap.dat", "mergeblk part.dat vxmap.dat 0 0 0 0 5 5 over", record, &error))
        << error;
    banner.join();
    EXPECT_NE(said.find("\"unfinished\":\"'vxmap.dat' holds an unfinished merge"), std::string::npos) << said;
    ASSERT_TRUE(RemoveOwnRecord(record));
    ASSERT_TRUE(WriteSquare(s.dir / "vxmap.dat", 3, 4, Sq(9), &error)) << error;
    for (std::thread& t : pages) t.join();
    const std::string v1 = std::to_string(std::stoull(v0) + 1);
    for (const std::string& h : heard)
        EXPECT_EQ(h, "{\"version\":" + v1 + ",\"unfinished\":null,\"all\":false,\"rects\":[[0,0,20,10]]}");
}

// Pages that follow the map ask their search again after each change, all at
// once: one scan answers them all, and a search the map could not answer is
// made again.
TEST(ServerSearches, OneScanAnswersTheSameSearchAskedAtOnce) {
    SearchCache cache;
    std::atomic<int> made{0};
    std::atomic<bool> go{false};
    const SearchKey key{"17", 0, 0, 5};
    std::vector<std::string> got(8);
    std::vector<std::thread> asking;
    for (size_t k = 0; k < got.size(); k++)
        asking.emplace_back([&, k] {
            while (!go) std::this_thread::yield();
            got[k] = Searched(cache, key, [&](std::string* body) {
                made++;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a scan takes a while
                *body = "found";
                return true;
            });
        });
    go = true;
    for (std::thread& t : asking) t.join();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(got, std::vector<std::string>(8, "found"));
    SearchKey later = key;
    later.version++;
    auto unread = [&](std::string* body) {
        made++;
        *body = "The map cannot be read now";
        return false;
    };
    for (int k = 0; k < 2; k++) EXPECT_EQ(Searched(cache, later, unread), "The map cannot be read now");
    EXPECT_EQ(made, 3);
}

// Browser tabs keep connections open between requests, and a local program
// may send its request a line every two seconds: neither keeps a normal
// request waiting, and a head that takes longer than a few seconds is cut off.
TEST(DrawgridServer, IdleAndSlowClientsDoNotStallIt) {
    ServerRun s(DataFiles(TestMap()));
    ASSERT_GT(s.port, 0);
    const std::string get = "GET /api/map HTTP/1.1\r\nHost: " + s.Host() + "\r\n\r\n";
    std::vector<int> idle, slow;
    for (int k = 0; k < 30; k++) {  // kept alive after one answer, then silent
        idle.push_back(Connect(s.port));
        ASSERT_TRUE(Send(idle.back(), get));
        ASSERT_EQ(ReadAnswer(idle.back()), "HTTP/1.1 200 OK");
    }
    for (int k = 0; k < 14; k++) {
        slow.push_back(Connect(s.port, 4));
        ASSERT_TRUE(Send(slow.back(), "GET /api/map HTTP/1.1\r\n"));
    }
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 3; round++) {
        const auto asked = std::chrono::steady_clock::now();
        auto r = s.Client().Get("/api/map");
        ASSERT_TRUE(r) << round;
        EXPECT_EQ(r->status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2)) << round;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        for (int fd : slow) Send(fd, "X-Slow: " + std::to_string(round) + "\r\n");
    }
    // Six seconds on, every slow head has been cut off: the connection is
    // closed, not waiting (a read that waits 4 s gives EAGAIN).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    for (int fd : slow) {
        char c;
        errno = 0;
        ssize_t n = recv(fd, &c, 1, 0);
        EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << n << " " << std::strerror(errno);
        close(fd);
    }
    for (int fd : idle) close(fd);
}

// Bodies sent a byte every half second, and clients that each ask for 30
// views of 1024 x 1024 at once and read none of them, hold no worker: a
// normal request beside 200 of the one and 40 of the other is answered (the
// bound tells an answer from a stall; bench/drawgrid measures the time).
TEST(DrawgridServer, SlowBodiesAndClientsThatNeverReadDoNotStallIt) {
    ServerRun s(
        DataFiles(MapBytes(100, 100, [](int x, int y) { return Sq((x + y) % 14, (x * y) % 5, 17, 901, 2003); })));
    ASSERT_GT(s.port, 0);
    const std::string host = "Host: " + s.Host() + "\r\n";
    std::vector<int> bodies, silent;
    for (int k = 0; k < 200; k++) {
        bodies.push_back(Connect(s.port));
        ASSERT_TRUE(Send(bodies.back(), "POST /api/map HTTP/1.1\r\n" + host + "Content-Length: 1000\r\n\r\n"));
    }
    std::string views;
    for (int k = 0; k < 30; k++)
        views += "GET /view.png?z=5&x=" + std::to_string(64 * k) + "&y=0&w=1024&h=1024 HTTP/1.1\r\n" + host + "\r\n";
    for (int k = 0; k < 40; k++) {
        silent.push_back(Connect(s.port));
        ASSERT_TRUE(Send(silent.back(), views));
    }
    std::atomic<bool> answered{false};
    std::thread dribble([&] {
        while (!answered) {
            for (int fd : bodies) Send(fd, "x");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    const auto asked = std::chrono::steady_clock::now();
    auto r = s.Client().Get("/api/map");
    const auto took = std::chrono::steady_clock::now() - asked;
    answered = true;
    dribble.join();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_LT(took, std::chrono::seconds(10));
    for (int fd : bodies) close(fd);
    for (int fd : silent) close(fd);
}

// Answers made and not yet taken by their clients are bounded: past the
// bound a slow request is told to come back, and once the client that held
// the bytes is gone the next one is made again.
TEST(ServerConnections, AnswersWaitingForTheirClientsAreBounded) {
    HttpService service;
    service.limits.waiting_max = size_t(8) << 20;
    service.route = [](Request& req) {
        if (req.path != "/big") return Route{[](const Request&) { return TextAnswer(200, "ok"); }, false};
        return Route{[](const Request&) { return TextAnswer(200, std::string(size_t(16) << 20, 'x')); }, true};
    };
    int port = 0;
    const int listener = ListenOn("127.0.0.1", 0, 16, &port);
    ASSERT_GE(listener, 0);
    std::atomic<bool> stop{false};
    std::string error;
    std::thread server([&] { ServeConnections(listener, service, stop, &error); });
    const std::string big = "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";

    // A client that reads nothing: at most the sockets' buffers of its 16 MiB leave the server.
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(holder, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_TRUE(Send(holder, big));
    std::string status;
    for (int k = 0; k < 100 && status != "HTTP/1.1 503 Service Unavailable"; k++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int fd = Connect(port);
        ASSERT_TRUE(Send(fd, big));
        status = ReadAnswer(fd);
        close(fd);
    }
    EXPECT_EQ(status, "HTTP/1.1 503 Service Unavailable");
    int quick = Connect(port);
    ASSERT_TRUE(Send(quick, "GET /small HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(ReadAnswer(quick), "HTTP/1.1 200 OK");  // what is made on the event thread is answered
    close(quick);

    close(holder);
    for (int k = 0; k < 100 && status != "HTTP/1.1 200 OK"; k++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int fd = Connect(port);
        ASSERT_TRUE(Send(fd, big));
        status = ReadAnswer(fd);
        close(fd);
    }
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    stop = true;
    server.join();
    EXPECT_EQ(error, "");
}

// Connections that come faster than they are accepted wait in a queue of
// at least 128 (ss shows a listening socket's queue as its Send-Q).
TEST(DrawgridServer, ItsListenQueueHoldsManyConnections) {
    ServerRun s(DataFiles(TestMap()));
    ASSERT_GT(s.port, 0);
    const std::string out = s.dir / "ss.out";
    ASSERT_EQ(std::system(("ss -Hltn 'sport = :" + std::to_string(s.port) + "' > " + out).c_str()), 0);
    std::ifstream in(out);
    std::string state;
    long queued = 0, queue = 0;
    ASSERT_TRUE(in >> state >> queued >> queue) << ReadFile(out);
    EXPECT_GE(queue, 128);
}

// A 4096 x 4096 view at the deepest zoom is 64 MiB of pixels: many asked at
// once are drawn a few at a time, the others told to come back.
TEST(DrawgridServer, ManyLargeViewsAtOnceStayWithinMemory) {
    ServerRun s(
        DataFiles(MapBytes(100, 100, [](int x, int y) { return Sq((x + y) % 14, (x * y) % 5, 17, 901, 2003); })));
    ASSERT_GT(s.port, 0);
    auto meta = s.Client().Get("/api/map");
    ASSERT_TRUE(meta);
    ASSERT_NE(meta->body.find("\"zmax\":5,"), std::string::npos) << meta->body;
    constexpr int VIEWS = 32;
    std::vector<int> status(VIEWS, 0);
    std::vector<std::string> retry(VIEWS);
    std::vector<std::thread> clients;
    for (int k = 0; k < VIEWS; k++)
        clients.emplace_back([&, k] {
            auto r = s.Client().Get("/view.png?z=5&x=0&y=0&w=4096&h=4096");
            if (!r) return;
            status[size_t(k)] = r->status;
            retry[size_t(k)] = r->get_header_value("Retry-After");
        });
    for (std::thread& t : clients) t.join();
    int drawn = 0, later = 0;
    for (int k = 0; k < VIEWS; k++) {
        if (status[size_t(k)] == 200) drawn++;
        if (status[size_t(k)] == 503) {
            later++;
            EXPECT_FALSE(retry[size_t(k)].empty()) << k;
        }
    }
    EXPECT_GE(drawn, 1);
    EXPECT_GE(later, 1);
    EXPECT_EQ(drawn + later, VIEWS);
    // The server's peak of resident memory.
    std::ifstream proc("/proc/" + std::to_string(s.pid) + "/status");
    std::string line;
    long peak_kib = -1;
    while (std::getline(proc, line))
        if (line.rfind("VmHWM:", 0) == 0) peak_kib = std::stol(line.substr(6));
    ASSERT_GT(peak_kib, 0);
    EXPECT_LT(peak_kib, 512 * 1024);
}

// While a record of an unfinished merge lies beside the map, /api/map and
// /api/changes carry its line and the page has a place to show it; once the
// record is gone, they say null.
TEST(DrawgridServer, SaysWhileTheMapHoldsAnUnfinishedMerge) {
    const std::string command = "mergeblk part.dat vxmap.dat 0 0 0 0 5 5 over";
    OwnRecord record;
    ServerRun s(DataFiles(TestMap()), [&command, &record](const std::string& dir) {
        std::string error;
        ASSERT_TRUE(RecordStoppedRun(dir + "/vxmap.dat", command, record, &error)) << error;
    });
    ASSERT_GT(s.port, 0);
    auto c = s.Client();
    const std::string said =
        "\"unfinished\":\"'vxmap.dat' holds an unfinished merge (" + command + "): run it again to finish it\"";
    EXPECT_NE(c.Get("/api/map")->body.find(said), std::string::npos) << c.Get("/api/map")->body;
    EXPECT_NE(c.Get("/api/changes?since=0")->body.find(said), std::string::npos);
    EXPECT_NE(c.Get("/")->body.find("id=\"unfinished\""), std::string::npos);

    ASSERT_TRUE(RemoveOwnRecord(record));
    std::string now;
    for (int k = 0; k < 100; k++) {
        now = c.Get("/api/changes?since=0")->body;
        if (now.find("\"unfinished\":null") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(now.find("\"unfinished\":null"), std::string::npos) << now;
    EXPECT_NE(c.Get("/api/map")->body.find("\"unfinished\":null"), std::string::npos);
}

// A tile drawn once is sent again from memory while the map's version is
// the same: with the file gone for a moment, it still comes, and one never
// drawn (another tile, or the same in other colours) cannot be drawn.
TEST(DrawgridServer, ATileDrawnOnceIsSentAgainNotDrawn) {
    ServerRun s(DataFiles(TestMap()));
    auto c = s.Client();
    auto first = c.Get("/tile/3/1/0.png");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    ASSERT_EQ(rename((s.dir / "vxmap.dat").c_str(), (s.dir / "away.dat").c_str()), 0);
    auto again = c.Get("/tile/3/1/0.png");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(again->body, first->body);
    EXPECT_EQ(c.Get("/tile/3/2/0.png")->status, 503);
    EXPECT_EQ(c.Get("/tile/3/1/0.png?colors=map")->status, 503);
    ASSERT_EQ(rename((s.dir / "away.dat").c_str(), (s.dir / "vxmap.dat").c_str()), 0);
}

TEST(DrawgridServer, StopsCleanlyOnASignal) {
    for (int sig : {SIGTERM, SIGINT}) {
        ServerRun s(DataFiles(TestMap()));
        ASSERT_GT(s.port, 0);
        ASSERT_TRUE(s.Client().Get("/api/map"));
        EXPECT_EQ(s.Stop(sig), 0) << sig;
    }
}

TEST(DrawgridServer, ListensWhereItIsTold) {
    ServerRun s(DataFiles(TestMap()), {}, {"0", "--listen", "127.0.0.2"});
    s.address = "127.0.0.2";
    const std::string at = "Serving vxmap.dat at http://" + s.Host() + "/?token=";
    ASSERT_EQ(s.first_line.substr(0, at.size()), at);
    auto c = s.Client();
    const std::string token = s.Token(0);
    EXPECT_EQ(c.Get("/api/map", Bearer(token))->status, 200);
    EXPECT_EQ(c.Get("/api/map")->status, 401);  // a token is needed off the default address
    httplib::Headers elsewhere = Bearer(token);
    elsewhere.emplace("Host", "127.0.0.1:" + std::to_string(s.port));
    EXPECT_EQ(c.Get("/api/map", elsewhere)->status, 403);
    httplib::Client other("127.0.0.1", s.port);
    other.set_connection_timeout(2);
    EXPECT_FALSE(other.Get("/api/map"));  // nothing listens on 127.0.0.1

    // The same port again: it cannot listen, and says so.
    ServerRun second(DataFiles(TestMap()), {}, {std::to_string(s.port), "--listen", "127.0.0.2"});
    EXPECT_EQ(second.first_line, "Can't listen on 127.0.0.2 port " + std::to_string(s.port) + "\n");
    EXPECT_EQ(second.Stop(0), 1);
    EXPECT_EQ(s.Stop(), 0);
}

TEST(DrawgridServer, AMissingDatabaseStopsItAtTheStart) {
    std::map<std::string, std::string> files = DataFiles();
    ServerRun s(files);
    EXPECT_EQ(s.first_line, "Can't find file 'vxmap.dat'\n");
    EXPECT_EQ(s.Stop(0), 1);
}

// A database name from setup.txt reaches the terminal as one line that sends
// no command, whatever bytes the file gives it.
TEST(DrawgridServer, NamesFromSetupShowAsOneSafeLine) {
    const std::string name = "\x1b]0;T\x07\x1b[2J\rx.dat", shown = "?]0;T??[2J?x.dat";
    struct Case {
        bool present;  // a map under that name
        std::string first_line_begins;
        int status;
    } cases[] = {
        {false, "Can't find file '" + shown + "'\n", 1},
        {true, "Serving " + shown + " at http://127.0.0.1:", 0},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files = DataFiles();
        files["setup.txt"] = "DBAS: " + name + "\n";
        if (c.present) files[name] = TestMap();
        ServerRun s(files);
        EXPECT_EQ(s.first_line.substr(0, c.first_line_begins.size()), c.first_line_begins);
        EXPECT_EQ(s.Stop(c.present ? SIGTERM : 0), c.status);
    }
}

}  // namespace

namespace {

// A downloaded view reads at most 2^24 squares from the file; farther out it
// comes from the pyramid, which reads none.
TEST(DrawgridServer, ADownloadedViewIsBounded) {
    // 4100 x 4100 squares, sparse: zoom 11 draws 64 pixels a square, zoom 5
    // one pixel a square, zoom 4 one for 2 x 2 (from the file), zoom 3 one
    // for 4 x 4 (the pyramid's finest cells).
    ServerRun s(DataFiles(), [](const std::string& dir) {
        WriteFile(dir + "/vxmap.dat", std::string("\x04\x10\x04\x10", 4));
        ASSERT_EQ(truncate((dir + "/vxmap.dat").c_str(), MapFileSize(4100, 4100)), 0);
    });
    ASSERT_GT(s.port, 0) << s.first_line;
    auto c = s.Client();
    struct Case {
        std::string view;
        int status;
    } cases[] = {{"z=5&x=0&y=0&w=4096&h=1024", 200},      {"z=5&x=0&y=0&w=4096&h=4096", 400},
                 {"z=4&x=0&y=0&w=2048&h=2048", 200},      {"z=4&x=0&y=0&w=2049&h=2048", 400},
                 {"z=3&x=0&y=0&w=1025&h=1025&q=17", 200}, {"z=11&x=0&y=0&w=4096&h=4096", 200}};
    for (const Case& k : cases) {
        auto r = c.Get("/view.png?" + k.view);
        ASSERT_TRUE(r) << k.view;
        EXPECT_EQ(r->status, k.status) << k.view;
    }
}

}  // namespace

}  // namespace vexmoor
