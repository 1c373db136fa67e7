#include "squaremenu.h"

#include <unistd.h>

#include <cstring>

#include "console.h"
#include "map_fixture.h"
#include "mapview.h"
#include "textfile.h"

namespace vexmoor {

namespace {

// The names of MapFixture: terrain "Ta" to "Tj" (keys "a" to "j"),
// structures "B0" to "B4", plants Oak, Ash, Ox, Yew, Fir.
class SquareMenuTest : public MapFixture {
protected:
    menu m;  // six text items, as the square menu

    void SetUp() override {
        MapFixture::SetUp();
        m.count = 6;
        for (int i = 0; i < 6; i++) m.items[i].type = TEXT_ITEM;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (int i = 0; i < 6; i++) t.emplace_back(FieldText(m.items[i].text));
        return t;
    }
    void SetTexts(const std::vector<std::string>& t) {
        for (int i = 0; i < 6; i++) CopyField(m.items[i].text, MENU_TEXT, t[i]);
    }
    square Back() {
        square s{77, 77, {77, 77, 77}};  // nothing of it may survive
        MenuToSquare(m, st.names, s);
        return s;
    }

    // Runs `f` in the directory `dir`, where the editor finds its files.
    template <class F>
    void InDir(F f) {
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        f();
        ASSERT_EQ(chdir(cwd), 0);
    }
    bool Load(std::string* out) {
        bool loaded = false;
        ::testing::internal::CaptureStdout();
        InDir([&] { loaded = LoadMenus(st); });
        *out = ::testing::internal::GetCapturedStdout();
        return loaded;
    }
};

TEST_F(SquareMenuTest, SquareRoundTrip) {
    const struct {
        square s;
        std::vector<std::string> texts;
        square back;
    } cases[] = {
        {{3, SCOUTED | 2, {12, 1005, 902}}, {"Td", "B2", "*", "12", "*5", "Ox"}, {3, SCOUTED | 2, {12, 1005, 902}}},
        {{0, 0, {0, 0, 0}}, {"Ta", "B0", "  ", "0", "0", "0"}, {0, 0, {0, 0, 0}}},
        {{1, 4, {2007, -5, 1000}}, {"Tb", "B4", "  ", "!7", "-5", "*0"}, {1, 4, {2007, -5, 1000}}},
        {{9, SCOUTED, {899, 2123, 1999}}, {"Tj", "B0", "*", "899", "!123", "*999"}, {9, SCOUTED, {899, 2123, 1999}}},
        // A plant's mark is not offered and is lost.
        {{2, 1, {1902, 2904, 900}}, {"Tc", "B1", "  ", "Ox", "Fir", "Oak"}, {2, 1, {902, 904, 900}}},
        // Plant codes without a name stay numbers and come back whole.
        {{2, 1, {907, 1950, 3500}}, {"Tc", "B1", "  ", "907", "*950", "!1500"}, {2, 1, {907, 1950, 3500}}},
        // Codes past the name tables have no text and come back as 0.
        {{12, SCOUTED | 7, {5, 0, 0}}, {"", "", "*", "5", "0", "0"}, {0, SCOUTED, {5, 0, 0}}},
        {{200, 63, {0, 0, 0}}, {"", "", "  ", "0", "0", "0"}, {0, 0, {0, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.texts));
        SquareToMenu(c.s, st.names, 0, 0, m);
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_TRUE(Back() == c.back);
    }
}

TEST_F(SquareMenuTest, BoxGoesOnTheTerrainFieldOfTheCursorCell) {
    const struct { int curx, cury, x, y; } cases[] = {{0, 0, 2, 2}, {12, 5, 74, 22}, {3, 1, 20, 6}};
    for (const auto& c : cases) {
        m.x = m.y = 1;
        SquareToMenu(square{}, st.names, c.curx, c.cury, m);
        EXPECT_EQ(m.x, c.x);
        EXPECT_EQ(m.y, c.y);
    }
}

TEST_F(SquareMenuTest, TextsReadBack) {
    const struct {
        std::vector<std::string> texts;
        square back;
    } cases[] = {
        {{"Td", "B3", "* ", "!7", "12abc", "-5"}, {3, SCOUTED | 3, {2007, 12, -5}}},
        {{"td", "b3", " *", "*", "!", "abc"}, {0, 0, {1000, 2000, 0}}},  // wrong case matches nothing
        {{"Ta", "B0", "x", "Oak", "oak", "*Oak"}, {0, 0, {900, 0, 1000}}},
        {{"Tdx", "B", "", "70000", " 42", "*-3"}, {0, 0, {4464, 42, 997}}},
        {{"T", "B44", "**", "", "!12x", "+8"}, {0, SCOUTED, {0, 2012, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.texts));
        SetTexts(c.texts);
        EXPECT_TRUE(Back() == c.back);
    }
}

TEST_F(SquareMenuTest, LastOfEqualNamesWins) {
    std::strcpy(st.names.terrain[6], "Td");
    std::strcpy(st.names.building[4], "B2");
    std::strcpy(st.names.stuff[3], "Ash");
    SetTexts({"Td", "B2", "", "Ash", "Oak", "0"});
    EXPECT_TRUE(Back() == (square{6, 4, {903, 900, 0}}));
}

TEST_F(SquareMenuTest, QuickKeys) {
    std::strcpy(st.names.terrain[6], "Tx");
    const struct {
        int ter, key, after;
        bool changed;
    } cases[] = {
        {0, 'c', 2, true},  {0, 'C', 2, true},  {4, 'c', 4, false},  {4, 'a', 0, true},
        {4, 'A', 0, true},  {0, 'a', 0, true},  {0, 'z', 0, false},  {0, 'j', 9, true},
        {4, 'j', 4, false}, {0, 'k', 0, false}, {0, '\r', 0, false},
    };
    for (const auto& c : cases) {
        square s{uint8_t(c.ter), SCOUTED | 3, {7, 8, 9}};
        EXPECT_EQ(QuickKey(c.key, s, st.names), c.changed) << char(c.key) << " on " << c.ter;
        EXPECT_TRUE(s == (square{uint8_t(c.after), SCOUTED | 3, {7, 8, 9}})) << char(c.key);
    }
    st.names.terkey[7] = 'c';  // two types answer: the last one wins
    square s{};
    EXPECT_TRUE(QuickKey('C', s, st.names));
    EXPECT_EQ(s.ter, 7);
    st.names.TERRAIN = 3;  // keys of types past the loaded ones are not looked at
    s = square{};
    EXPECT_FALSE(QuickKey('d', s, st.names));
}

TEST_F(SquareMenuTest, GoToLimitsInEitherDirectionOfY) {
    DefineSystem(0, 10, 20, -1, "North");
    DefineSystem(1, 0, 0, 1, "Grid");
    const struct {
        int system, X, Y, XX, YY, x, y;
    } cases[] = {
        {1, 5, 3, 60, 40, 5, 3},
        {1, 47, 34, 60, 40, 47, 34},
        {1, 48, 35, 60, 40, 47, 34},
        {1, -1, -7, 60, 40, 0, 0},
        {1, 5, 3, 13, 6, 0, 0},     // the smallest map has one origin
        {0, 5, 3, 60, 40, 15, 17},  // y grows upward: a larger Y is further up
        {0, 5, 10, 60, 40, 15, 10},
        {0, -10, 20, 60, 40, 0, 0},
        {0, 90, -90, 60, 40, 47, 34},
        {0, -30, 30, 60, 40, 0, 0},
        {0, 32767, -32768, 200, 32767, 187, 32761},
    };
    for (const auto& c : cases) {
        ActivateSystem(st.xy, c.system);
        Origin o = GotoOrigin(c.X, c.Y, st.xy, c.XX, c.YY);
        EXPECT_EQ(o.x, c.x) << c.X << "," << c.Y;
        EXPECT_EQ(o.y, c.y) << c.X << "," << c.Y;
    }
}

TEST_F(SquareMenuTest, ShippedMenusFitTheEditor) {
    WriteFile(dir + "/vxmoor.mnu", ReadFile(SourcePath("data/vxmoor.mnu")));
    std::string out;
    ASSERT_TRUE(Load(&out)) << out;
    EXPECT_EQ(out, "");

    // The square menu lies on the cell's own fields: its box and every value
    // field within 6 columns and 3 lines from x, y; no label shows.
    const menu& sq = st.squaremenu;
    EXPECT_EQ(sq.framed, 0);
    EXPECT_LE(sq.width, 6);
    EXPECT_LE(sq.height, 3);
    ASSERT_GE(sq.count, 6);
    for (int i = 0; i < sq.count; i++) {
        const mitem& it = sq.items[i];
        EXPECT_EQ(it.type, TEXT_ITEM) << i;
        EXPECT_EQ(FieldText(it.label), "") << i;
        EXPECT_GE(it.dx + it.vcol, 0) << i;
        EXPECT_LE(it.dx + it.vcol + it.vlen, 6) << i;
        EXPECT_GE(it.dy, 0) << i;
        EXPECT_LE(it.dy, 2) << i;
    }
    // Terrain, structure and mark in the 2-character field, the items in the
    // 3-character one, top to bottom; enough room to type "!123".
    const int fields[6][3] = {{0, 0, 2}, {0, 1, 2}, {0, 2, 2}, {2, 0, 4}, {2, 1, 4}, {2, 2, 4}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(sq.items[i].dx + sq.items[i].vcol, fields[i][0]) << i;
        EXPECT_EQ(sq.items[i].dy, fields[i][1]) << i;
        EXPECT_EQ(sq.items[i].vlen, fields[i][2]) << i;
    }

    // The goto menu: a framed box on the screen with number items X and Y.
    const menu& go = st.gotomenu;
    EXPECT_NE(go.framed, 0);
    EXPECT_GE(go.x - 1, 1);
    EXPECT_GE(go.y - 1, 1);
    EXPECT_LE(go.x + go.width + 1, SCREEN_WIDTH);
    EXPECT_LE(go.y + go.height, SCREEN_HEIGHT - 1);  // the status line stays in view
    ASSERT_EQ(go.count, 2);
    const char* names[] = {"X", "Y"};
    for (int i = 0; i < 2; i++) {
        const mitem& it = go.items[i];
        EXPECT_EQ(it.type, NUMBER_ITEM) << i;
        EXPECT_NE(FieldText(it.label).find(names[i]), std::string_view::npos) << i;
        EXPECT_GE(it.vlen, 6) << i;  // room for -32768
        EXPECT_LE(it.dx + it.vcol + it.vlen, go.width) << i;
        EXPECT_LT(it.dy, go.height) << i;
    }
    EXPECT_NE(go.items[0].dy, go.items[1].dy);
}

TEST_F(SquareMenuTest, MenusTheEditorCannotUseAreRefused) {
    const struct {
        const char* file;  // nullptr: no vxmoor.mnu
        std::string out;
    } cases[] = {
        {nullptr, "Can't find file 'vxmoor.mnu'\n"},
        {"s 6 0 6 3 2 2 15 1 a 0 0 0 2 x b 0 0 1 2 x c 0 0 2 2 x d 0 1 0 4 x e 0 1 1 4 x f 1 1 2 4 0 "
         "g 2 1 17 2 32 12 14 1 X 1 1 0 6 0 Y 1 1 1 6 0",
         "vxmoor.mnu: the square menu must begin with six text items\n"},
        {"s 5 0 6 3 2 2 15 1 a 0 0 0 2 x b 0 0 1 2 x c 0 0 2 2 x d 0 1 0 4 x e 0 1 1 4 x "
         "g 2 1 17 2 32 12 14 1 X 1 1 0 6 0 Y 1 1 1 6 0",
         "vxmoor.mnu: the square menu must begin with six text items\n"},
        {"s 6 0 6 3 2 2 15 1 a 0 0 0 2 x b 0 0 1 2 x c 0 0 2 2 x d 0 1 0 4 x e 0 1 1 4 x f 0 1 2 4 x "
         "g 2 1 17 2 32 12 14 1 X 1 1 0 6 0 Y 0 1 1 6 0",
         "vxmoor.mnu: the goto menu must begin with two number items\n"},
    };
    for (const auto& c : cases) {
        if (c.file) WriteFile(dir + "/vxmoor.mnu", c.file);
        std::string out;
        EXPECT_FALSE(Load(&out));
        EXPECT_EQ(out, c.out);
    }
}

// The editor run as a user runs it, with its own data files.
class OrvaneMenuFile : public ::testing::Test {
protected:
    std::map<std::string, std::string> files;
    void SetUp() override {
        for (const char* f : {"setup.txt", "terrain.dat", "plants.dat", "vxmoor.mnu"})
            files[f] = ReadFile(SourcePath(std::string("data/") + f));
        files["vxmap.dat"] = EmptyMap(13, 6);
    }
    RunResult Run() { return RunProgramAtTerminal("orvane", {}, files, "n"); }
};

TEST_F(OrvaneMenuFile, MissingMenuFileEndsTheStartUp) {
    files.erase("vxmoor.mnu");
    RunResult r = Run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Can't find file 'vxmoor.mnu'\n");
}

TEST_F(OrvaneMenuFile, FaultyMenuFileEndsTheStartUpWithItsLine) {
    files["vxmoor.mnu"] = "eleven 11 0 1 1 1 1 7 1";
    RunResult r = Run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "eleven:\ntul sok menupont!\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(OrvaneMenuFile, ListItemInTheMenusIsAnAbnormalEnd) {
    files["vxmoor.mnu"] = "square 1 0 6 3 2 2 15 1 k 2 0 0 4 1 1 0 x";
    RunResult r = Run();
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, Cp437ToLocale("square:\nplist[0] nincs defini\xa0lva!\n"));
    EXPECT_NE(r.err.find("Abnormal program termination\r\n"), std::string::npos);
}

// The menu edit at every cursor position: afterwards the screen is exactly
// what a full redraw shows, whatever was typed.
class EditSquareTest : public MapFixture {
protected:
    void SetUp() override {
        MapFixture::SetUp();
        MakeMap(13, 6);
        for (int x = 0; x < 13; x++)
            for (int y = 0; y < 6; y++)
                PutFileSquare(x, y, square{uint8_t(1 + (x + y) % 9), uint8_t(SCOUTED | y % 5), {1123, 2999, 901}}, 6);
        LoadEditorMenus();
        ASSERT_TRUE(ShowMap(st, 0, 0));
    }
    // The map screen with the cursor on (i, j), as the key loop leaves it.
    void CursorOn(int i, int j) {
        ASSERT_TRUE(ShowMap(st, 0, 0));
        st.curx = i;
        st.cury = j;
        MarkCursor(st, i, j, true);
        st.win.changed = false;
    }
    void ExpectWholeScreen(int i, int j) {
        const Screen after = st.screen;
        ASSERT_TRUE(ShowMap(st, 0, 0));
        MarkCursor(st, i, j, true);
        for (int line = 1; line <= SCREEN_HEIGHT; line++)
            for (int col = 1; col <= SCREEN_WIDTH; col++) {
                const Cell a = after.cells[line - 1][col - 1], b = At(col, line);
                ASSERT_TRUE(a.ch == b.ch && a.attr == b.attr)
                    << "cursor " << i << "," << j << ": column " << col << " line " << line;
            }
    }
};

TEST_F(EditSquareTest, ScreenIsWholeAfterAnEditAtEveryPosition) {
    for (int j = 0; j < 6; j++)
        for (int i = 0; i < 13; i++) {
            CursorOn(i, j);
            keys.Type("Tb\rB1\r \r!999\rOak\r-5");  // every field, the widest texts
            keys.keys.push_back(KEY_ESC_CODE);
            EditSquare(st);
            EXPECT_TRUE(st.win.mapwin[i][j] == (square{1, SCOUTED | 1, {2999, 900, -5}})) << i << "," << j;
            EXPECT_TRUE(st.win.changed);
            ExpectWholeScreen(i, j);
            EXPECT_TRUE(FileSquare(i, j) == (square{1, SCOUTED | 1, {2999, 900, -5}}));
        }
}

TEST_F(EditSquareTest, LeavingUnchangedKeepsTheSquareAndSetsChanged) {
    for (int i : {0, 7, 12}) {
        CursorOn(i, 5);
        const square before = st.win.mapwin[i][5];
        keys.Extended(SCAN_RIGHT);
        keys.Extended(SCAN_F1);
        EditSquare(st);
        EXPECT_TRUE(st.win.mapwin[i][5] == before) << i;
        EXPECT_TRUE(st.win.changed);
        ExpectWholeScreen(i, 5);
    }
}

TEST_F(EditSquareTest, ItemTextsLongerThanTheFieldLeaveNoResidue) {
    const square wide{1, 0, {3005, 9999, -32768}};  // "!1005", "!7999", "-32768"
    for (int j : {0, 5})
        for (int i = 0; i < 13; i++) {
            PutFileSquare(i, j, wide, 6);
            CursorOn(i, j);
            keys.keys.push_back(KEY_ESC_CODE);
            EditSquare(st);
            EXPECT_TRUE(st.win.mapwin[i][j] == wide) << i;
            ExpectWholeScreen(i, j);
        }
}

}  // namespace

}  // namespace vexmoor
