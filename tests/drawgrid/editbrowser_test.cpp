// The editing page in a real browser, beside a second page, a terminal
// editor in tmux and other programs on the same map.
#include <gtest/gtest.h>

#include "journalfile.h"
#include "server.h"
#include "tmux.h"
#include "webdriver.h"

namespace vexmoor {

namespace {

constexpr int LAVA = 7, WATER = 9;
const Rgb LAVA_RGB{255, 85, 85};

// A server editing a map of unexplored squares (which the editor's terrain
// keys set), with what the editor needs beside it, and chromedriver.
class DrawgridEditBrowser : public ::testing::Test {
protected:
    StateHome state;
    ServerRun server{Files(), {}, {"0", "--edit"}};
    Driver driver;

    void SetUp() override {
        ASSERT_GT(server.port, 0) << server.first_line;
        ASSERT_GT(driver.port, 0) << driver.said;
    }
    static std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files = DataFiles(MapBytes(20, 10));
        for (const char* f : {"vxname.dat", "vxplant.dat", "vxmoor.mnu"})
            files[f] = ReadFile(SourcePath(std::string("data/") + f));
        return files;
    }
    std::string Db() const { return server.dir / "vxmap.dat"; }
    // A page of `user` with its squares 64 pixels wide, centred on (4, 2).
    bool OpenPage(Session& page, const std::string& user) {
        const std::string url = "http://" + server.Host() + "/";
        page.Open(url);
        page.Run("localStorage.setItem('vexmoor.user', '" + user + "'); return 1;");
        page.Open(url);
        if (!page.WaitFor("return !!(window.vexmoor && vexmoor.edit);", "true")) return false;
        page.Run("vexmoor.map.setView(vexmoor.centreOf(4, 2), vexmoor.meta.zmax, {animate: false}); return 1;");
        return page.WaitFor(TILES_IN, "true");
    }
};

// Opens square (x, y) in the page's form, picks terrain `ter` and saves.
void SaveTerrain(Session& page, int x, int y, int ter) {
    auto [px, py] = PointOf(page, x, y);
    page.Click(px, py);
    ASSERT_TRUE(page.WaitFor("return document.getElementById('edit-at').textContent;",
                             "\"Square (" + std::to_string(x) + "," + std::to_string(y) + ")\""));
    page.ClickOn("#edit-terrain option[value='" + std::to_string(ter) + "']");
    page.ClickOn("#edit-save");
}

const char* SAID = "return document.getElementById('edit-said').textContent;";

// A square saved in one page shows in a second page and in a terminal editor
// on the map; the editor's window and unsaved square, and the first page's
// mark, show on the pages with their users' names.
TEST_F(DrawgridEditBrowser, ASavedSquareShowsEverywhereAndEachOnesWorkToo) {
    TmuxSession editor(server.dir.path, ShellQuote(BinPath("orvane")));
    ASSERT_TRUE(TmuxWaitUntil(
        editor, [&] { return TmuxText(editor).find("(0 0)") != std::string::npos; }, "(y/n)", "n"))
        << TmuxText(editor);
    Session ann(driver.port), bob(driver.port);
    ASSERT_TRUE(OpenPage(ann, "ann"));
    ASSERT_TRUE(OpenPage(bob, "bob"));

    SaveTerrain(ann, 2, 1, LAVA);
    ASSERT_TRUE(ann.WaitFor(SAID, "\"Saved (2,1)\""));
    EXPECT_EQ(SquareAt(ReadFile(Db()), 2, 1).ter, LAVA);  // on the disk once the page says so
    EXPECT_TRUE(ShowsColour(bob, PointOf(bob, 2, 1), LAVA_RGB, 20));
    // The editor's cell of square (2, 1): the second row of squares, the third column.
    EXPECT_TRUE(TmuxWaitUntil(editor, [&] {
        PaneCells cells = TmuxCells(editor);
        return cells[5][13].ch == U'L' && cells[5][14].ch == U'v';
    })) << TmuxText(editor);
    const std::string labels =
        "return Array.from(document.querySelectorAll('.vx-who-label')).map(function (e) { return e.textContent; })";
    EXPECT_TRUE(bob.WaitFor(labels + ".indexOf('ann') >= 0;", "true"));
    EXPECT_TRUE(bob.WaitFor("return document.querySelectorAll('path.vx-page').length;", "1"));

    // The editor's unsaved water at (0, 0), within its window of 13 x 6 squares.
    TmuxSendText(editor, "w");
    const std::string user = ThisUser();
    EXPECT_TRUE(ann.WaitFor("return document.getElementById('edit-who').textContent;",
                            "\"" + user + ": terminal editor at (0,0), 1 unsaved" + "bob: browser\""));
    const std::string covers =
        "var r = document.querySelector('path.vx-unsaved').getBoundingClientRect(),"
        "m = document.getElementById('map').getBoundingClientRect(), u = 64 / 8,"
        "a = vexmoor.map.latLngToContainerPoint([0, 0]), b = vexmoor.map.latLngToContainerPoint([-1 * u, 1 * u]);"
        "return [r.left - m.left - a.x, r.top - m.top - a.y, r.right - m.left - b.x, r.bottom - m.top - b.y]"
        ".every(function (d) { return Math.abs(d) <= 1; });";
    EXPECT_TRUE(ann.WaitFor(covers, "true"));
    EXPECT_TRUE(ann.WaitFor(labels + ".indexOf('" + user + " (editor)') >= 0;", "true"));
    EXPECT_EQ(server.Stop(), 0);
}

// A save over another program's newer value shows both and asks; keeping
// the page's value writes it over the other.
TEST_F(DrawgridEditBrowser, ASaveOverAnotherProgramsNewerValueAsks) {
    std::string error;
    Session ann(driver.port);
    ASSERT_TRUE(OpenPage(ann, "ann"));
    auto [px, py] = PointOf(ann, 3, 3);
    ann.Click(px, py);
    ASSERT_TRUE(ann.WaitFor("return document.getElementById('edit-at').textContent;", "\"Square (3,3)\""));

    ASSERT_TRUE(WriteSquare(Db(), 3, 3, Sq(WATER), &error)) << error;

    ann.ClickOn("#edit-terrain option[value='7']");
    ann.ClickOn("#edit-save");
    ASSERT_TRUE(ann.WaitFor("return document.getElementById('edit-conflict').hidden;", "false"));
    EXPECT_EQ(ann.Text("return document.querySelector('#edit-conflict tr.differs').textContent;"),
              "TerrainLava field (Lv)Water (Wa)");
    EXPECT_EQ(SquareAt(ReadFile(Db()), 3, 3).ter, WATER);
    ann.ClickOn("#edit-keep-mine");
    ASSERT_TRUE(ann.WaitFor(SAID, "\"Saved (3,3)\""));
    EXPECT_EQ(SquareAt(ReadFile(Db()), 3, 3).ter, LAVA);
    EXPECT_EQ(server.Stop(), 0);
}

// A block marked with Shift and a drag, filled from the page, and its undo,
// which meets another program's later change and leaves it.
TEST_F(DrawgridEditBrowser, ABlockFilledAndAnUndoThatLeavesALaterChange) {
    std::string error;
    Session ann(driver.port);
    ASSERT_TRUE(OpenPage(ann, "ann"));
    ann.ShiftDrag(PointOf(ann, 2, 1), PointOf(ann, 4, 3));
    ASSERT_TRUE(ann.WaitFor("return document.getElementById('edit-block-at').textContent;",
                            "\"Block (2,1) to (4,3): 3 x 3 squares\""));
    ann.ClickOn("#edit-block-terrain option[value='7']");
    ann.ClickOn("#edit-fill-terrain");
    ASSERT_TRUE(ann.WaitFor(SAID, "\"Filled with a terrain: 9 squares changed\""));
    std::string want =
        MapBytes(20, 10, [](int x, int y) { return Sq(x >= 2 && x <= 4 && y >= 1 && y <= 3 ? LAVA : 0); });
    EXPECT_EQ(ReadFile(Db()), want);
    EXPECT_TRUE(ShowsColour(ann, PointOf(ann, 4, 3), LAVA_RGB, 20));

    ASSERT_TRUE(WriteSquare(Db(), 3, 2, Sq(WATER), &error)) << error;
    ann.ClickOn("#edit-undo");
    ASSERT_TRUE(ann.WaitFor(SAID, "\"Undone: 8 squares; (3 2) was changed by another program since; not undone\""));
    std::string left = MapBytes(20, 10);
    PutSquare(left, 3, 2, Sq(WATER));
    EXPECT_EQ(ReadFile(Db()), left);
    EXPECT_EQ(server.Stop(), 0);
}

}  // namespace

}  // namespace vexmoor
