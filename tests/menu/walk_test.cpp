/*
 * Drives WalkMenu with scripted keys and checks what it leaves behind: the texts and values of the
 * items, the item it stopped on and the cells of the screen. A Walker loads a menu from text,
 * draws it and holds the keys a test queues before calling Run, which gives 1 after F1 and 2 after
 * Esc or Tab. Tests that need the screen in the middle of a walk queue no leaving key and let the
 * keys run out. GroupWalk extends Walker with row groups, and one test calls NearestItem directly,
 * without a walk.
 */
#include "menu_fixture.h"
#include "textfile.h"

namespace vexmoor {

namespace {

// A walk over an open menu; keys are queued before Run.
struct Walker {
    menu m;
    Screen s;
    ScriptedKeys keys;
    // The menu is drawn once here, so a test that later changes what an item shows has to draw
    // again, as GroupWalk does with OpenMenu.
    explicit Walker(const std::string& file, const ListRoom* plist = nullptr) {
        LoadText(file, &m, 1, plist);
        OpenMenu(s, m);
    }
    // Menu, screen and key queue outlive a call, so a test can queue more keys and walk again over
    // what the last walk left.
    int Run() { return WalkMenu(s, keys, m); }
    std::string TextOf(int i) { return Text(m.items[i].text); }
    // The item the walk ends on after `script` and F1.
    int EndsOn(const std::vector<int>& scans) {
        for (int scan : scans) keys.Extended(scan);
        keys.Extended(SCAN_F1);
        EXPECT_EQ(Run(), 1);
        return m.lastitem;
    }
};

// Two number items then a text item, one per line, values from column 7.
const char kForm[] = "form 3 0 30 3 5 3 7 1  A 1 0 0 4 12  B 1 0 1 5 0  C 0 0 2 6 old";

// Item 0 starts as 12. A digit or minus sign as the first key replaces the old text, while
// Backspace keeps it for editing: 7 alone gives 7, but Backspace and 7 give 1, then 17.
TEST(WalkMenu, TypingIntoANumberItem) {
    const struct {
        std::string keys;
        std::string text;  // settled when the walk ends
        int value;
    } cases[] = {
        {"7", "7", 7},          {"\b7", "17", 17},         // Backspace first edits the old value
        {"\b\b\b-5", "-5", -5}, {"-12345", "-123", -123},  // the fifth key is dropped at vlen 4
        {"4x2.", "42", 42},                                // letters are no number keys
        {"12-3", "12", 12},     {"-", "0", 0},
        {" 3", "12", 12},  // a blank first is appended: "12 3"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Walker w(kForm);
        w.keys.Type(c.keys);
        w.keys.Extended(SCAN_F1);
        EXPECT_EQ(w.Run(), 1);
        // Leaving rewrites the text as the number it begins with, so "12-3" becomes 12 and a lone
        // minus sign becomes 0; text and value must agree afterwards.
        EXPECT_EQ(w.TextOf(0), c.text);
        EXPECT_EQ(w.m.items[0].value, c.value);
        EXPECT_EQ(w.m.lastitem, 0);
    }
}

// Item 2 starts as "old" and holds six characters, so "abcdefgh" loses its last two. The fourth
// Backspace finds the field empty already and must do no harm to the z that follows.
TEST(WalkMenu, TypingIntoATextItem) {
    const struct {
        std::string keys;
        std::string text;
    } cases[] = {
        {"new", "new"},
        {" x", "old x"},
        {"abcdefgh", "abcdef"},
        {"\b\b\b\bz", "z"},
        {"a\x1f\xaa\xab", "a\xaa"},  // characters 32 to 170 only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Walker w(kForm);
        w.keys.Extended(SCAN_DOWN);
        w.keys.Extended(SCAN_DOWN);
        w.keys.Type(c.keys);
        w.keys.Extended(SCAN_F1);
        w.Run();
        EXPECT_EQ(w.TextOf(2), c.text);
        // All six cells are compared because a shorter text has to blank what the longer one left:
        // after z come five blanks.
        EXPECT_EQ(Chars(w.s, 7, 5, 6), c.text + std::string(6 - c.text.size(), ' '));
    }
}

TEST(WalkMenu, TypedCharactersAndBackspaceShowInTheHighlight) {
    Walker w(kForm);
    w.keys.Type("\b");
    // The walk breaks off while waiting for a key, so nothing is settled and the highlight is
    // still on. It must cover the whole field, columns 7 to 10, with the cursor at 8, right after
    // the remaining "1".
    UntilKeysRunOut([&] { w.Run(); });
    EXPECT_EQ(Chars(w.s, 7, 3, 4), "1   ");
    for (int col = 7; col <= 10; col++) EXPECT_EQ(CellBg(At(w.s, col, 3)), 1) << col;
    EXPECT_EQ(WhereX(w.s), 8);
    w.keys.Type("58");
    UntilKeysRunOut([&] { w.Run(); });  // a new walk: the first key replaces "1"
    EXPECT_EQ(Chars(w.s, 7, 3, 4), "58  ");
    EXPECT_EQ(CellFg(At(w.s, 8, 3)), 7);
    EXPECT_EQ(CellBg(At(w.s, 8, 3)), 1);
}

TEST(WalkMenu, NumberSettlesWhenTheCursorLeaves) {
    Walker w(kForm);
    w.keys.Extended(SCAN_DOWN);
    w.keys.Type("70000");
    w.keys.Extended(SCAN_DOWN);
    UntilKeysRunOut([&] { w.Run(); });
    // The five digits fit the width of B, but a value keeps only 16 bits: 70000 - 65536 = 4464.
    // The text is rewritten from the settled value, which leaves the fifth column blank.
    EXPECT_EQ(w.TextOf(1), "4464");
    EXPECT_EQ(w.m.items[1].value, 4464);
    EXPECT_EQ(Chars(w.s, 7, 4, 5), "4464 ");
    EXPECT_EQ(CellBg(At(w.s, 7, 4)), BLACK);
    EXPECT_EQ(CellBg(At(w.s, 7, 5)), 1);  // the highlight is on C now
}

TEST(WalkMenu, EnterSettlesAndMovesOnButStopsAtTheLastItem) {
    Walker w(kForm);
    // The first Enter goes from A to B, the second settles 70000 and goes to C, and the last two
    // find no further item and stay there.
    w.keys.Type("\r70000\r\r\r");
    w.keys.Extended(SCAN_F1);
    EXPECT_EQ(w.Run(), 1);
    EXPECT_EQ(w.m.lastitem, 2);
    EXPECT_EQ(w.m.items[1].value, 4464);
    EXPECT_EQ(w.TextOf(1), "4464");
    // Leaving also takes the highlight off, over all six columns of C.
    for (int col = 7; col <= 12; col++) EXPECT_EQ(CellBg(At(w.s, col, 5)), BLACK) << col;
}

TEST(WalkMenu, EscAndTabLeaveWithTwoKeepingEveryChange) {
    for (int leave : {KEY_ESC_CODE, KEY_TAB_CODE}) {
        Walker w(kForm);
        w.keys.Type("99");
        w.keys.Extended(SCAN_DOWN);
        w.keys.Type("5");
        // Esc and Tab are plain key codes, not extended keys, so they go into the queue directly.
        w.keys.keys.push_back(leave);
        EXPECT_EQ(w.Run(), 2);
        EXPECT_EQ(w.m.lastitem, 1);
        EXPECT_EQ(w.m.items[0].value, 99);
        // No cursor key followed the 5, so it is the leaving key that must settle it.
        EXPECT_EQ(w.m.items[1].value, 5);
        EXPECT_EQ(CellBg(At(w.s, 7, 4)), BLACK);
    }
}

TEST(WalkMenu, ListAndSubMenuItemsTakeNoTyping) {
    Lists lists;
    Walker w("m 2 0 30 3 5 3 7 1 More 3 0 0 0 K 2 0 1 6 2 1 0 wood stone", lists.plist);
    w.keys.Type("ab 1");
    w.keys.Extended(SCAN_DOWN);
    // Backspace is tried on the list item as well, since it would otherwise shorten the chosen
    // entry.
    w.keys.Type("ab 1\b");
    w.keys.Extended(SCAN_F1);
    w.Run();
    EXPECT_EQ(w.TextOf(0), "More");
    EXPECT_EQ(w.TextOf(1), "wood  ");
}

// Items two to a line: 0 and 1 on line 0 at dx 0 and 20, 2 and 3 on line 1.
const char kGrid[] = "grid 4 0 40 2 1 1 7 1 a 0 0 0 3 \\0 b 0 20 0 3 \\0 c 0 0 1 3 \\0 d 0 20 1 3 \\0";

// Each case starts on item 0. Down goes to the first item of the next line rather than the one
// straight below: from item 1 it reaches 2, not 3. End and Home do keep the column, taking 1 to 3
// and 3 to 1. Right at the end of a line goes on to the next index, and Left at its start goes
// back to the previous one.
TEST(WalkMenu, CursorKeysInTwoColumns) {
    const struct {
        std::vector<int> scans;
        int item;
    } cases[] = {
        {{SCAN_RIGHT}, 1},
        {{SCAN_RIGHT, SCAN_RIGHT}, 2},
        {{SCAN_RIGHT, SCAN_DOWN}, 2},
        {{SCAN_RIGHT, SCAN_END}, 3},
        {{SCAN_RIGHT, SCAN_RIGHT, SCAN_RIGHT, SCAN_UP}, 1},
        {{SCAN_RIGHT, SCAN_RIGHT, SCAN_LEFT}, 1},
        {{SCAN_LEFT}, 0},
        {{SCAN_UP}, 0},
        {{SCAN_DOWN, SCAN_DOWN}, 3},
        {{SCAN_END}, 2},
        {{SCAN_PGDN}, 3},
        {{SCAN_PGDN, SCAN_HOME}, 1},
        {{SCAN_PGDN, SCAN_PGUP}, 0},
        {{SCAN_PGDN, SCAN_DOWN}, 3},
        {{SCAN_F1 + 1, SCAN_INS, SCAN_DEL, SCAN_ALT_C}, 0},  // nothing to do
    };
    for (const auto& c : cases) {
        Walker w(kGrid);
        EXPECT_EQ(w.EndsOn(c.scans), c.item) << ::testing::PrintToString(c.scans);
    }
}

TEST(WalkMenu, DisabledItemsArePassedOver) {
    // Four items on one line at dx 0, 5, 10, 15, and four more one per line below.
    const char kRowThenColumn[] =
        "m 8 0 40 5 1 1 7 1 a 0 0 0 2 \\0 b 0 5 0 2 \\0 c 0 10 0 2 \\0 d 0 15 0 2 \\0 "
        "e 0 0 1 2 \\0 f 0 0 2 2 \\0 g 0 0 3 2 \\0 h 0 0 4 2 \\0";
    const struct {
        std::vector<int> disabled;
        std::vector<int> scans;
        int item;
    } cases[] = {
        {{1}, {SCAN_RIGHT}, 2},
        {{1, 2}, {SCAN_RIGHT}, 3},
        {{1}, {SCAN_RIGHT, SCAN_LEFT}, 0},
        {{5}, {SCAN_DOWN, SCAN_DOWN}, 6},
        {{5, 6}, {SCAN_DOWN, SCAN_DOWN}, 7},
        {{7}, {SCAN_DOWN, SCAN_DOWN, SCAN_DOWN, SCAN_DOWN}, 6},
        {{6}, {SCAN_DOWN, SCAN_DOWN, SCAN_DOWN, SCAN_UP}, 5},
        {{}, {SCAN_PGDN}, 3},  // PgDn: the last item of the widest column
        {{3}, {SCAN_PGDN}, 2},
        {{0}, {SCAN_RIGHT, SCAN_LEFT}, 1},  // item 1 is the first enabled one
        {{0}, {SCAN_PGDN, SCAN_PGUP}, 1},
        {{}, {SCAN_DOWN, SCAN_RIGHT}, 5},  // nothing right of it: the next index
        {{6}, {SCAN_DOWN, SCAN_DOWN, SCAN_RIGHT}, 7},
    };
    for (const auto& c : cases) {
        Walker w(kRowThenColumn);
        // The flags are cleared after the menu was drawn, so the walk itself has to look at them
        // whenever it picks an item.
        for (int i : c.disabled) w.m.enabled[i] = 0;
        EXPECT_EQ(w.EndsOn(c.scans), c.item)
            << ::testing::PrintToString(c.disabled) << " " << ::testing::PrintToString(c.scans);
    }
}

TEST(NearestItem, NearestOnTheLineLowerIndexOnATie) {
    menu m;
    LoadText(
        "m 6 0 40 2 1 1 7 1 a 0 10 0 1 \\0 b 0 14 0 1 \\0 c 0 6 0 1 \\0 "
        "d 0 14 0 1 \\0 e 0 3 1 1 \\0 f 0 110 0 1 \\0",
        &m, 1);
    // The numbers are the start item, then the last and the first candidate. Items 1 and 3 both
    // lie 4 columns to the right of item 0, at 14 against 10, so the lower index wins.
    EXPECT_EQ(NearestItem(m, +1, 0, 5, 0), 1);
    EXPECT_EQ(NearestItem(m, -1, 0, 5, 0), 2);
    EXPECT_EQ(NearestItem(m, -1, 2, 5, 0), -1);  // item 4 is nearer, on another line
    EXPECT_EQ(NearestItem(m, +1, 1, 5, 0), 5);   // 96 columns away
    EXPECT_EQ(NearestItem(m, +1, 0, 5, 2), 3);   // candidates only from first to last
    m.enabled[1] = 0;
    EXPECT_EQ(NearestItem(m, +1, 0, 5, 0), 3);
    // With 0, 1 and 3 disabled, only item 5 lies to the right of item 2, at 110 against 6. The
    // distance of 96 above was still within reach; 104 is not.
    m.enabled[0] = m.enabled[3] = 0;
    EXPECT_EQ(NearestItem(m, +1, 2, 5, 0), -1);  // 104 columns away
}

// Eight number items, one per line: item i holds i, its default is 100 + i.
struct GroupWalk : Walker {
    // Menu is static because it runs before the Walker base exists. The base draws the defaults
    // from the file, so the menu is opened again once the values are replaced.
    GroupWalk() : Walker(Menu()) {
        for (int i = 0; i < 8; i++) {
            m.items[i].value = i;
            CopyField(m.items[i].text, MENU_TEXT, std::to_string(i));
        }
        // Groups of two items from item 2 up to, but not including, item 8: 2 and 3, 4 and 5, 6
        // and 7.
        m.grpsize = 2;
        m.grpfirst = 2;
        m.grpend = 8;
        OpenMenu(s, m);
    }
    static std::string Menu() {
        std::string text = "rows 8 0 20 8 1 1 7 1";
        for (int i = 0; i < 8; i++) text += " n 1 0 " + std::to_string(i) + " 3 " + std::to_string(100 + i);
        return text;
    }
    std::vector<int> Values() {
        std::vector<int> v;
        for (int i = 0; i < 8; i++) {
            // Text and value are stored separately, so every read also checks that a row key moved
            // both.
            EXPECT_EQ(TextOf(i), std::to_string(m.items[i].value)) << i;
            v.push_back(m.items[i].value);
        }
        return v;
    }
};

// The cursor is in the group of items 4 and 5. Ins pushes 4 and 5 down to 6 and 7, loses the last
// group and fills the gap with the defaults 104 and 105. Alt-C copies the group over the next one.
// Del pulls 6 and 7 up and gives the last group its defaults, 106 and 107.
TEST(WalkMenu, RowGroupKeys) {
    const struct {
        int scan;
        int grpend;
        std::vector<int> values;
    } cases[] = {
        {SCAN_INS, 8, {0, 1, 2, 3, 104, 105, 4, 5}},
        {SCAN_ALT_C, 8, {0, 1, 2, 3, 4, 5, 4, 5}},
        {SCAN_DEL, 8, {0, 1, 2, 3, 6, 7, 106, 107}},
        {SCAN_INS, 9, {0, 1, 2, 3, 4, 5, 6, 7}},  // beyond the items: no row groups
        {SCAN_DEL, 7, {0, 1, 2, 3, 4, 5, 6, 7}},  // not whole groups
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scan);
        GroupWalk w;
        w.m.grpend = int16_t(c.grpend);
        for (int k = 0; k < 4; k++) w.keys.Extended(SCAN_DOWN);
        w.keys.Extended(c.scan);
        UntilKeysRunOut([&] { w.Run(); });
        EXPECT_EQ(w.Values(), c.values);
        for (int i = 0; i < 8; i++) {
            std::string shown = Text(w.m.items[i].text);
            shown.resize(3, ' ');
            EXPECT_EQ(Chars(w.s, 3, 1 + i, 3), shown) << i;
        }
        EXPECT_EQ(CellBg(At(w.s, 3, 5)), 1);  // the cursor stays on item 4
        // Item 6 may have been redrawn with new contents, but must not pick up the highlight.
        EXPECT_EQ(CellBg(At(w.s, 3, 7)), BLACK);
    }
}

TEST(WalkMenu, ABlankInTheRowGroupsStepsRight) {
    GroupWalk w;
    w.keys.Type(" ");  // item 0 lies outside the groups: typed
    w.keys.Extended(SCAN_DOWN);
    w.keys.Extended(SCAN_DOWN);
    // From item 2 the two blanks step to 3 and then 4 without touching the values they pass.
    w.keys.Type("  ");
    w.keys.Extended(SCAN_F1);
    w.Run();
    EXPECT_EQ(w.m.lastitem, 4);
    EXPECT_EQ(w.m.items[2].value, 2);
    EXPECT_EQ(w.m.items[3].value, 3);
}

TEST(WalkMenu, MenuHookOfOneSendsTheCursorHome) {
    // The hook is global, so the destructor puts the old one back however the test ends; otherwise
    // later tests would walk with this one.
    struct Restore {
        ~Restore() { menuhook = saved; }
        int (*saved)() = menuhook;
    } restore;
    menuhook = [] { return 1; };
    Walker w(kForm);
    w.keys.Extended(SCAN_DOWN);
    w.keys.Extended(SCAN_DOWN);
    w.keys.Type("\r\t");  // Enter and Tab do not consult the hook
    EXPECT_EQ(w.Run(), 2);
    // Both Downs end at item 0 again, so Enter leads to 1. Had Enter or Tab asked the hook, the
    // walk would have ended on 0.
    EXPECT_EQ(w.m.lastitem, 1);
    // A hook result other than 1, here 2, leaves the cursor keys alone.
    menuhook = [] { return 2; };
    Walker v(kForm);
    EXPECT_EQ(v.EndsOn({SCAN_DOWN, SCAN_DOWN}), 2);
}

TEST(WalkMenu, EnterOpensTheListBoxOfAListItem) {
    Lists lists;
    Walker w("m 3 0 30 4 5 3 7 1  N 1 0 0 4 1  Kind 2 0 1 6 3 2 0 wood stone sand  Marks 4 0 2 3 3 3 0 a b c",
             lists.plist);
    w.keys.Extended(SCAN_DOWN);
    w.keys.Type("\r");
    w.keys.Extended(SCAN_DOWN);
    w.keys.Type("\r");  // stone
    w.keys.Extended(SCAN_DOWN);
    // The first Enter opens the box and the second marks a, which also steps on to b; that is why
    // a single Down is enough to reach c.
    w.keys.Type("\r\r");
    w.keys.Extended(SCAN_DOWN);
    w.keys.Type("\r");
    w.keys.keys.push_back(KEY_ESC_CODE);  // marks on a and c
    w.keys.Extended(SCAN_F1);
    EXPECT_EQ(w.Run(), 1);
    EXPECT_EQ(w.TextOf(1), "stone ");
    // The value of a list item is the index of its entry, counted from 0, so stone is 1. A mark
    // item keeps its result in the text, one digit per entry.
    EXPECT_EQ(w.m.items[1].value, 1);
    EXPECT_EQ(w.TextOf(2), "101");
    EXPECT_EQ(w.m.items[2].value, 0);
    EXPECT_EQ(w.m.lastitem, 2);

    // What the list boxes covered is back: the screen is the menu as drawn afresh.
    Screen fresh;
    OpenMenu(fresh, w.m);
    EXPECT_TRUE(SameCells(w.s, fresh));
}

TEST(WalkMenu, EnterOnAnEmptyListDoesNothing) {
    Lists lists;
    Walker w("m 2 0 30 4 5 3 7 1  L 2 0 0 4 0 0 0  N 1 0 1 4 1", lists.plist);
    // Taken before the walk: an equal screen afterwards shows that no box was left behind and that
    // the highlight is off again.
    const Screen before = w.s;
    w.keys.Type("\r");
    w.keys.Extended(SCAN_F1);
    w.Run();
    EXPECT_EQ(w.m.lastitem, 0);
    EXPECT_TRUE(SameCells(w.s, before));
}

TEST(WalkMenu, EnterWalksTheAttachedMenuOfASubMenuItem) {
    menu sub;
    LoadText("sub 2 1 10 2 40 10 7 1 a 1 0 0 3 0 b 1 0 1 3 0", &sub, 1);
    Walker w("top 2 0 30 3 5 3 7 1 More 3 0 0 0 N 1 0 1 4 5");
    w.m.items[0].sub = &sub;
    // The item was drawn before it had an attached menu, so it is drawn again to make the later
    // comparison fair.
    DrawItem(w.s, w.m, 0, false);
    const Screen before = w.s;
    w.keys.Type("\r5");
    w.keys.Extended(SCAN_DOWN);
    w.keys.Type("7");
    // Each walk uses up its own F1: the first returns to the outer menu, still on item 0, and the
    // second ends Run.
    w.keys.Extended(SCAN_F1);  // leaves the attached menu
    w.keys.Extended(SCAN_F1);
    EXPECT_EQ(w.Run(), 1);
    EXPECT_EQ(sub.items[0].value, 5);
    EXPECT_EQ(sub.items[1].value, 7);
    EXPECT_EQ(w.m.lastitem, 0);
    EXPECT_EQ(Chars(w.s, 5, 3, 11), "More 2     ");
    EXPECT_EQ(Chars(w.s, 39, 9, 13), Chars(before, 39, 9, 13));  // the attached box is gone
    EXPECT_EQ(CellBg(At(w.s, 39, 9)), CellBg(At(before, 39, 9)));
}

}  // namespace

}  // namespace vexmoor
