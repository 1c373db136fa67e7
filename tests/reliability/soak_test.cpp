// The editor under a long random run of keys on a small map, against a model
// of what each key must do: afterwards the database holds exactly the
// model's map and the screen is the model's window, drawn as from scratch.
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editmap.h"
#include "files.h"
#include "mapfile.h"
#include "mapview.h"
#include "squaremenu.h"
#include "stepkeys.h"

namespace vexmoor {

namespace {

// The window shows 13 x 6 squares, and neither side of the map is a whole number of scroll steps.
// Across, the origin goes 0, 12, 24 and is then held at 27; down, it goes 0, 5, 10 and is held at
// 14. So the last scroll either way meets the clamp.
constexpr int XX = 40, YY = 20;
constexpr int ACTIONS = 20000;
// A failure can be repeated only while the number and order of draws stay the same: one draw more
// changes the actions after it.
constexpr uint32_t SEED = 20261230;

// A small linear congruential generator: the same run on every machine.
struct Random {
    uint32_t state;
    // The assignment binds tighter than the comma, so the whole state is kept modulo 2^32 and the
    // call returns it shifted. The low eight bits are dropped because they repeat with short
    // periods (the lowest just alternates), which Below would show in its remainders.
    uint32_t Next() { return state = state * 1664525u + 1013904223u, state >> 8; }
    int Below(int n) { return int(Next() % uint32_t(n)); }
    template <class T, size_t N>
    const T& Pick(const T (&options)[N]) {
        return options[Below(int(N))];
    }
};

// The index is the terrain code held in a square, and TERRAIN_KEYS follows the same order: "Fo"
// and its key 'f' both stand at 5.
const char* const TERRAIN_NAMES[] = {"..", "Be", "Me", "Hi", "He", "Fo", "Mt", "Lv"};
const char TERRAIN_KEYS[] = {'.', 'b', 'm', 'h', 'e', 'f', 't', 'v'};
const char* const STRUCTURE_NAMES[] = {"  ", "Vi", "To", "Ca", "Tw"};
const char* const PLANT_NAMES[] = {"Oak", "Ash", "Elm", "Yew"};

std::string Show(const square& s) {
    return "{" + std::to_string(s.ter) + "," + std::to_string(s.bui) + ",{" + std::to_string(s.item[0]) + "," +
           std::to_string(s.item[1]) + "," + std::to_string(s.item[2]) + "}}";
}

// The first square where two databases of XX x YY differ, for a failure message.
std::string DifferingSquare(const std::string& actual, const std::string& expected) {
    // The loop below reads XX * YY records from both strings, so a shorter one must be turned away
    // first.
    if (actual.size() != expected.size())
        return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    auto* a = reinterpret_cast<const uint8_t*>(actual.data());
    auto* e = reinterpret_cast<const uint8_t*>(expected.data());
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++) {
            int64_t at = SquareOffset(x, y, YY);
            if (std::memcmp(a + at, e + at, SQUARE_BYTES) != 0)
                return "square (" + std::to_string(x) + "," + std::to_string(y) + ") is " + Show(DecodeSquare(a + at)) +
                       ", the model has " + Show(DecodeSquare(e + at));
        }
    // Called for databases that differ, so when all the squares agree the difference can only be
    // in front of them.
    return "the headers";
}

// The model: the whole map, the window origin, the cursor, the active system.
struct Model {
    // Squares lie column by column, as in the file. The cursor counts from the window origin
    // (0..12 across, 0..5 down), so a scroll changes the square under it while curx and cury stay
    // as they are.
    std::vector<square> map = std::vector<square>(XX * YY);
    int orgx = 0, orgy = 0, curx = 0, cury = 0, active = 0;
    square& At(int x, int y) { return map[size_t(x * YY + y)]; }
    square& Cursor() { return At(orgx + curx, orgy + cury); }
};

// Shown coordinates become map ones by x = X + zerox and y = Y * ydir + zeroy. In "North", (2, 1)
// is the square (7, 2).
struct System {
    int zerox, zeroy, ydir;
    const char* name;
};
const System SYSTEMS[] = {{0, 0, 1, "Grid"}, {5, 3, -1, "North"}, {-7, 10, 1, "West"}};

// The square menu's texts of a square, and the square that texts give.
std::vector<std::string> TextsOf(const square& s) {
    std::vector<std::string> t = {TERRAIN_NAMES[s.ter], STRUCTURE_NAMES[s.bui & STRUCT_MASK],
                                  s.bui & SCOUTED ? "*" : "  "};
    for (int16_t code : s.item) {
        // The larger mark is tested first, since a code with it is also at or above STAR_MARK.
        int mark = code >= BANG_MARK ? BANG_MARK : code >= STAR_MARK ? STAR_MARK : 0;
        int rest = code - mark;
        // A plant shows by its name alone. The rest must stay below PLANT_BASE + 4, or the index
        // runs past the names; keep that in mind when adding item texts to SquareMenu.
        if (rest >= PLANT_BASE) t.push_back(PLANT_NAMES[rest - PLANT_BASE]);
        else t.push_back((mark == BANG_MARK ? "!" : mark == STAR_MARK ? "*" : "") + std::to_string(rest));
    }
    return t;
}

// Reads an optional sign and the digits after it, and stops at the first other character: "12a"
// gives 12, "-5" gives -5, and "oak" or an empty text gives 0.
int LeadingNumber(const std::string& text) {
    size_t i = 0;
    bool minus = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) i++;
    int n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') n = n * 10 + (text[i++] - '0');
    return minus ? -n : n;
}

// Names must match exactly, case included. A terrain or structure text that matches none, such as
// "fo" or "Xx", leaves the code 0 from the initialisation, which is why both searches start at 1.
square SquareOf(const std::vector<std::string>& t) {
    square s{};
    for (int i = 1; i < 8; i++)
        if (t[0] == TERRAIN_NAMES[i]) s.ter = uint8_t(i);
    for (int j = 1; j < 5; j++)
        if (t[1] == STRUCTURE_NAMES[j]) s.bui = uint8_t(j);
    // Must follow the structure search, whose plain assignment would wipe the flag. Only the first
    // character counts: "*x" is scouted, "x*" is not.
    if (!t[2].empty() && t[2][0] == '*') s.bui |= SCOUTED;
    for (int n = 0; n < 3; n++) {
        const std::string& text = t[3 + n];
        int code = -1;
        for (int k = 0; k < 4; k++)
            if (text == PLANT_NAMES[k]) code = PLANT_BASE + k;
        // No plant name matched, so the text is a number with an optional mark. "!7" becomes
        // BANG_MARK + 7, a lone "*" becomes STAR_MARK itself, and "oak" becomes 0.
        if (code < 0) {
            int mark = text[0] == '*' ? STAR_MARK : text[0] == '!' ? BANG_MARK : 0;
            code = LeadingNumber(mark ? text.substr(1) : text) + mark;
        }
        s.item[n] = int16_t(code);
    }
    return s;
}

// What a text item holds after `typed` is typed into it: a first key other
// than the blank replaces the old text, a blank is added to it; keys past the
// field's width are dropped.
std::string Typed(const std::string& old, const std::string& typed, size_t width) {
    // With width 2, "Vi" stays "Vi" after a typed blank because the field is already full, while
    // "*" followed by " *" becomes "* ". With width 4, "12345" is kept as "1234".
    std::string text = typed[0] == ' ' ? old : "";
    for (char c : typed)
        if (text.size() < width) text.push_back(c);
    return text;
}

// Each key method queues its keys and at once applies their effect to the model; the editor sees
// none of them until EditMap runs. Both halves of a method must therefore be changed together.
class EditorSoak : public ::testing::Test {
protected:
    TempDir dir;
    EditorState st;
    StepKeys keys;
    Model model;
    Random rnd{SEED};
    int actions_done = 0;

    void SetUp() override {
        NameTables& t = st.names;
        t.TERRAIN = 8;
        for (int i = 0; i < t.TERRAIN; i++) {
            std::strcpy(t.terrain[i], TERRAIN_NAMES[i]);
            t.terkey[i] = TERRAIN_KEYS[i];
        }
        t.STRUCTURE = 5;
        for (int j = 0; j < t.STRUCTURE; j++) std::strcpy(t.building[j], STRUCTURE_NAMES[j]);
        t.STUFF_NO = 4;
        for (int k = 0; k < t.STUFF_NO; k++) std::strcpy(t.stuff[k], PLANT_NAMES[k]);
        for (int n = 0; n < 3; n++) {
            XYSys& s = st.xy.xysys[n];
            s.zerox = int16_t(SYSTEMS[n].zerox);
            s.zeroy = int16_t(SYSTEMS[n].zeroy);
            s.ydir = SYSTEMS[n].ydir;
            // Pads or cuts the name to exactly seven characters.
            std::snprintf(s.xyname, sizeof s.xyname, "%-7.7s", SYSTEMS[n].name);
        }
        st.xy.XYSYS_NO = 3;
        ActivateSystem(st.xy, 0);

        // A map that already holds something in most squares.
        for (int x = 0; x < XX; x++)
            for (int y = 0; y < YY; y++) {
                int k = x * YY + y;
                // The remainders keep every code inside the name tables. For (0, 12), k is 12:
                // terrain 4, structure 2 with the scouted flag, and items 13, PLANT_BASE and 0.
                model.At(x, y) = square{uint8_t(k % 8),
                                        uint8_t(k % 5 | (k % 3 ? 0 : SCOUTED)),
                                        {int16_t(k % 4 ? 0 : 1 + k % 50), int16_t(k % 6 ? 0 : PLANT_BASE + k % 4),
                                         int16_t(k % 7 ? 0 : BANG_MARK + k % 30)}};
            }
        st.win.dbname = dir.path + "/map.dat";
        WriteFile(st.win.dbname, FileOfModel());

        WriteFile(dir.path + "/vxmoor.mnu", ReadFile(SourcePath("data/vxmoor.mnu")));
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        // The working directory belongs to the whole process, so it is changed for LoadMenus
        // alone. The result is checked only after the way back, so that a failed load does not
        // leave later tests in the temporary directory.
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        bool loaded = LoadMenus(st);
        ASSERT_EQ(chdir(cwd), 0);
        ASSERT_TRUE(loaded);
        st.keys = &keys;
    }

    std::string FileOfModel() const {
        return MapBytes(XX, YY, [this](int x, int y) { return model.map[size_t(x * YY + y)]; });
    }

    // After a window move every edit so far is in the file.
    void CheckFile() {
        // The check runs later, between the editor's keys, when the model has long moved on. The
        // expected bytes and the action number are therefore captured by value now. A failed
        // ASSERT leaves only this lambda, not the run.
        keys.Then([this, expected = FileOfModel(), step = actions_done] {
            std::string actual = ReadFile(st.win.dbname);
            ASSERT_TRUE(actual == expected) << "after action " << step << ": " << DifferingSquare(actual, expected);
        });
    }

    void CursorKey() {
        const int scans[] = {SCAN_HOME, SCAN_UP, SCAN_PGUP, SCAN_LEFT, SCAN_RIGHT, SCAN_END, SCAN_DOWN, SCAN_PGDN};
        int scan = rnd.Pick(scans);
        keys.Ext(scan);
        // The cursor stops at the window's edges and does not scroll it. Home and End move it
        // across, PgUp and PgDn down or up.
        Model& m = model;
        switch (scan) {
        case SCAN_HOME: m.curx = 0; break;
        case SCAN_UP: m.cury = std::max(m.cury - 1, 0); break;
        case SCAN_PGUP: m.cury = 0; break;
        case SCAN_LEFT: m.curx = std::max(m.curx - 1, 0); break;
        case SCAN_RIGHT: m.curx = std::min(m.curx + 1, 12); break;
        case SCAN_END: m.curx = 12; break;
        case SCAN_DOWN: m.cury = std::min(m.cury + 1, 5); break;
        case SCAN_PGDN: m.cury = 5; break;
        }
    }

    void ScrollKey() {
        // The same order as the digits "8246" below, so that one index picks either key for a
        // direction.
        static const int scans[] = {SCAN_CTRL_UP, SCAN_CTRL_DOWN, SCAN_CTRL_LEFT, SCAN_CTRL_RIGHT};
        int dir = rnd.Below(4);  // up, down, left, right
        if (rnd.Below(2)) keys.Ext(scans[dir]);
        else keys.Key("8246"[dir]);
        Model& m = model;
        // A step is one square less than the window, so neighbouring windows share a row or
        // column. The file is checked even when the origin is held at an edge and does not change.
        if (dir == 0) m.orgy = std::max(m.orgy - 5, 0);
        if (dir == 1) m.orgy = std::min(m.orgy + 5, YY - 6);
        if (dir == 2) m.orgx = std::max(m.orgx - 12, 0);
        if (dir == 3) m.orgx = std::min(m.orgx + 12, XX - 13);
        CheckFile();
    }

    void QuickKey() {
        const char typed[] = {'.', 'b', 'm', 'h', 'e', 'f', 't', 'v', 'B', 'M', 'F', 'V', 'z', 'q', '1', '!'};
        char c = rnd.Pick(typed);
        keys.Key(c);
        int match = -1;
        // Subtracting 32 gives the capital letter, so 'F' also matches 'f'.
        for (int i = 0; i < 8; i++)
            if (c == TERRAIN_KEYS[i] || c == TERRAIN_KEYS[i] - 32) match = i;
        square& s = model.Cursor();
        // A letter fills in only terrain 0, but '.' (match 0) resets any terrain. Structure and
        // items stay.
        if (match >= 0 && (s.ter == 0 || match == 0)) s.ter = uint8_t(match);
    }

    void ClearKey() {
        keys.Ext(SCAN_ALT_C);
        model.Cursor() = square{};
    }

    // Walks through the six fields in order, typing into about two thirds of them. The model
    // starts from the texts the menu shows, so a skipped field keeps its value, and the result is
    // read back from the texts as a whole.
    void SquareMenu() {
        const char* const terrains[] = {"Be", "Fo", "Lv", "..", "fo", "Zz", "Hi"};
        const char* const structures[] = {"Vi", "Tw", "  ", " ", "vi", "Ca", "Xx"};
        const char* const scouted[] = {"*", "-", "*x", "x*", " *"};
        const char* const items[] = {"Oak", "Yew", "oak", "12", "*33", "!7",    "-5",
                                     "12a", "0",   "*",   "!",  "877", "12345", "Elm"};
        // Field widths in menu order; they must agree with the editor's, as they decide which
        // typed keys are dropped.
        const size_t widths[] = {2, 2, 2, 4, 4, 4};
        std::vector<std::string> t = TextsOf(model.Cursor());
        keys.Key(KEY_ENTER_CODE);
        for (int i = 0; i < 6; i++) {
            if (rnd.Below(3) > 0) {
                const char* text = i == 0   ? rnd.Pick(terrains)
                                   : i == 1 ? rnd.Pick(structures)
                                   : i == 2 ? rnd.Pick(scouted)
                                            : rnd.Pick(items);
                keys.Type(text);
                t[i] = Typed(t[i], text, widths[i]);
            }
            // Enter leads to the next field; the sixth is left by closing the menu. Escape and F1
            // must both keep the changes.
            if (i < 5) keys.Key(KEY_ENTER_CODE);
        }
        if (rnd.Below(2)) keys.Key(KEY_ESC_CODE);
        else keys.Ext(SCAN_F1);
        model.Cursor() = SquareOf(t);
    }

    void GoToKey() {
        // X runs from -15 to 54 and Y from -15 to 34, so targets beyond every edge occur. In
        // "West", X = 2 gives x = -5, which is held at 0.
        int X = rnd.Below(70) - 15, Y = rnd.Below(50) - 15;
        keys.Ext(SCAN_ALT_G);
        keys.Type(std::to_string(X));
        keys.Key(KEY_ENTER_CODE);
        keys.Type(std::to_string(Y));
        keys.Key(KEY_ESC_CODE);
        const System& s = SYSTEMS[model.active];
        int x = X + s.zerox, y = Y * s.ydir + s.zeroy;
        model.orgx = std::min(std::max(x, 0), XX - 13);
        model.orgy = std::min(std::max(y, 0), YY - 6);
        CheckFile();
    }

    void SystemKey() {
        keys.Ext(SCAN_ALT_K);
        model.active = (model.active + 1) % 3;
    }
};

TEST_F(EditorSoak, LongRandomRunEndsWithTheModelsMapAndScreen) {
    ASSERT_TRUE(ShowMap(st, 0, 0));
    // This loop only fills the queue; EditMap below plays it. The counter is a member so that
    // CheckFile can name the action in its message.
    for (; actions_done < ACTIONS; actions_done++) {
        int kind = rnd.Below(100);
        if (kind < 35) CursorKey();
        else if (kind < 50) QuickKey();
        else if (kind < 58) ClearKey();
        else if (kind < 75) SquareMenu();
        else if (kind < 88) ScrollKey();
        else if (kind < 95) GoToKey();
        else SystemKey();
    }
    keys.Ext(SCAN_F1);
    ASSERT_TRUE(EditMap(st));
    // Steps left over would mean that the editor ended early and that checks queued among them did
    // not run.
    EXPECT_TRUE(keys.steps.empty());

    std::string actual = ReadFile(st.win.dbname);
    EXPECT_TRUE(actual == FileOfModel()) << DifferingSquare(actual, FileOfModel());
    EXPECT_EQ(st.win.orgx, model.orgx);
    EXPECT_EQ(st.win.orgy, model.orgy);
    EXPECT_EQ(st.curx, model.curx);
    EXPECT_EQ(st.cury, model.cury);
    EXPECT_EQ(st.xy.xyactive, model.active);

    // Each cell shows the model's square: terrain, structure and scouted mark.
    auto text = [this](int col, int line, int n) {
        std::string s;
        for (int c = col; c < col + n; c++) s.push_back(char(st.screen.cells[line - 1][c - 1].ch));
        return s;
    };
    for (int i = 0; i < 13; i++)
        for (int j = 0; j < 6; j++) {
            const square& s = model.At(model.orgx + i, model.orgy + j);
            SCOPED_TRACE("cell " + std::to_string(i) + "," + std::to_string(j));
            EXPECT_EQ(text(6 * i + 2, 4 * j + 2, 2), TERRAIN_NAMES[s.ter]);
            EXPECT_EQ(text(6 * i + 2, 4 * j + 3, 2), STRUCTURE_NAMES[s.bui & STRUCT_MASK]);
            EXPECT_EQ(text(6 * i + 2, 4 * j + 4, 1), s.bui & SCOUTED ? "*" : " ");
        }

    // And the whole screen is what a fresh drawing of that window gives.
    EditorState fresh;
    // Only the names, the coordinate systems and the database name are taken over, so nothing
    // drawn during the run can reach the new screen. The map comes from the file the run has
    // written.
    fresh.names = st.names;
    fresh.xy = st.xy;
    fresh.win.dbname = st.win.dbname;
    ASSERT_TRUE(ShowMap(fresh, model.orgx, model.orgy));
    MarkCursor(fresh, model.curx, model.cury, true);
    for (int line = 1; line <= SCREEN_HEIGHT; line++)
        for (int col = 1; col <= SCREEN_WIDTH; col++) {
            const Cell a = st.screen.cells[line - 1][col - 1], b = fresh.screen.cells[line - 1][col - 1];
            // Comparing attributes as well finds a leftover cursor mark or menu colour under the
            // right character.
            EXPECT_TRUE(a.ch == b.ch && a.attr == b.attr)
                << "column " << col << ", line " << line << ": " << int(a.ch) << "/" << int(a.attr) << " instead of "
                << int(b.ch) << "/" << int(b.attr);
        }
}

}  // namespace

}  // namespace vexmoor
