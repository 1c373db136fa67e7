// Who may do what on the server: the gate every request passes, the tokens
// and their file, and the server as a team's network meets it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "access.h"
#include "fileio.h"
#include "server.h"

namespace vexmoor {

namespace {

const Tokens TOKENS{"e0000000000000000000edit", "r0000000000000000000read", "p00000000000000000players"};

AccessRules Network() {
    AccessRules a;
    a.tokens = true;
    a.given = TOKENS;
    a.host = "h.lan:47123";
    a.origin = "http://h.lan:47123";
    a.cookie = "vexmoor-47123";
    return a;
}

struct Ask {
    std::string method, path;
    Fields headers, params;
};

Request Made(const AccessRules& a, const Ask& k) {
    Request r;
    r.method = k.method;
    r.path = k.path;
    r.params = k.params;
    r.headers = k.headers;
    r.hosts = {a.host};
    for (const auto& [name, value] : k.headers)
        if (name == "Host") r.hosts = {value};
    return r;
}

// The status the gate answers in place of the route; 0 when it lets the request on.
int Gate(const AccessRules& a, const Ask& k, Right needed, Answer* instead = nullptr) {
    Answer local;
    Answer* out = instead ? instead : &local;
    return PassGate(a, Made(a, k), needed, out) ? 0 : out->status;
}

Fields BearerOf(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

TEST(AccessGate, OnANetworkATokenGivesTheRight) {
    const AccessRules a = Network();
    const std::string e = TOKENS.edit, r = TOKENS.read, p = TOKENS.players;
    struct Case {
        Ask ask;
        Right needed;
        int status;
    } cases[] = {
        {{"GET", "/api/map", {}, {}}, Right::players, 401},
        {{"GET", "/api/map", BearerOf("x" + e.substr(1)), {}}, Right::players, 401},
        {{"GET", "/api/map", BearerOf(e.substr(0, e.size() - 1)), {}}, Right::players, 401},
        {{"GET", "/api/map", BearerOf(e + "0"), {}}, Right::players, 401},
        {{"GET", "/api/map", {{"Authorization", "Basic " + e}}, {}}, Right::players, 401},
        {{"GET", "/api/map", BearerOf(p), {}}, Right::players, 0},
        {{"GET", "/api/who", BearerOf(p), {}}, Right::read, 403},
        {{"GET", "/api/who", BearerOf(r), {}}, Right::read, 0},
        {{"GET", "/api/who", {{"Cookie", "a=b; vexmoor-47123=" + r}}, {}}, Right::read, 0},
        {{"GET", "/api/who", {{"Cookie", "vexmoor-47124=" + r}}, {}}, Right::read, 401},  // another port's
        // A wrong header is not made good by a cookie.
        {{"GET", "/api/map", {{"Authorization", "Bearer x"}, {"Cookie", "vexmoor-47123=" + e}}, {}},
         Right::players,
         401},
        // The query's token is taken only at a page's address.
        {{"GET", "/api/map", {}, {{"token", e}}}, Right::players, 401},
        {{"GET", "/", {}, {{"token", e}}}, Right::players, 303},
        {{"GET", "/players", {}, {{"token", p}}}, Right::players, 303},
        {{"GET", "/", {}, {{"token", "x"}}}, Right::players, 401},
        {{"GET", "/api/map", {{"Host", "evil.example"}}, {}}, Right::players, 403},
        // Changes: a POST with the editing token in its header, from the server's own pages.
        {{"POST", "/api/edit", BearerOf(e), {}}, Right::edit, 0},
        {{"POST", "/api/edit", {{"Authorization", "Bearer " + e}, {"Origin", a.origin}}, {}}, Right::edit, 0},
        {{"POST", "/api/edit", {{"Authorization", "Bearer " + e}, {"Origin", "http://evil.example"}}, {}},
         Right::edit,
         403},
        {{"POST", "/api/edit", {{"Authorization", "Bearer " + e}, {"Origin", "https://h.lan:47123"}}, {}},
         Right::edit,
         403},
        {{"POST", "/api/edit", {{"Cookie", "vexmoor-47123=" + e}}, {}}, Right::edit, 403},
        {{"POST", "/api/edit", BearerOf(r), {}}, Right::edit, 403},
        {{"POST", "/api/edit", BearerOf(p), {}}, Right::edit, 403},
        {{"POST", "/api/edit", {}, {}}, Right::edit, 401},
        {{"GET", "/api/edit", BearerOf(e), {}}, Right::edit, 405},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gate(a, c.ask, c.needed), c.status)
            << c.ask.method << " " << c.ask.path << " " << (c.ask.headers.empty() ? "" : c.ask.headers[0].second);
    }
    // A page's address with its token: the cookie, and on to the address without it.
    Answer on;
    ASSERT_EQ(Gate(a, {"GET", "/players", {}, {{"token", p}}}, Right::players, &on), 303);
    EXPECT_EQ(on.headers, (Fields{{"Location", "/players"},
                                  {"Set-Cookie", "vexmoor-47123=" + p + "; Path=/; HttpOnly; SameSite=Lax"},
                                  {"Cache-Control", "no-store"}}));
    AccessRules secure = a;
    secure.tls = true;
    ASSERT_EQ(Gate(secure, {"GET", "/", {}, {{"token", e}}}, Right::players, &on), 303);
    EXPECT_EQ(on.headers[1].second, "vexmoor-47123=" + e + "; Path=/; HttpOnly; SameSite=Lax; Secure");
    // Two Host headers name no one host.
    Request twice = Made(a, {"GET", "/api/map", BearerOf(e), {}});
    twice.hosts.push_back(a.host);
    EXPECT_FALSE(PassGate(a, twice, Right::players, &on));
    EXPECT_EQ(on.status, 400);
}

// On the loopback address every request may read; a change still needs the
// editing token in its header (which only the server's own page can learn)
// and the server's own Origin.
TEST(AccessGate, OnLoopbackOnlyAChangeNeedsTheToken) {
    AccessRules a;
    a.given.edit = TOKENS.edit;
    a.host = "127.0.0.1:5000";
    a.origin = "http://127.0.0.1:5000";
    a.cookie = "vexmoor-5000";
    EXPECT_EQ(Gate(a, {"GET", "/api/map", {}, {}}, Right::read), 0);
    EXPECT_EQ(Gate(a, {"GET", "/api/map", {{"Host", "localhost:5000"}}, {}}, Right::read), 403);
    EXPECT_EQ(Gate(a, {"POST", "/api/edit", {{"Origin", a.origin}}, {}}, Right::edit), 403);
    EXPECT_EQ(Gate(a, {"POST", "/api/edit", {{"Authorization", "Bearer " + TOKENS.edit}, {"Origin", a.origin}}, {}},
                   Right::edit),
              0);
    EXPECT_EQ(Gate(a, {"POST", "/api/edit", {{"Authorization", "Bearer " + TOKENS.edit}, {"Origin", "null"}}, {}},
                   Right::edit),
              403);
    EXPECT_EQ(EditToken(a, Made(a, {"GET", "/api/access", {}, {}})), TOKENS.edit);
    EXPECT_EQ(EditToken(Network(), Made(a, {"GET", "/api/access", BearerOf(TOKENS.read), {}})), "");
}

TEST(AccessGate, ATokenFileGivesEachRightItsToken) {
    TempDir dir;
    const std::string path = dir / "tokens";
    struct Case {
        std::string text, error;  // the error after "'PATH' "
    } cases[] = {
        {"# the team's\nedit " + TOKENS.edit + "\n\nplayers " + TOKENS.players + "\r\n", ""},
        {"read short\n", "line 1: a token is 16 to 256 letters, digits, '.', '_', '~' or '-'"},
        {"read " + TOKENS.read + " more\n", "line 1: a token is 16 to 256 letters, digits, '.', '_', '~' or '-'"},
        {"read " + TOKENS.read + "%\n", "line 1: a token is 16 to 256 letters, digits, '.', '_', '~' or '-'"},
        {"write " + TOKENS.read + "\n", "line 1: a line is edit, read or players and a token"},
        {"read " + TOKENS.read + "\nread " + TOKENS.edit + "\n", "line 2: a second read token"},
        {"read " + TOKENS.read + "\nedit " + TOKENS.read + "\n", "line 2: the token of another right"},
        {"# nothing\n", "gives no token"},
    };
    for (const Case& c : cases) {
        WriteFile(path, c.text);
        Tokens t;
        std::string error;
        EXPECT_EQ(ReadTokens(path, &t, &error), c.error.empty()) << c.text;
        EXPECT_EQ(error, c.error.empty() ? "" : "'" + path + "' " + c.error);
        if (c.error.empty()) {
            EXPECT_EQ(t.edit, TOKENS.edit);
            EXPECT_EQ(t.read, "");
            EXPECT_EQ(t.players, TOKENS.players);
        }
    }
    Tokens t;
    std::string error;
    EXPECT_FALSE(ReadTokens(dir / "none", &t, &error));
    EXPECT_NE(error.find("none"), std::string::npos) << error;
    std::string one, two;
    ASSERT_TRUE(NewToken(&one, &error) && NewToken(&two, &error)) << error;
    EXPECT_EQ(one.size(), 48u);
    EXPECT_NE(one, two);
}

// Every path the server answers, each with what a players' token gets.
const char* const EVERY_PATH[] = {"/",
                                  "/players",
                                  "/app.js",
                                  "/app.css",
                                  "/leaflet/leaflet.js",
                                  "/api/map",
                                  "/api/access",
                                  "/tile/0/0/0.png",
                                  "/view.png?z=1&x=0&y=0&w=20&h=30",
                                  "/api/legend",
                                  "/legend/terrain/2.png",
                                  "/api/square?x=1&y=2",
                                  "/api/search?q=17",
                                  "/api/changes?since=0",
                                  "/no/such/path"};

std::string MapOfTwenty() {
    return MapBytes(20, 10, [](int x, int y) { return Sq((x + y) % 10, x < 5 ? SCOUTED : 0, x == 1 ? 17 : 0); });
}

// Off the default address the server says where each right is, and every
// request needs a token of them: in its header, or in the cookie that the
// token in a page's address leaves.
TEST(DrawgridServer, OnANetworkEveryRequestNeedsItsToken) {
    ServerRun s(DataFiles(MapOfTwenty()), {}, {"0", "--listen", "127.0.0.1"});
    ASSERT_GT(s.port, 0) << s.first_line;
    const std::string e = s.Token(0), r = s.Token(1), p = s.Token(2), at = "http://" + s.Host();
    ASSERT_EQ(e.size(), 48u);
    EXPECT_EQ(s.Printed(3), "Serving vxmap.dat at " + at + "/?token=" + e + "\nRead-only: " + at + "/?token=" + r +
                                "\nPlayers' map: " + at + "/players?token=" + p + "\n");
    EXPECT_TRUE(e != r && r != p && e != p);
    auto c = s.Client();
    for (const char* path : EVERY_PATH) {
        for (const httplib::Headers& none : {httplib::Headers{}, Bearer(e + "0"), Bearer(e.substr(1)), Bearer("")}) {
            auto refused = c.Get(path, none);
            ASSERT_TRUE(refused) << path;
            EXPECT_EQ(refused->status, 401) << path;
            EXPECT_EQ(refused->get_header_value("WWW-Authenticate"), "Bearer realm=\"vexmoor\"");
            EXPECT_EQ(refused->body, "This map opens at the address drawgrid printed, with its token\n") << path;
        }
        EXPECT_EQ(c.Get(path, Bearer(p))->status, std::string(path) == "/no/such/path" ? 404 : 200) << path;
    }
    // The page's address: its token becomes the cookie, the browser goes on without it.
    auto first = c.Get("/?token=" + e);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 303);
    EXPECT_EQ(first->get_header_value("Location"), "/");
    const std::string cookie = "vexmoor-" + std::to_string(s.port) + "=" + e;
    EXPECT_EQ(first->get_header_value("Set-Cookie"), cookie + "; Path=/; HttpOnly; SameSite=Lax");
    EXPECT_EQ(c.Get("/?token=" + r + "x")->status, 401);
    EXPECT_EQ(c.Get("/api/map?token=" + e)->status, 401);  // only a page's address takes it
    struct Right {
        std::string token, said;
    } rights[] = {{e, "{\"right\":\"edit\",\"token\":\"" + e + "\"}"},
                  {r, "{\"right\":\"read\"}"},
                  {p, "{\"right\":\"players\"}"}};
    for (const Right& k : rights)
        EXPECT_EQ(c.Get("/api/access", {{"Cookie", "vexmoor-" + std::to_string(s.port) + "=" + k.token}})->body,
                  k.said);
    // Started on the loopback address, it has no word for the network.
    EXPECT_EQ(s.Printed(0), s.Printed(3));
}

TEST(DrawgridServer, PlainHttpOnANetworkIsSaidAtTheStart) {
    ServerRun s(DataFiles(MapOfTwenty()), {}, {"0", "--listen", "0.0.0.0"});
    ASSERT_GT(s.port, 0) << s.first_line;
    const std::string said = s.Printed(4);
    EXPECT_EQ(said.substr(said.find("\nPlain")),
              "\nPlain HTTP: the tokens and the map cross the network unencrypted (--tls CERT KEY serves over "
              "TLS)\n");
}

// A token file gives the tokens, and only its rights have one.
TEST(DrawgridServer, ATokenFileGivesTheTokens) {
    const std::string read = "a-read-token-of-the-team", players = "the.players~token_0001";
    std::map<std::string, std::string> files = DataFiles(MapOfTwenty());
    files["tokens"] = "read " + read + "\nplayers " + players + "\n";
    ServerRun s(files, {}, {"0", "--token-file", "tokens"});
    ASSERT_GT(s.port, 0) << s.first_line;
    const std::string at = "http://" + s.Host();
    EXPECT_EQ(s.Printed(2), "Serving vxmap.dat at " + at + "/?token=" + read + "\nPlayers' map: " + at +
                                "/players?token=" + players + "\n");
    auto c = s.Client();
    EXPECT_EQ(c.Get("/api/access", Bearer(read))->body, "{\"right\":\"read\"}");
    EXPECT_EQ(c.Get("/api/map")->status, 401);  // a token file asks for tokens on loopback too

    files["tokens"] = "read " + read + "\nedit x\n";
    ServerRun bad(files, {}, {"0", "--token-file", "tokens"});
    EXPECT_EQ(bad.first_line, "'tokens' line 2: a token is 16 to 256 letters, digits, '.', '_', '~' or '-'\n");
    EXPECT_EQ(bad.Stop(0), 1);
}

// --tls: the server speaks TLS with the given certificate (here one made
// for 127.0.0.1), and its cookie is for TLS only.
TEST(DrawgridServer, TlsServesOverTls) {
    ServerRun s(DataFiles(MapOfTwenty()),
                [](const std::string& dir) {
                    const std::string make =
                        "cd '" + dir +
                        "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                        "-keyout key.pem -out cert.pem -days 2 -subj /CN=127.0.0.1 "
                        "-addext subjectAltName=IP:127.0.0.1 2> openssl.err";
                    ASSERT_EQ(std::system(make.c_str()), 0) << "openssl is needed: scripts/deps.sh installs it";
                },
                {"0", "--listen", "127.0.0.1", "--tls", "cert.pem", "key.pem"});
    ASSERT_GT(s.port, 0) << s.first_line;
    const std::string at = "Serving vxmap.dat at https://" + s.Host() + "/?token=";
    EXPECT_EQ(s.first_line.substr(0, at.size()), at);
    const std::string e = s.Token(0);
    httplib::SSLClient c("127.0.0.1", s.port);
    c.set_ca_cert_path((s.dir / "cert.pem").c_str());
    c.enable_server_certificate_verification(true);
    c.set_read_timeout(60);
    auto r = c.Get("/api/map", Bearer(e));
    ASSERT_TRUE(r) << int(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("\"width\":20"), std::string::npos);
    auto page = c.Get("/?token=" + e);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Set-Cookie"),
              "vexmoor-" + std::to_string(s.port) + "=" + e + "; Path=/; HttpOnly; SameSite=Lax; Secure");
    auto plain = s.Client().Get("/api/map", Bearer(e));
    EXPECT_FALSE(plain && plain->status == 200);

    ServerRun wrong(DataFiles(MapOfTwenty()), {}, {"0", "--tls", "setup.txt", "terrain.dat"});
    EXPECT_EQ(wrong.first_line, "Can't start the server over TLS: is the certificate and key a PEM pair?\n");
    EXPECT_EQ(wrong.Stop(0), 1);
}

// 24 x 12 squares, scouted left of column 8 and where x + y is a multiple of
// 5; the others hold what the players must not learn: lava, a castle, items
// 777 and 17. With `blanked`, those squares are blank.
std::string PlayersMap(bool blanked) {
    return MapBytes(24, 12, [blanked](int x, int y) {
        const bool scouted = x < 8 || (x + y) % 5 == 0;
        if (scouted) return Sq(1 + (x + y) % 6, SCOUTED | (x % 2), 17, y == 3 ? 777 : 0);
        return blanked ? Sq(0) : Sq(7, 3, 777, 17, 901);
    });
}

uint64_t VersionOf(httplib::Client& c, const httplib::Headers& who, const std::string& view = "") {
    auto r = c.Get("/api/changes?since=0" + view, who);
    return r ? std::stoull(r->body.substr(r->body.find(':') + 1)) : 0;
}

// Every route answers the players' map as every route answers the whole map
// of a file where the squares not scouted are blank: byte for byte, however
// the request asks (the players' token cannot ask for more). Another
// program's change of a square not scouted moves the whole map on, and not
// the players' map.
TEST(DrawgridServer, ThePlayersMapSendsNothingOfASquareNotScouted) {
    ServerRun team(DataFiles(PlayersMap(false)), {}, {"0", "--listen", "127.0.0.1"});
    ServerRun blank(DataFiles(PlayersMap(true)));
    ASSERT_GT(team.port, 0);
    ASSERT_GT(blank.port, 0);
    const httplib::Headers players = Bearer(team.Token(2)), read = Bearer(team.Token(1));
    auto t = team.Client();
    auto b = blank.Client();
    std::vector<std::string> paths = {"/api/map",
                                      "/api/legend",
                                      "/api/changes?since=0",
                                      "/api/changes?since=1",
                                      "/api/search?q=777",
                                      "/api/search?q=17&from=3",
                                      "/api/search?q=Ash",
                                      "/api/search?q=Ca",
                                      "/api/search?q=Lv",
                                      "/view.png?z=3&x=0&y=0&w=1536&h=768&q=777",
                                      "/view.png?z=1&x=0&y=0&w=384&h=192&q=Ca&colors=map"};
    for (int x = 0; x < 24; x++)
        for (int y = 0; y < 12; y++) paths.push_back("/api/square?x=" + std::to_string(x) + "&y=" + std::to_string(y));
    for (int z = 0, side = 8; z <= 3; z++, side *= 2)
        for (int tx = 0; tx * 256 < 24 * side; tx++)
            for (int ty = 0; ty * 256 < 12 * side; ty++)
                for (const char* colors : {"", "?colors=map"})
                    paths.push_back("/tile/" + std::to_string(z) + "/" + std::to_string(tx) + "/" + std::to_string(ty) +
                                    ".png" + colors);
    struct Asker {
        const httplib::Headers& who;
        std::string view;
    } askers[] = {{players, ""}, {players, "view=whole"}, {players, "view=players"}, {read, "view=players"}};
    for (const std::string& path : paths) {
        auto want = b.Get(path);
        ASSERT_TRUE(want) << path;
        ASSERT_EQ(want->status, 200) << path;
        for (const Asker& a : askers) {
            const char* join = a.view.empty() ? "" : path.find('?') == std::string::npos ? "?" : "&";
            auto got = t.Get(path + join + a.view, a.who);
            ASSERT_TRUE(got) << path;
            EXPECT_EQ(got->status, 200) << path << " " << a.view;
            EXPECT_EQ(got->get_header_value("Content-Type"), want->get_header_value("Content-Type")) << path;
            EXPECT_TRUE(got->body == want->body) << path << " " << a.view << "\n" << got->body.substr(0, 300);
        }
    }
    // The whole map, as the read token sees it, is not the players'.
    EXPECT_NE(t.Get("/api/search?q=777", read)->body, b.Get("/api/search?q=777")->body);

    const uint64_t whole = VersionOf(t, read), seen = VersionOf(t, players);
    std::string error;
    ASSERT_TRUE(WriteSquare(team.dir / "vxmap.dat", 20, 6, Sq(9, 0, 555), &error)) << error;
    for (int k = 0; k < 200 && VersionOf(t, read) == whole; k++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GT(VersionOf(t, read), whole);
    const std::string same =
        "{\"version\":" + std::to_string(seen) + ",\"unfinished\":null,\"all\":false,\"rects\":[]}";
    EXPECT_EQ(t.Get("/api/changes?since=" + std::to_string(seen), players)->body, same);
    // Scouted, the square shows on the players' map: that square alone changed.
    ASSERT_TRUE(WriteSquare(team.dir / "vxmap.dat", 20, 6, Sq(9, SCOUTED, 555), &error)) << error;
    for (int k = 0; k < 200 && VersionOf(t, players) == seen; k++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(
        t.Get("/api/changes?since=" + std::to_string(seen), players)->body,
        "{\"version\":" + std::to_string(seen + 1) + ",\"unfinished\":null,\"all\":false,\"rects\":[[20,6,21,7]]}");
}

}  // namespace

}  // namespace vexmoor
