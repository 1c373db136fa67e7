// The page in a real browser: Debian's chromium, headless, driven through
// chromedriver's WebDriver interface (JSON over HTTP on 127.0.0.1).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "mapwindow.h"
#include "mergerecord.h"
#include "server.h"
#include "webdriver.h"

namespace vexmoor {

namespace {

using Clock = std::chrono::steady_clock;

TEST(DrawgridBrowser, ThePageShowsTheMapAndFollowsTheFile) {
    ASSERT_EQ(access(CHROMIUM, X_OK), 0) << "chromium is needed: scripts/deps.sh installs it";
    ASSERT_EQ(access(CHROMEDRIVER, X_OK), 0) << "chromium-driver is needed: scripts/deps.sh installs it";
    // Lava field at (6, 1), items on (1, 2), creature 17 on three squares.
    std::string map = MapBytes(20, 10, [](int x, int y) {
        if (x == 1 && y == 2) return Sq(1, SCOUTED | 3, 17, 901, 2003);
        if ((x == 5 && y == 5) || (x == 12 && y == 8)) return Sq(2, 0, 0, 17);
        if (x == 6 && y == 1) return Sq(7);
        return Sq(2);
    });
    std::map<std::string, std::string> files = DataFiles(map);
    for (const char* f : {"vxname.dat", "vxplant.dat"}) files[f] = ReadFile(SourcePath(std::string("data/") + f));
    ServerRun server(files);
    ASSERT_GT(server.port, 0) << server.first_line;
    Driver driver;
    ASSERT_GT(driver.port, 0) << driver.said;
    Session web(driver.port);
    ASSERT_FALSE(web.id.empty());

    web.Post("/url", "{\"url\":\"http://" + server.Host() + "/\"}");
    ASSERT_TRUE(web.WaitFor(TILES_IN, "true"));
    // Squares of 64 pixels, the view centred on (4, 2).
    web.Run("vexmoor.map.setView(vexmoor.centreOf(4, 2), vexmoor.meta.zmax, {animate: false}); return 1;");
    ASSERT_TRUE(web.WaitFor(TILES_IN, "true"));
    auto Point = [&web](int x, int y) {
        std::string p =
            web.Run("var p = vexmoor.map.latLngToContainerPoint(vexmoor.centreOf(" + std::to_string(x) + "," +
                    std::to_string(y) +
                    ")); var r = document.getElementById('map')"
                    ".getBoundingClientRect(); return [Math.round(p.x + r.left), Math.round(p.y + r.top)];");
        int px = 0, py = 0;
        std::sscanf(p.c_str(), "[%d,%d]", &px, &py);
        return std::make_pair(px, py);
    };
    // The screenshot's pixels at the squares, once the tiles have faded in.
    auto [lx, ly] = Point(6, 1);
    auto Shows = [&web](int x, int y, Rgb want, int seconds) {
        Picture shot;
        for (auto until = Clock::now() + std::chrono::seconds(seconds); Clock::now() < until;) {
            shot = web.Screenshot();
            if (shot.width > x && shot.height > y && Near(shot.At(x, y), want)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "at " << x << "," << y << ": " << (shot.width > x && shot.height > y ? shot.At(x, y) : Rgb{});
        return false;
    };
    EXPECT_TRUE(Shows(lx, ly, Rgb{255, 85, 85}, 10));       // the lava field's light red
    EXPECT_TRUE(Shows(lx - 64, ly, Rgb{85, 255, 85}, 10));  // meadow beside it

    // A click on a square shows what it holds.
    auto [ix, iy] = Point(1, 2);
    web.Click(ix, iy);
    ASSERT_TRUE(web.WaitFor("return document.getElementById('info').textContent.indexOf('Beach') >= 0;", "true"));
    std::string info = JsonText("{\"v\":" + web.Run("return document.getElementById('info').textContent;") + "}", "v");
    for (const char* want : {"Square (1,2) Grid", "Terrain: Beach (Be)", "Structure: Castle (Ca)", "Scouted: yes",
                             "Item 17: creature 17: Raven", "Item Ash: plant Ash\n",
                             "Item !3: numbered structure 3: Abbey of Saint Morwen", "Harbour: (-8,3)"})
        EXPECT_NE(info.find(want), std::string::npos) << want << " in " << info;

    // K switches to the next coordinate system, as Alt-K does in the editor.
    web.Post("/actions",
             "{\"actions\":[{\"type\":\"key\",\"id\":\"keys\",\"actions\":"
             "[{\"type\":\"keyDown\",\"value\":\"k\"},{\"type\":\"keyUp\",\"value\":\"k\"}]}]}");
    EXPECT_TRUE(web.WaitFor("return document.getElementById('system').textContent;", "\"System: Harbour\""));
    EXPECT_TRUE(web.WaitFor("return document.getElementById('info').textContent.split(String.fromCharCode(10))[0];",
                            "\"Square (-8,3) Harbour\""));

    // The download link asks the server for the view as it is shown.
    // clang-format off
    std::string href = JsonText("{\"v\":" + web.Run("var a = document.getElementById('download');"
                                                     "a.addEventListener('click', function (e) { e.preventDefault(); });"
                                                     "a.click(); return a.getAttribute('href');") + "}", "v");
    std::string bounds = web.Run("var b = vexmoor.map.getPixelBounds(); return [Math.floor(b.min.x), Math.floor(b.min.y), Math.ceil(b.max.x), Math.ceil(b.max.y)];");
    // clang-format on
    auto view = server.Client().Get(href);
    ASSERT_TRUE(view) << href;
    ASSERT_EQ(view->status, 200) << href;
    Picture shown = DecodePng(view->body);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::sscanf(bounds.c_str(), "[%d,%d,%d,%d]", &x0, &y0, &x1, &y1);
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);  // the part of the view that the map covers
    EXPECT_EQ(shown.width, std::min(x1, 20 * 64) - x0) << href << " " << bounds;
    EXPECT_EQ(shown.height, std::min(y1, 10 * 64) - y0) << href << " " << bounds;
    ASSERT_GT(shown.width, 6 * 64 + 32 - x0);
    EXPECT_EQ(shown.At(6 * 64 + 32 - x0, 64 + 32 - y0), (Rgb{255, 85, 85}));  // the lava field

    // A search marks every match.
    web.Type("#search", "17\\uE007");
    EXPECT_TRUE(web.WaitFor("return document.querySelectorAll('.vx-mark').length;", "3"));
    EXPECT_TRUE(web.WaitFor("return document.getElementById('total').textContent;", "\"Total: 3\""));
    EXPECT_TRUE(web.WaitFor("return document.querySelectorAll('#results a').length;", "3"));
    EXPECT_EQ(web.Text("return document.getElementById('target').textContent;"), "creature 17: Raven");

    // The editor writes its window back: the square turns to water on the page.
    MapWindow win;
    win.dbname = server.dir / "vxmap.dat";
    ASSERT_TRUE(ReadMap(win, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    win.mapwin[6][1].ter = 9;
    std::string error;
    ASSERT_TRUE(WriteMap(win, 0, 0, nullptr, &error)) << error;
    EXPECT_TRUE(Shows(lx, ly, Rgb{0, 0, 170}, 20));

    // A merge left unfinished: a red banner over the map says so until the
    // record is gone.
    const std::string banner = "var b = document.getElementById('unfinished'); return b.hidden ? '' : b.innerText;";
    EXPECT_EQ(web.Run(banner), "\"\"");
    OwnRecord record;
    ASSERT_TRUE(
        RecordStoppedRun(server.dir / "vxmap.dat", "mergeblk part.dat vxmap.dat 0 0 0 0 5 5 over", record, &error))
        << error;
    EXPECT_TRUE(web.WaitFor(banner,
                            "\"'vxmap.dat' holds an unfinished merge (mergeblk part.dat vxmap.dat 0 0 0 0 5 5 "
                            "over): run it again to finish it\""));
    std::string at = web.Run(
        "var r = document.getElementById('unfinished').getBoundingClientRect();"
        "return [Math.round(r.left + 4), Math.round(r.top + 4)];");
    int bx = 0, by = 0;
    std::sscanf(at.c_str(), "[%d,%d]", &bx, &by);
    EXPECT_TRUE(Shows(bx, by, Rgb{160, 0, 0}, 5)) << at;
    ASSERT_TRUE(RemoveOwnRecord(record));
    EXPECT_TRUE(web.WaitFor(banner, "\"\""));
    EXPECT_EQ(server.Stop(), 0);
}

// terrain.dat's terrains and structures (but "none") as the legend names
// them, "Name (Ab)", by code.
std::vector<std::string> TerrainDat(bool structures) {
    std::istringstream in(ReadFile(SourcePath("data/terrain.dat")));
    std::vector<std::string> lists[2];
    for (auto& list : lists) {
        int n = 0;
        std::string line;
        in >> n;
        std::getline(in, line);
        for (int k = 0; k < n && std::getline(in, line); k++)
            list.push_back(line.substr(line.find(';') + 1) + " (" + line.substr(0, 2) + ")");
    }
    lists[1].erase(lists[1].begin());
    return lists[structures];
}

// The page as a map user finds their way with it: the legend, the edge
// coordinates, go-to, a view in the address, back, the download link, and
// the first view of a small window.
TEST(DrawgridBrowser, ALegendEdgesGoToAndViewsInTheAddress) {
    // 36 x 28 squares (at zoom 2 of 4 they would all but fill a 640 x 480
    // window): meadow, beach with a castle at (1, 2), lava field at (6, 1).
    std::string map = MapBytes(36, 28, [](int x, int y) {
        if (x == 1 && y == 2) return Sq(1, 3);
        if (x == 6 && y == 1) return Sq(7);
        return Sq(2);
    });
    ServerRun server(DataFiles(map));
    ASSERT_GT(server.port, 0) << server.first_line;
    Driver driver;
    ASSERT_GT(driver.port, 0) << driver.said;
    Session web(driver.port);
    ASSERT_FALSE(web.id.empty());
    const std::string page = "http://" + server.Host() + "/";
    web.Open(page);
    ASSERT_TRUE(web.WaitFor(TILES_IN, "true"));
    // The fragment of a view centred on (x, y) at zoom z (4, the deepest,
    // by default), in the Harbour system (x - 9, 5 - y).
    auto Fragment = [](int x, int y, int z = 4) {
        return "#z=" + std::to_string(z) + "&x=" + std::to_string(x - 9) + "&y=" + std::to_string(5 - y) + "&k=2";
    };
    auto CentreIs = [&web](int x, int y) {
        return web.WaitFor("return JSON.stringify(vexmoor.centre());",
                           "\"{\\\"x\\\":" + std::to_string(x) + ",\\\"y\\\":" + std::to_string(y) + "}\"", 10);
    };

    // The legend: terrain.dat's entries, those on the map first, the rest marked.
    web.Run("document.getElementById('legend-button').click(); return 1;");
    ASSERT_TRUE(web.WaitFor("return document.querySelectorAll('#legend div[data-kind]').length;",
                            std::to_string(TerrainDat(false).size() + TerrainDat(true).size())));
    for (bool structures : {false, true}) {
        std::vector<std::string> all = TerrainDat(structures), want;
        std::vector<int> present = structures ? std::vector<int>{3} : std::vector<int>{1, 2, 7};
        for (int k : present) want.push_back(all[size_t(k - structures)]);
        for (size_t k = 0; k < all.size(); k++)
            if (std::find(present.begin(), present.end(), int(k + structures)) == present.end())
                want.push_back(all[k] + " absent");
        std::string shown =
            web.Text(std::string("return Array.from(document.querySelectorAll('#legend div[data-kind=") +
                     (structures ? "structure" : "terrain") +
                     "]')).map(function (d) { return d.textContent"
                     " + (d.classList.contains('absent') ? ' absent' : ''); }).join('|');");
        std::string joined;
        for (const std::string& w : want) joined += (joined.empty() ? "" : "|") + w;
        EXPECT_EQ(shown, joined);
    }
    EXPECT_TRUE(
        web.WaitFor("return Array.from(document.querySelectorAll('#legend img'))"
                    ".every(function (i) { return i.complete && i.naturalWidth === 24; });",
                    "true"));
    EXPECT_NE(web.Text("return document.getElementById('legend').textContent;").find("Found by a search"),
              std::string::npos);

    // Edge labels follow a pan and the system switch: square 10's column
    // and row 5 at the deepest zoom, then in the Harbour system.
    web.Run("vexmoor.map.setView(vexmoor.centreOf(10, 5), 4, {animate: false}); return 1;");
    auto Offsets = [&web](const std::string& column, const std::string& row) {
        return web.Run(
            "function at(ruler, text) { var s = Array.from(document.querySelectorAll(ruler + ' span'))"
            ".find(function (e) { return e.textContent === text; }); if (!s) return 999;"
            "var r = s.getBoundingClientRect(), m = document.getElementById('map').getBoundingClientRect(),"
            "p = vexmoor.map.latLngToContainerPoint(vexmoor.centreOf(10, 5));"
            "return ruler === '#ruler-top' ? Math.round(r.left + r.width / 2 - m.left - p.x)"
            ": Math.round(r.top + r.height / 2 - m.top - p.y); }"
            "return [at('#ruler-top', '" +
            column + "'), at('#ruler-left', '" + row + "')];");
    };
    EXPECT_EQ(Offsets("10", "5"), "[0,0]");
    web.Run("document.getElementById('system').click(); return 1;");
    EXPECT_EQ(Offsets("1", "0"), "[0,0]");

    // The download link is a view at every moment, without a click.
    std::string href = web.Text("return document.getElementById('download').getAttribute('href');");
    auto view = server.Client().Get(href);
    ASSERT_TRUE(view) << href;
    EXPECT_EQ(view->status, 200) << href;
    EXPECT_EQ(view->get_header_value("Content-Type"), "image/png");
    Picture shot = DecodePng(view->body);
    EXPECT_EQ(shot.width, std::stoi(web.Run("return Math.min(36 * 64, Math.ceil(vexmoor.map.getPixelBounds().max.x))"
                                            " - Math.max(0, Math.floor(vexmoor.map.getPixelBounds().min.x));")));

    // Go to a square in the chosen system: centred and marked; one outside
    // the map is refused with a message.
    web.Type("#goto-at", "6 -2\\uE007");
    EXPECT_TRUE(CentreIs(15, 7));
    // The mark covers the square, once the pan has come to rest.
    EXPECT_TRUE(
        web.WaitFor("var r = document.querySelector('path.vx-goto').getBoundingClientRect(),"
                    "m = document.getElementById('map').getBoundingClientRect(), u = 64 / 16,"
                    "a = vexmoor.map.latLngToContainerPoint([-7 * u, 15 * u]),"
                    "b = vexmoor.map.latLngToContainerPoint([-8 * u, 16 * u]);"
                    "return [r.left - m.left - a.x, r.top - m.top - a.y, r.right - m.left - b.x,"
                    "r.bottom - m.top - b.y].every(function (d) { return Math.abs(d) <= 1; });",
                    "true", 10));
    web.Run("document.getElementById('goto-at').value = ''; return 1;");
    web.Type("#goto-at", "30,0\\uE007");
    EXPECT_TRUE(web.WaitFor("return document.getElementById('goto-said').textContent;",
                            "\"(30,0) is outside the map, which runs from (-9,5) to (26,-22) in Harbour\""));

    // Each view the user stays on is a step of the history; back returns to the one before.
    for (auto [x, y] : {std::pair{3, 3}, std::pair{12, 6}}) {
        web.Run("vexmoor.map.setView(vexmoor.centreOf(" + std::to_string(x) + "," + std::to_string(y) +
                "), 4, {animate: false}); return 1;");
        EXPECT_TRUE(web.WaitFor("return location.hash;", "\"" + Fragment(x, y) + "\"", 10));
    }
    web.Post("/back", "{}");
    EXPECT_TRUE(CentreIs(3, 3));
    EXPECT_EQ(web.Text("return location.hash;"), Fragment(3, 3));

    // The address of a view, opened in a fresh page, gives that view (and
    // the legend stays open, as it was left).
    web.Open("about:blank");
    web.Open(page + Fragment(5, 4, 2));
    ASSERT_TRUE(web.WaitFor(TILES_IN, "true"));
    EXPECT_TRUE(CentreIs(5, 4));
    EXPECT_EQ(web.Run("return vexmoor.map.getZoom();"), "2");
    EXPECT_EQ(web.Text("return document.getElementById('system').textContent;"), "System: Harbour");
    EXPECT_TRUE(web.WaitFor("return document.querySelectorAll('#legend div[data-kind]').length > 0;", "true"));

    // A 640 x 480 window: the panel folds away, and the whole map stands
    // clear of the zoom buttons; the Panel button brings the panel back.
    web.Viewport(640, 480);
    web.Open("about:blank");
    web.Open(page);
    ASSERT_TRUE(web.WaitFor(TILES_IN, "true"));
    ASSERT_EQ(web.Run("return [innerWidth, innerHeight];"), "[640,480]");
    EXPECT_EQ(web.Text("return getComputedStyle(document.getElementById('panel')).display;"), "none");
    EXPECT_EQ(
        web.Run(
            "var z = vexmoor.map.zoomControl.getContainer().getBoundingClientRect(),"
            "m = document.getElementById('map').getBoundingClientRect(),"
            "a = vexmoor.map.latLngToContainerPoint([0, 0]), b = vexmoor.map.latLngToContainerPoint([-28 * 4, 36 * 4]),"
            "l = m.left + a.x, t = m.top + a.y, r = m.left + b.x, d = m.top + b.y;"
            "var clear = r <= z.left || l >= z.right || d <= z.top || t >= z.bottom;"
            "return [clear, l >= m.left && t >= m.top && r <= m.right && d <= m.bottom];"),
        "[true,true]");
    web.Run("document.getElementById('fold').click(); return 1;");
    EXPECT_EQ(web.Text("return getComputedStyle(document.getElementById('panel')).display;"), "block");
    EXPECT_EQ(server.Stop(), 0);
}

// A server of `files` and a browser to open its pages.
struct Browsing {
    ServerRun server;
    Driver driver;
    Session web;
    explicit Browsing(const std::map<std::string, std::string>& files, std::vector<std::string> args = {"0"})
        : server(files, {}, std::move(args)), web(driver.port) {}
    ::testing::AssertionResult Started() const {
        if (server.port <= 0) return ::testing::AssertionFailure() << server.first_line;
        if (driver.port <= 0 || web.id.empty()) return ::testing::AssertionFailure() << driver.said;
        return ::testing::AssertionSuccess();
    }
    std::string Page() const { return "http://" + server.Host() + "/"; }
};

// A page of the server, opened and shown at the deepest zoom around (x, y).
void OpenAt(Session& web, const std::string& url, int x, int y) {
    web.Open(url);
    ASSERT_TRUE(web.WaitFor(TILES_IN, "true"));
    web.Run("vexmoor.map.setView(vexmoor.centreOf(" + std::to_string(x) + "," + std::to_string(y) +
            "), vexmoor.meta.zmax, {animate: false}); return 1;");
    ASSERT_TRUE(web.WaitFor(TILES_IN, "true"));
}

// Another program's change reaches every open page as news, without a
// reload: the changed tile, the clicked square's panel and the search follow,
// each long before the page would ask again of itself (25 s).
TEST(DrawgridBrowser, AChangeByAnotherProgramReachesEveryPage) {
    std::string map = MapBytes(20, 10, [](int x, int y) {
        if ((x == 5 && y == 5) || (x == 12 && y == 8) || (x == 1 && y == 2)) return Sq(2, 0, 17);
        return x == 6 && y == 1 ? Sq(7) : Sq(2);
    });
    Browsing b(DataFiles(map));
    ASSERT_TRUE(b.Started());
    Session& one = b.web;
    Session two(b.driver.port);
    ASSERT_FALSE(two.id.empty());
    ServerRun& server = b.server;
    const std::string page = b.Page();
    OpenAt(one, page, 6, 1);
    OpenAt(two, page, 6, 1);
    auto [cx, cy] = PointOf(one, 6, 1);
    one.Click(cx, cy);
    ASSERT_TRUE(one.WaitFor("return document.getElementById('info').textContent.indexOf('Lava field') >= 0;", "true"));
    two.Type("#search", "17\\uE007");
    ASSERT_TRUE(two.WaitFor("return document.getElementById('total').textContent;", "\"Total: 3\""));
    for (Session* web : {&one, &two}) web->Run("window.stayed = true; return 1;");

    std::string error;
    ASSERT_TRUE(WriteSquare(server.dir / "vxmap.dat", 6, 1, Sq(9, 0, 17), &error)) << error;
    const auto written = Clock::now();
    for (Session* web : {&one, &two}) EXPECT_TRUE(ShowsColour(*web, PointOf(*web, 6, 1), Rgb{0, 0, 170}, 10));
    EXPECT_TRUE(
        one.WaitFor("return document.getElementById('info').textContent.indexOf('Terrain: Water') >= 0;", "true", 10));
    EXPECT_TRUE(two.WaitFor("return document.getElementById('total').textContent;", "\"Total: 4\"", 10));
    EXPECT_LT(Clock::now() - written, std::chrono::seconds(20));  // told, not found by asking again
    for (Session* web : {&one, &two}) EXPECT_EQ(web->Run("return window.stayed === true;"), "true");
    EXPECT_EQ(server.Stop(), 0);
}

// The players' map in the page: at the players' address, and by the switch,
// which the address keeps; a square not scouted is drawn and told as blank.
TEST(DrawgridBrowser, ThePlayersMapShowsOnlyWhatWasScouted) {
    std::string map = MapBytes(20, 10, [](int x, int y) {
        if (x == 6 && y == 1) return Sq(7, 3, 17);  // lava, a castle and a raven, not scouted
        return Sq(2, SCOUTED);
    });
    Browsing b(DataFiles(map));
    ASSERT_TRUE(b.Started());
    Session& web = b.web;
    const std::string page = b.Page();
    const Rgb lava = TerrainRgb(7, false, Colors::screen), blank = TerrainRgb(0, false, Colors::screen);

    OpenAt(web, page + "players", 6, 1);
    EXPECT_EQ(web.Run("return [vexmoor.view(), document.getElementById('players').checked, "
                      "document.getElementById('players').disabled];"),
              "[\"players\",true,true]");
    EXPECT_TRUE(ShowsColour(web, PointOf(web, 6, 1, -24, -24), blank, 10));
    auto [cx, cy] = PointOf(web, 6, 1);
    web.Click(cx, cy);
    ASSERT_TRUE(web.WaitFor("return document.getElementById('info').textContent.indexOf('Scouted: no') >= 0;", "true"));
    std::string info = TextOf(web, "info");
    for (const char* want : {"Terrain: Unexplored", "Structure: none", "Items: none"})
        EXPECT_NE(info.find(want), std::string::npos) << want << " in " << info;

    OpenAt(web, page, 6, 1);
    EXPECT_TRUE(ShowsColour(web, PointOf(web, 6, 1, -24, -24), lava, 10));
    web.Run("document.getElementById('players').click(); return 1;");
    EXPECT_TRUE(ShowsColour(web, PointOf(web, 6, 1, -24, -24), blank, 10));
    EXPECT_TRUE(web.WaitFor("return location.hash.indexOf('view=players') >= 0;", "true", 10));
    web.Run("document.getElementById('players').click(); return 1;");
    EXPECT_TRUE(ShowsColour(web, PointOf(web, 6, 1, -24, -24), lava, 10));
    EXPECT_EQ(b.server.Stop(), 0);
}

// Off the default address the browser brings the printed address's token
// once: the page then works from the cookie, its address without the token;
// the players' address shows the players' map whatever the page asks.
TEST(DrawgridBrowser, ATokenInTheAddressOpensTheMap) {
    std::string map = MapBytes(20, 10, [](int x, int y) { return x == 6 && y == 1 ? Sq(7) : Sq(2, SCOUTED); });
    Browsing b(DataFiles(map), {"0", "--listen", "127.0.0.1"});
    ASSERT_TRUE(b.Started());
    ServerRun& server = b.server;
    Session& web = b.web;
    const std::string edit = server.Token(0), players = server.Token(2);
    const std::string at = "http://" + server.Host();
    web.Open(at + "/api/map");
    EXPECT_NE(web.Text("return document.body.textContent;").find("with its token"), std::string::npos);
    OpenAt(web, at + "/?token=" + edit, 6, 1);
    EXPECT_EQ(web.Text("return location.pathname + location.search;"), "/");
    EXPECT_EQ(web.Text("return vexmoor.access.right;"), "edit");
    EXPECT_TRUE(ShowsColour(web, PointOf(web, 6, 1, -24, -24), TerrainRgb(7, false, Colors::screen), 10));
    OpenAt(web, at + "/players?token=" + players, 6, 1);
    EXPECT_EQ(web.Text("return location.pathname + location.search;"), "/players");
    EXPECT_EQ(web.Run("return [vexmoor.access.right, vexmoor.view()];"), "[\"players\",\"players\"]");
    EXPECT_TRUE(ShowsColour(web, PointOf(web, 6, 1, -24, -24), TerrainRgb(0, false, Colors::screen), 10));
    EXPECT_EQ(server.Stop(), 0);
}

// The first view of the whole map, at 640 x 480 and larger, has no square
// under a control, with the legend shut or open.
TEST(DrawgridBrowser, NoControlCoversASquareOfTheFirstView) {
    Driver driver;
    ASSERT_GT(driver.port, 0) << driver.said;
    Session web(driver.port);
    ASSERT_FALSE(web.id.empty());
    const char* covered =
        "var m = document.getElementById('map').getBoundingClientRect(), M = vexmoor.meta,"
        "u = M.squarePx / Math.pow(2, M.zmax), a = vexmoor.map.latLngToContainerPoint([0, 0]),"
        "b = vexmoor.map.latLngToContainerPoint([-M.height * u, M.width * u]),"
        "l = m.left + a.x, t = m.top + a.y, r = m.left + b.x, d = m.top + b.y;"
        "if (l < m.left || t < m.top || r > m.right || d > m.bottom) return 'outside';"
        "return Array.from(document.querySelectorAll('.leaflet-control')).filter(function (c) {"
        "var k = c.getBoundingClientRect(); return k.width > 0 && k.right > l && k.left < r && k.bottom > t"
        " && k.top < d; }).length;";
    for (auto [w, h] : {std::pair{36, 28}, std::pair{300, 40}, std::pair{30, 200}, std::pair{5, 3}}) {
        ServerRun server(DataFiles(MapBytes(w, h, [](int x, int y) { return Sq(1 + (x + y) % 13); })));
        ASSERT_GT(server.port, 0) << server.first_line;
        const std::string page = "http://" + server.Host() + "/";
        for (auto [vw, vh] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1280, 900}})
            for (const char* legend : {"closed", "open"}) {
                web.Viewport(vw, vh);
                web.Open(page);
                web.Run(std::string("localStorage.setItem('vexmoor.legend', '") + legend + "'); return 1;");
                web.Open("about:blank");
                web.Open(page);
                ASSERT_TRUE(web.WaitFor(TILES_IN, "true"));
                EXPECT_EQ(web.Run(covered), "0") << w << " x " << h << " at " << vw << " x " << vh << ", " << legend;
            }
    }
}

// The search lists its matches a page at a time, "20 of 27", More for the
// rest; a clicked square is ringed; the colours, the players' map and the
// clicked square stay in the address, and come back with it.
TEST(DrawgridBrowser, TheSearchPagesTheClickRingsAndTheAddressKeeps) {
    std::string map = MapBytes(30, 20, [](int x, int y) {
        if (y == 3 && x < 27) return Sq(2, SCOUTED, 17);
        return Sq(2, SCOUTED);
    });
    Browsing b(DataFiles(map));
    ASSERT_TRUE(b.Started());
    ServerRun& server = b.server;
    Session& web = b.web;
    auto rest = server.Client().Get("/api/search?q=17&from=20");
    ASSERT_TRUE(rest);
    EXPECT_NE(
        rest->body.find("\"total\":27,\"matches\":[[20,3],[21,3],[22,3],[23,3],[24,3],[25,3],[26,3]],\"from\":20"),
        std::string::npos)
        << rest->body;
    const std::string page = b.Page();
    OpenAt(web, page, 4, 3);
    web.Type("#search", "17\\uE007");
    ASSERT_TRUE(web.WaitFor("return document.querySelectorAll('#results a').length;", "20"));
    EXPECT_EQ(TextOf(web, "listed-count"), "20 of 27");
    web.Run("document.getElementById('more').click(); return 1;");
    ASSERT_TRUE(web.WaitFor("return document.querySelectorAll('#results a').length;", "27"));
    EXPECT_EQ(TextOf(web, "listed-count"), "27 of 27");
    EXPECT_EQ(web.Run("return document.getElementById('more').hidden;"), "true");

    auto [cx, cy] = PointOf(web, 4, 5);
    web.Click(cx, cy);
    ASSERT_TRUE(
        web.WaitFor("return document.getElementById('info').textContent.indexOf('Structure: none') >= 0;", "true"));
    // The ring covers the square.
    EXPECT_TRUE(web.WaitFor(
        "var r = document.querySelector('path.vx-clicked').getBoundingClientRect(),"
        "m = document.getElementById('map').getBoundingClientRect(), u = 64 / Math.pow(2, vexmoor.meta.zmax),"
        "a = vexmoor.map.latLngToContainerPoint([-5 * u, 4 * u]),"
        "b = vexmoor.map.latLngToContainerPoint([-6 * u, 5 * u]);"
        "return [r.left - m.left - a.x, r.top - m.top - a.y, r.right - m.left - b.x,"
        "r.bottom - m.top - b.y].every(function (d) { return Math.abs(d) <= 2; });",
        "true", 10));
    web.Run("document.getElementById('colors').click(); document.getElementById('players').click(); return 1;");
    ASSERT_TRUE(
        web.WaitFor("var p = new URLSearchParams(location.hash.slice(1));"
                    "return [p.get('c'), p.get('view'), p.get('s'), p.get('q')].join(' ');",
                    "\"map players 4,5 17\"", 10));
    const std::string address = web.Text("return location.href;");
    web.Open("about:blank");
    web.Open(address);
    ASSERT_TRUE(web.WaitFor(TILES_IN, "true"));
    EXPECT_TRUE(
        web.WaitFor("return [document.getElementById('colors').checked, vexmoor.view(),"
                    "JSON.stringify(vexmoor.clicked()), document.querySelectorAll('path.vx-clicked').length,"
                    "document.getElementById('info').textContent.indexOf('Square (4,5)') === 0];",
                    "[true,\"players\",\"{\\\"x\\\":4,\\\"y\\\":5}\",1,true]", 10));
    EXPECT_EQ(server.Stop(), 0);
}

}  // namespace

}  // namespace vexmoor
