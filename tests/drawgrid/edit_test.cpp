// The editing server as a page meets it: HTTP against a running
// drawgrid --serve --edit, and the map file beside it.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "edit.h"
#include "journalbytes.h"
#include "maplock.h"
#include "server.h"

namespace vexmoor {

namespace {

constexpr int MEADOW = 2, LAVA = 7, WATER = 9;

std::string Meadows() {
    return MapBytes(20, 10, [](int, int) { return Sq(MEADOW); });
}

// A page of the server on its loopback address: its changes carry the
// editing token the server gives it, and its Origin.
struct Page {
    const ServerRun& server;
    std::string id, user, token;
    Page(const ServerRun& s, std::string page, std::string name)
        : server(s), id(std::move(page)), user(std::move(name)) {
        auto r = server.Client().Get("/api/access");
        const std::string mark = "\"token\":\"";
        const size_t at = r ? r->body.find(mark) : std::string::npos;
        if (at != std::string::npos)
            token = r->body.substr(at + mark.size(), r->body.find('"', at + mark.size()) - at - mark.size());
    }
    httplib::Result Post(const std::string& path, const std::string& params) const {
        httplib::Headers headers = Bearer(token);
        headers.emplace("Origin", "http://" + server.Host());
        return server.Client().Post(path + "?page=" + id + "&user=" + user + "&" + params, headers, "", "text/plain");
    }
    // Saves terrain `ter` on (x, y) over the value `was` showed.
    httplib::Result Save(int x, int y, const square& was, int ter) const {
        return Post("/api/edit/square", "x=" + std::to_string(x) + "&y=" + std::to_string(y) +
                                            "&was=" + SquareHex(was) + "&terrain=" + std::to_string(ter) +
                                            "&structure=0&scouted=0&item1=&item2=&item3=");
    }
};

TEST(DrawgridEdit, TheMapIsOnlyShownWithoutEdit) {
    ServerRun s(DataFiles(Meadows()));
    ASSERT_GT(s.port, 0) << s.first_line;
    Page page(s, "page0001", "ann");
    auto saved = page.Save(3, 4, Sq(MEADOW), LAVA);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 404);
    auto c = s.Client();
    for (const char* path : {"/edit.js", "/edit.css", "/api/edit/names", "/api/edit/square?x=1&y=1"})
        EXPECT_EQ(c.Get(path)->status, 404) << path;
    EXPECT_EQ(c.Get("/api/map")->body.find("\"edit\""), std::string::npos);
    EXPECT_EQ(ReadFile(s.dir / "vxmap.dat"), Meadows());
}

// The editing routes stand behind the gate: a change needs the editing
// token, from a page of the server's own; the rest needs the whole map's
// right, which the players' token lacks.
TEST(DrawgridEdit, OnlyTheEditingTokenEdits) {
    ServerRun s(DataFiles(Meadows()), {}, {"0", "--listen", "127.0.0.1", "--edit"});
    ASSERT_GT(s.port, 0) << s.first_line;
    const std::string edit = s.Token(0), read = s.Token(1), players = s.Token(2);
    ASSERT_FALSE(players.empty()) << s.Printed(0);
    const std::string save = "/api/edit/square?page=page0001&user=ann&x=3&y=4&was=" + SquareHex(Sq(MEADOW)) +
                             "&terrain=7&structure=0&scouted=0&item1=&item2=&item3=";
    const std::string own = "http://" + s.Host();
    auto With = [](const std::string& token, const std::string& origin) {
        httplib::Headers h = Bearer(token);
        h.emplace("Origin", origin);
        return h;
    };
    struct Case {
        const char* what;
        httplib::Headers headers;
    } refused[] = {
        {"no token", {{"Origin", own}}},
        {"the read-only token", With(read, own)},
        {"the players' token", With(players, own)},
        {"another site's page", With(edit, "http://evil.example")},
    };
    auto c = s.Client();
    for (const Case& k : refused) {
        auto r = c.Post(save, k.headers, "", "text/plain");
        ASSERT_TRUE(r) << k.what;
        EXPECT_GE(r->status, 401) << k.what;
        EXPECT_LE(r->status, 403) << k.what;
    }
    EXPECT_EQ(c.Get("/api/edit/square?x=1&y=1", Bearer(players))->status, 403);
    EXPECT_EQ(c.Get("/api/edit/square?x=1&y=1", Bearer(read))->status, 200);
    EXPECT_EQ(c.Get("/api/edit/here?page=page0001&user=ann", Bearer(edit))->status, 405);
    EXPECT_EQ(ReadFile(s.dir / "vxmap.dat"), Meadows());
    auto r = c.Post(save, With(edit, own), "", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(SquareAt(ReadFile(s.dir / "vxmap.dat"), 3, 4).ter, LAVA);
}

// A save writes only its square, and only over the value the page showed;
// over another program's newer value it answers with both values and
// writes nothing, and the choice to keep the page's is a save over theirs.
TEST(DrawgridEdit, ASaveOverANewerValueAnswersWithBoth) {
    std::string error;
    ServerRun s(DataFiles(Meadows()), {}, {"0", "--edit"});
    ASSERT_GT(s.port, 0) << s.first_line;
    const std::string db = s.dir / "vxmap.dat";
    Page page(s, "page0001", "ann");
    auto fields = s.Client().Get("/api/edit/square?x=3&y=4");
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->body, "{\"raw\":\"" + SquareHex(Sq(MEADOW)) +
                                "\",\"terrain\":2,\"structure\":0,\"scouted\":false,\"items\":[\"\",\"\",\"\"],"
                                "\"x\":3,\"y\":4,\"notes\":[]}");
    auto r = page.Post("/api/edit/square", "x=3&y=4&was=" + SquareHex(Sq(MEADOW)) +
                                               "&terrain=7&structure=3&scouted=1&item1=Oak&item2=17&item3=%2333");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    std::string want = Meadows();
    const square lava = Sq(LAVA, SCOUTED | 3, 900, 17, 33);
    PutSquare(want, 3, 4, lava);
    EXPECT_EQ(ReadFile(db), want);

    ASSERT_TRUE(WriteSquare(db, 3, 4, Sq(WATER), &error)) << error;
    r = page.Save(3, 4, lava, MEADOW);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 409);
    EXPECT_NE(r->body.find("\"theirs\":{\"raw\":\"" + SquareHex(Sq(WATER)) + "\",\"terrain\":9"), std::string::npos)
        << r->body;
    EXPECT_NE(r->body.find("\"mine\":{\"raw\":\"" + SquareHex(Sq(MEADOW)) + "\",\"terrain\":2"), std::string::npos)
        << r->body;
    EXPECT_EQ(SquareAt(ReadFile(db), 3, 4).ter, WATER);
    r = page.Save(3, 4, Sq(WATER), MEADOW);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(ReadFile(db), Meadows());

    struct Bad {
        const char* params;
        int status;
    } bad[] = {
        {"x=20&y=0&was=0200000000000000&terrain=7&structure=0&scouted=0", 400},
        {"x=1&y=1&was=02000000000000&terrain=7&structure=0&scouted=0", 400},
        {"x=1&y=1&was=0200000000000000&terrain=256&structure=0&scouted=0", 400},
        {"x=1&y=1&was=0200000000000000&terrain=7&structure=64&scouted=0", 400},
        {"x=1&y=1&was=0200000000000000&terrain=7&structure=0&scouted=0&item1=Oka", 400},
    };
    for (const Bad& b : bad) EXPECT_EQ(page.Post("/api/edit/square", b.params)->status, b.status) << b.params;
    EXPECT_EQ(Page(s, "short", "ann").Save(1, 1, Sq(MEADOW), LAVA)->status, 400);
    EXPECT_EQ(Page(s, "page0001", "%01").Save(1, 1, Sq(MEADOW), LAVA)->status, 400);
    EXPECT_EQ(ReadFile(db), Meadows());
}

// Every page hears of the running terminal editors (window and unsaved
// squares from their journals) and of the other pages' marks, and each
// page of its own saved squares that another program replaced.
TEST(DrawgridEdit, WhoEditsWhere) {
    std::string error;
    ServerRun s(DataFiles(Meadows()), {}, {"0", "--edit"});
    ASSERT_GT(s.port, 0) << s.first_line;
    const std::string db = s.dir / "vxmap.dat";
    JournalSquare unsaved{5, 6, Sq(WATER), Sq(MEADOW), 1};
    uint8_t window[JOURNAL_RECORD_BYTES];
    EncodeJournalWindow(JournalWindow{2, 3, 13, 6, 2}, window);
    const std::string journal = s.dir / "vxmap.dat.orvane-77";
    WriteFile(journal, JournalBytes(db, 20, 10, {unsaved}, 77) + std::string(window, window + sizeof window));
    const int live = open(journal.c_str(), O_RDWR);
    ASSERT_TRUE(TryLockMap(live, MapLock::exclusive));  // its editor runs

    Page ann(s, "page0001", "ann"), bob(s, "page0002", "bob");
    ASSERT_EQ(ann.Post("/api/edit/here", "x=1&y=2&w=3&h=4")->status, 200);
    ASSERT_EQ(bob.Post("/api/edit/here", "")->status, 200);
    auto c = s.Client();
    auto who = c.Get("/api/edit/who?page=page0002&events=0");
    ASSERT_TRUE(who);
    EXPECT_EQ(who->body, "{\"editors\":[{\"user\":\"" + ThisUser() +
                             "\",\"window\":[2,3,13,6],\"unsaved\":[[5,6,\"Wa\"]]}],"
                             "\"pages\":[{\"user\":\"ann\",\"area\":[1,2,3,4]}],\"events\":[]}");
    EXPECT_NE(c.Get("/api/edit/square?x=5&y=6")
                  ->body.find("\"notes\":[\"(5 6): unsaved Wa in another editor (user " + ThisUser() + ")\"]"),
              std::string::npos);

    // Ann's saved lava is replaced by another program's water: ann hears it once.
    ASSERT_EQ(ann.Save(8, 1, Sq(MEADOW), LAVA)->status, 200);
    ASSERT_TRUE(WriteSquare(db, 8, 1, Sq(WATER), &error)) << error;
    std::string events;
    for (int k = 0; k < 100 && events.find("(8 1)") == std::string::npos; k++) {
        events = c.Get("/api/edit/who?page=page0001&events=0")->body;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(
        events.find("\"events\":[{\"id\":1,\"line\":\"(8 1): your saved Lv was replaced by another program's Wa\"}]"),
        std::string::npos)
        << events;
    EXPECT_NE(c.Get("/api/edit/who?page=page0001&events=1")->body.find("\"events\":[]"), std::string::npos);
    close(live);
}

// The block operations from a page, each as the terminal editor's acts.
TEST(DrawgridEdit, BlockOperationsWriteTheirSquares) {
    StateHome state;
    // Meadow; Oak (plant 900) and creature 17 on (3, 3); a lake of water at (8..9, 0..1).
    const std::string map = MapBytes(20, 10, [](int x, int y) {
        if (x == 3 && y == 3) return Sq(MEADOW, 0, 900, 17);
        if (x >= 8 && x <= 9 && y <= 1) return Sq(WATER);
        return Sq(MEADOW);
    });
    ServerRun s(DataFiles(map), {}, {"0", "--edit"});
    ASSERT_GT(s.port, 0) << s.first_line;
    const std::string db = s.dir / "vxmap.dat";
    Page page(s, "page0001", "ann");
    auto Block = [&page](const std::string& params) { return page.Post("/api/edit/block", params); };
    EXPECT_EQ(Block("op=paste&x=0&y=0&fields=terrain")->body, "Copy a block first\n");
    struct Case {
        std::string params, line;
    } cases[] = {
        {"op=copy&x=2&y=2&w=2&h=2", "Copied 2 x 2 squares"},
        {"op=paste&x=18&y=8&fields=items", "Pasted: 1 square changed"},
        {"op=replace_item&x=0&y=0&w=5&h=5&code=Oak&by=%2333", "Item replaced: 1 square changed"},
        {"op=flood&x=8&y=0&w=1&h=1&code=7", "Flood filled: 4 squares changed"},
        {"op=set_scouted&x=0&y=9&w=20&h=1", "Marked scouted: 20 squares changed"},
        {"op=fill_structure&x=0&y=9&w=2&h=1&code=3", "Filled with a structure: 2 squares changed"},
        {"op=cut&x=0&y=8&w=1&h=2", "Cut: 2 squares changed"},
        {"op=merge_paste&x=5&y=5&fields=terrain,scouted", "Pasted merged: 1 square changed"},
    };
    for (const Case& k : cases) {
        auto r = Block(k.params);
        ASSERT_TRUE(r) << k.params;
        EXPECT_EQ(r->status, 200) << k.params << ": " << r->body;
        EXPECT_EQ(r->body.substr(0, r->body.find("\",\"")), "{\"line\":\"" + k.line) << k.params;
    }
    std::string want = map;
    PutSquare(want, 3, 3, Sq(MEADOW, 0, 33, 17));          // "#33": the code itself
    PutSquare(want, 19, 9, Sq(MEADOW, SCOUTED, 900, 17));  // the copy's (3, 3) items, then the row scouted
    for (int x : {8, 9})
        for (int y : {0, 1}) PutSquare(want, x, y, Sq(LAVA));
    for (int x = 0; x < 19; x++) PutSquare(want, x, 9, Sq(MEADOW, SCOUTED | (x < 2 ? 3 : 0)));
    PutSquare(want, 0, 8, Sq(0));
    PutSquare(want, 0, 9, Sq(0));
    PutSquare(want, 5, 6, Sq(MEADOW, SCOUTED));  // the cut (0, 9) merged in: its scouted mark, not its castle
    EXPECT_EQ(FirstDifference(ReadFile(db), want), -1);

    for (const char* bad : {"op=nonsense&x=0&y=0&w=1&h=1", "op=fill_terrain&x=0&y=0&w=1&h=1&code=256",
                            "op=fill_terrain&x=0&y=0&w=21&h=1&code=1", "op=fill_terrain&x=0&y=0&w=1&h=1",
                            "op=paste&x=0&y=0&fields=height", "op=replace_item&x=0&y=0&w=1&h=1&code=&by=17"})
        EXPECT_EQ(Block(bad)->status, 400) << bad;
}

// A page undoes its own steps, never another running page's, and an undo
// leaves a square that someone changed since.
TEST(DrawgridEdit, APageUndoesItsOwnStepsButNotOthersLaterChanges) {
    std::string error;
    StateHome state;
    ServerRun s(DataFiles(Meadows()), {}, {"0", "--edit"});
    ASSERT_GT(s.port, 0) << s.first_line;
    const std::string db = s.dir / "vxmap.dat";
    Page ann(s, "page0001", "ann"), bob(s, "page0002", "bob");
    auto Line = [](const httplib::Result& r) {
        return r && r->status == 200 ? r->body.substr(9, r->body.find("\",\"") - 9) : "(failed)";
    };
    ASSERT_EQ(ann.Save(1, 1, Sq(MEADOW), LAVA)->status, 200);
    EXPECT_EQ(Line(ann.Post("/api/edit/block", "op=fill_terrain&x=4&y=4&w=2&h=2&code=7")),
              "Filled with a terrain: 4 squares changed");
    EXPECT_EQ(Line(bob.Post("/api/edit/undo", "")), "Nothing to undo");
    ASSERT_EQ(bob.Save(5, 5, Sq(LAVA), WATER)->status, 200);
    EXPECT_EQ(Line(ann.Post("/api/edit/undo", "")),
              "Undone: 3 squares; (5 5) was changed by another program since; not undone");
    EXPECT_EQ(Line(ann.Post("/api/edit/undo", "")), "Undone: 1 square");
    std::string want = Meadows();
    PutSquare(want, 5, 5, Sq(WATER));
    EXPECT_EQ(ReadFile(db), want);

    // What ann's own undo changed is no other program's: the one
    // event ann hears is of a square another program replaced.
    ASSERT_EQ(ann.Save(2, 2, Sq(MEADOW), LAVA)->status, 200);
    ASSERT_TRUE(WriteSquare(db, 2, 2, Sq(WATER), &error)) << error;
    std::string events;
    for (int k = 0; k < 100 && events.find("(2 2)") == std::string::npos; k++) {
        events = s.Client().Get("/api/edit/who?page=page0001&events=0")->body;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(events.substr(events.find("\"events\"")),
              "\"events\":[{\"id\":1,\"line\":\"(2 2): your saved Lv was replaced by another program's Wa\"}]}");
    EXPECT_EQ(Line(ann.Post("/api/edit/redo", "")), "Nothing to redo");  // ann has made a step since
    EXPECT_EQ(Line(ann.Post("/api/edit/undo", "")), "(2 2) was changed by another program since; not undone");
}

}  // namespace

}  // namespace vexmoor
