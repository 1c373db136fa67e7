/*
 * Drives ListBox with scripted keys and checks the drawn box, the returned code and what the item
 * holds afterwards. Box bundles what a run needs, with its menu already open, so a test queues
 * keys, runs the list and looks at the result. Either a closing key ends the list, giving 1 for a
 * choice and 2 for leaving it, or the keys run out and the box is examined while still open.
 * TableBox adds an attached menu for editing numbers.
 */
#include "menu_fixture.h"

namespace vexmoor {

namespace {

constexpr char TL = char(201), HL = char(205), TR = char(187), VL = char(186), BL = char(200), BR = char(188);

// The list box of item 0 of a menu at (5, 10) whose label "L" puts the
// value column, and so the box interior, at X = 7.
struct Box {
    static constexpr int X = 7, Y = 10;
    Lists lists;
    menu m;
    Screen s;
    ScriptedKeys keys;
    // The item text goes on after the label: type, dx, dy, width, number of entries, visible rows,
    // current entry, then the entries. So "2 0 0 8 4 3 0 alpha ..." is a choice list 8 wide that
    // shows three of its four entries, with entry 0 current.
    explicit Box(const std::string& item) {
        LoadText("m 1 0 30 3 5 10 7 2 L " + item, &m, 1, lists.plist);
        OpenMenu(s, m);
    }
    mitem& it() { return m.items[0]; }
    int Run() { return ListBox(s, keys, m, 0); }
    void RunUntilKeysRunOut() {
        UntilKeysRunOut([&] { Run(); });
    }
    // The entry shown on visible row r (its first word) and the highlighted row.
    std::string RowText(int r, int n) { return Chars(s, X, Y + r, n); }
    // Looks only at the first interior cell of each row. The result is -1 when no row has the
    // menu's highlight, as during a prefix search, where the found row is blue instead.
    int HighlightedRow() {
        int found = -1;
        for (int r = 0; r < it().lrows; r++)
            if (CellBg(At(s, X, Y + r)) == m.hilite) found = r;
        return found;
    }
};

std::string TenEntries() {
    // Four of the ten entries are visible, so the top entry can be at most 10 - 4 = 6.
    std::string t = "2 0 0 3 10 4 0";
    for (int j = 0; j < 10; j++) t += " e" + std::to_string(j);
    return t;
}

TEST(ListBox, FrameRowsAndBrackets) {
    Box b("2 0 0 8 4 3 0 alpha beta gamma delta");
    b.s.cells[8][40] = Cell{'Q', 0x1E};
    b.RunUntilKeysRunOut();
    EXPECT_EQ(Chars(b.s, 6, 9, 10), std::string(1, TL) + std::string(8, HL) + TR);
    EXPECT_EQ(Chars(b.s, 6, 10, 10), std::string(1, VL) + "alpha   " + VL);
    EXPECT_EQ(Chars(b.s, 6, 11, 10), std::string(1, VL) + "beta    " + VL);
    EXPECT_EQ(Chars(b.s, 6, 12, 10), std::string(1, VL) + "gamma   " + VL);
    EXPECT_EQ(Chars(b.s, 6, 13, 10), std::string(1, BL) + "[]" + std::string(6, HL) + BR);
    for (int col = 6; col <= 15; col++) {
        EXPECT_EQ(CellFg(At(b.s, col, 9)), 7);
        EXPECT_EQ(CellBg(At(b.s, col, 13)), BLACK);
    }
    for (int col = 7; col <= 14; col++) {
        EXPECT_EQ(CellBg(At(b.s, col, 10)), 2) << col;  // the current entry
        EXPECT_EQ(CellBg(At(b.s, col, 11)), BLACK) << col;
    }
    EXPECT_EQ(At(b.s, 41, 9).ch, 'Q');
}

TEST(ListBox, ClosingPutsTheScreenBack) {
    Box b("2 0 0 8 4 3 0 alpha beta gamma delta");
    Fill(b.s);
    const Screen before = b.s;
    b.keys.Extended(SCAN_DOWN);
    b.keys.Type("g");
    b.keys.keys.push_back(KEY_ESC_CODE);
    EXPECT_EQ(b.Run(), 2);
    EXPECT_TRUE(SameCells(b.s, before));
}

TEST(ListBox, OneColumnBoxKeepsItsCornerOnItsRightBorder) {
    Box b("2 0 0 1 3 2 0 a b c");
    Fill(b.s);
    const Screen before = b.s;
    b.RunUntilKeysRunOut();
    EXPECT_EQ(Chars(b.s, 6, 9, 3), std::string(1, TL) + HL + TR);
    // With a single interior column only "[" fits; the "]" is dropped so that the corner stays on
    // column 8.
    EXPECT_EQ(Chars(b.s, 6, 12, 3), std::string(1, BL) + "[" + BR);
    EXPECT_TRUE(SameCell(At(b.s, 9, 12), At(before, 9, 12)));  // outside the box

    Box closed("2 0 0 1 3 2 0 a b c");
    Fill(closed.s);
    closed.keys.keys.push_back(KEY_ESC_CODE);
    EXPECT_EQ(closed.Run(), 2);
    // The reference was taken in the other Box, which works because Fill writes the same cells
    // each time.
    EXPECT_TRUE(SameCells(closed.s, before));
}

TEST(ListBox, OpensWithTheCurrentEntryInView) {
    // A value below 4, the number of rows, opens with entry 0 on top; a larger one becomes the top
    // entry itself, limited to 6. So 2 gives top 0 and row 2, while 7 gives top 6 and row 1.
    const struct {
        int value, top, row;
    } cases[] = {{7, 6, 1}, {5, 5, 0}, {2, 0, 2}, {9, 6, 3}, {0, 0, 0}, {4, 4, 0}, {6, 6, 0}};
    for (const auto& c : cases) {
        Box b(TenEntries());
        b.it().value = c.value;
        b.RunUntilKeysRunOut();
        EXPECT_EQ(b.RowText(0, 2), "e" + std::to_string(c.top)) << c.value;
        EXPECT_EQ(b.HighlightedRow(), c.row) << c.value;
    }
}

TEST(ListBox, ScrollingKeys) {
    // A page key first goes to the edge row of the visible page and only from there moves on by
    // four. From 7, shown with top 6, Page Up goes to 6 and then to 2. From 0, Page Down goes to
    // 3, then to 7 with top 4, then to the last entry, 9, with the top held at 6.
    const struct {
        int value;
        std::vector<int> scans;
        int top, cur;
    } cases[] = {
        {0, {SCAN_DOWN, SCAN_DOWN, SCAN_DOWN}, 0, 3},
        {0, {SCAN_DOWN, SCAN_DOWN, SCAN_DOWN, SCAN_DOWN}, 1, 4},  // scrolls by one
        {9, {SCAN_DOWN}, 6, 9},                                   // the last entry
        {0, {SCAN_UP}, 0, 0},
        {7, {SCAN_UP}, 6, 6},
        {7, {SCAN_UP, SCAN_UP}, 5, 5},
        {7, {SCAN_PGUP}, 6, 6},
        {7, {SCAN_PGUP, SCAN_PGUP}, 2, 2},
        {1, {SCAN_PGUP, SCAN_PGUP}, 0, 0},
        {0, {SCAN_PGDN}, 0, 3},
        {0, {SCAN_PGDN, SCAN_PGDN}, 4, 7},
        {0, {SCAN_PGDN, SCAN_PGDN, SCAN_PGDN}, 6, 9},
        {5, {SCAN_PGDN}, 5, 8},
        {5, {SCAN_PGDN, SCAN_PGDN}, 6, 9},
        {4, {SCAN_HOME, SCAN_END, SCAN_INS}, 4, 4},  // other extended keys do nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.scans));
        Box b(TenEntries());
        b.it().value = c.value;
        for (int scan : c.scans) b.keys.Extended(scan);
        b.RunUntilKeysRunOut();
        EXPECT_EQ(b.RowText(0, 2), "e" + std::to_string(c.top));
        EXPECT_EQ(b.HighlightedRow(), c.cur - c.top);
        for (int r = 0; r < 4; r++) EXPECT_EQ(b.RowText(r, 2), "e" + std::to_string(c.top + r)) << r;
    }
}

TEST(ListBox, PageDownInAListShorterThanItsRows) {
    Box b("2 0 0 4 3 3 0 a b c");
    // Set by hand after loading, because the loader refuses more rows than entries. Page Down must
    // stop at entry 2, not at row 4.
    b.it().lrows = 5;  // more rows than entries: the box shows the three
    b.keys.Extended(SCAN_PGDN);
    b.keys.Type("\r");
    EXPECT_EQ(b.Run(), 1);
    EXPECT_EQ(b.it().value, 2);
    EXPECT_EQ(Text(b.it().text), "c   ");
}

TEST(ListBox, TypingSearchesByPrefix) {
    Box b("2 0 0 6 3 3 2 sand stone swamp");
    const std::string bottom = std::string(1, BL);
    b.keys.Type("s");
    b.RunUntilKeysRunOut();
    EXPECT_EQ(b.HighlightedRow(), -1);
    EXPECT_EQ(CellBg(At(b.s, Box::X, Box::Y)), BLUE);
    EXPECT_EQ(Chars(b.s, 6, 13, 8), bottom + "[s]" + std::string(3, HL) + BR);

    b.keys.Type("s");
    b.keys.Type("t");
    b.keys.Type("x");  // no entry goes on with it: ignored
    b.keys.Type("S");  // nor with a capital
    b.RunUntilKeysRunOut();
    EXPECT_EQ(CellBg(At(b.s, Box::X, Box::Y + 1)), BLUE);
    EXPECT_EQ(CellBg(At(b.s, Box::X, Box::Y)), BLACK);
    EXPECT_EQ(Chars(b.s, 6, 13, 8), bottom + "[st]" + std::string(2, HL) + BR);

    b.keys.Type("st");
    b.keys.Extended(SCAN_DOWN);  // any cursor key empties the prefix
    b.RunUntilKeysRunOut();
    EXPECT_EQ(b.HighlightedRow(), 2);
    EXPECT_EQ(Chars(b.s, 6, 13, 8), bottom + "[]" + std::string(4, HL) + BR);

    b.keys.Type("sw\r");
    EXPECT_EQ(b.Run(), 1);
    EXPECT_EQ(b.it().value, 2);
    EXPECT_EQ(Text(b.it().text), "swamp ");
}

TEST(ListBox, SearchScrollsTheFoundEntryIntoView) {
    Box b(TenEntries());
    b.keys.Type("e5");
    b.RunUntilKeysRunOut();
    EXPECT_EQ(b.RowText(0, 2), "e5");
    EXPECT_EQ(CellBg(At(b.s, Box::X, Box::Y)), BLUE);
    // The prefix stops growing at the box's width, the search goes on.
    Box n("2 0 0 2 3 2 0 abc abd abe");
    // All three entries share "ab", so only the third letter, for which the two-column prefix has
    // no room, can lead to entry 2.
    n.keys.Type("abe\r");
    EXPECT_EQ(n.Run(), 1);
    EXPECT_EQ(n.it().value, 2);
}

TEST(ListBox, EscAndF1LeaveAChoiceAsItWas) {
    for (bool esc : {true, false}) {
        Box b("2 0 0 6 3 3 1 sand stone swamp");
        b.keys.Extended(SCAN_DOWN);
        if (esc) b.keys.keys.push_back(KEY_ESC_CODE);
        else b.keys.Extended(SCAN_F1);
        EXPECT_EQ(b.Run(), 2);
        EXPECT_EQ(b.it().value, 1);
        EXPECT_EQ(Text(b.it().text), "stone ");
    }
}

TEST(ListBox, MarkListMarksAndBorders) {
    Box b("4 0 0 3 3 3 0 a b c");
    b.keys.Type("\r");  // marks a, moves to b
    b.keys.Extended(SCAN_DOWN);
    b.keys.Type("\r");  // marks c; the last entry keeps the highlight
    b.RunUntilKeysRunOut();
    EXPECT_EQ(MarkString(b.it()), "101");
    // A mark shows as '*' in place of the left border beside its entry, on a black background even
    // where the row is highlighted.
    EXPECT_EQ(At(b.s, 6, 10).ch, '*');
    EXPECT_EQ(At(b.s, 6, 11).ch, uint8_t(VL));
    EXPECT_EQ(At(b.s, 6, 12).ch, '*');
    EXPECT_EQ(CellBg(At(b.s, 6, 12)), BLACK);
    EXPECT_EQ(b.HighlightedRow(), 2);

    b.keys.Extended(SCAN_ALT_S);
    b.RunUntilKeysRunOut();
    EXPECT_EQ(MarkString(b.it()), "111");
    for (int line = 10; line <= 12; line++) EXPECT_EQ(At(b.s, 6, line).ch, '*') << line;

    b.keys.Extended(SCAN_ALT_C);
    b.RunUntilKeysRunOut();
    EXPECT_EQ(MarkString(b.it()), "000");
    for (int line = 10; line <= 12; line++) EXPECT_EQ(At(b.s, 6, line).ch, uint8_t(VL)) << line;

    b.keys.Type("\r");  // on, then off again after moving back
    b.keys.Extended(SCAN_UP);
    b.keys.Type("\r\r");
    b.keys.keys.push_back(KEY_ESC_CODE);
    EXPECT_EQ(b.Run(), 2);
    EXPECT_EQ(MarkString(b.it()), "010");
    EXPECT_EQ(b.it().value, 0);  // reopens on the same entry
}

TEST(ListBox, AltSAndAltCLeaveAChoiceListAlone) {
    // Entries as wide as their slot allows: a mark written into byte 19 would
    // overwrite the end of their text.
    for (const char* type : {"2", "5"}) {
        for (int scan : {SCAN_ALT_S, SCAN_ALT_C}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(scan));
            Box b(std::string(type) + " 0 0 19 3 3 0 a b c");
            // The range runs from the start of slot 0 to the start of slot 3, so every byte of the
            // three slots is compared, not just their text.
            const std::vector<char> before(b.lists.store[0][0], b.lists.store[0][3]);
            b.keys.Extended(scan);
            b.RunUntilKeysRunOut();
            EXPECT_EQ(std::vector<char>(b.lists.store[0][0], b.lists.store[0][3]), before);
            for (int line = 10; line <= 12; line++) EXPECT_EQ(At(b.s, 6, line).ch, uint8_t(VL)) << line;
        }
    }
}

// A table list whose numbers are edited through an attached menu of number items.
struct TableBox : Box {
    menu sub;
    // Underscores load as spaces, so each name fills 15 characters and the number starts at the
    // 16th. Entry 2 is current and two rows show, which puts Axes and Bows in view.
    TableBox() : Box("5 0 0 17 3 2 2 Swords_________12 Axes___________3 Bows___________7") {
        LoadText("tab 2 1 20 2 40 15 7 1 a 1 0 0 6 0 b 1 0 1 6 0", &sub, 1);
        // This points into the object itself, so a TableBox has to stay where it was built.
        it().sub = &sub;
    }
    std::string Entry(int j) { return std::string(EntryText(it(), j)); }
};

TEST(ListBox, TableListEditsTheVisibleNumbers) {
    TableBox b;
    b.keys.Type("\r");  // the attached menu, for rows 1 and 2 (top 1)
    b.keys.Type("40");
    b.keys.Extended(SCAN_F1);
    b.RunUntilKeysRunOut();
    // Opening the attached menu splits each visible entry: its first 15 characters become the
    // label and the rest the value. Leaving it writes the numbers back into the entries.
    EXPECT_EQ(Text(b.sub.items[0].label), "Axes           ");
    EXPECT_EQ(Text(b.sub.items[1].label), "Bows           ");
    EXPECT_EQ(b.sub.items[1].value, 7);
    EXPECT_EQ(b.Entry(0), "Swords         12");
    EXPECT_EQ(b.Entry(1), "Axes           40");
    EXPECT_EQ(b.Entry(2), "Bows           7");
    EXPECT_EQ(b.RowText(0, 17), "Axes           40");
    EXPECT_EQ(b.RowText(1, 17), "Bows           7 ");  // cleared, then the entry
    EXPECT_EQ(b.HighlightedRow(), -1);                 // until the next cursor key

    // The list opens on entry 2 again, so two steps up reach entry 0 and pull the top from 1 to 0.
    b.keys.Extended(SCAN_UP);
    b.keys.Extended(SCAN_UP);  // scrolls: Swords and Axes in view
    b.keys.Type("\r");
    b.keys.Extended(SCAN_F1);  // the attached menu: unchanged
    b.keys.keys.push_back(KEY_ESC_CODE);
    EXPECT_EQ(b.Run(), 2);
    EXPECT_EQ(b.sub.items[0].value, 12);
    EXPECT_EQ(Text(b.sub.items[0].label), "Swords         ");
    EXPECT_EQ(b.sub.items[1].value, 40);
    EXPECT_EQ(b.Entry(0), "Swords         12");
    EXPECT_EQ(b.it().value, 2);
    EXPECT_EQ(Text(b.it().text), "");
}

TEST(ListBox, TableNumberTooLongForTheSlotKeepsTheEntry) {
    TableBox b;
    b.keys.Type("\r");
    b.keys.Type("-1234");  // 15 + 5 characters would not fit
    b.keys.Extended(SCAN_DOWN);
    // Down has moved to the second item of the attached menu. Here 15 + 4 = 19 characters just fit
    // the slot, so this number is stored although the one before it was not.
    b.keys.Type("9999");
    b.keys.Extended(SCAN_F1);
    b.keys.keys.push_back(KEY_ESC_CODE);
    b.Run();
    EXPECT_EQ(b.Entry(1), "Axes           3 ");
    EXPECT_EQ(b.Entry(2), "Bows           9999");
}

TEST(ListBox, TableListWithoutAttachedMenuIsChosenFrom) {
    TableBox b;
    // With no menu to open, Enter chooses the entry as in a choice list: the list returns 1 and
    // stores the index and the padded text.
    b.it().sub = nullptr;
    b.keys.Type("\r");
    EXPECT_EQ(b.Run(), 1);
    EXPECT_EQ(b.it().value, 2);
    EXPECT_EQ(Text(b.it().text), "Bows           7 ");
}

}  // namespace

}  // namespace vexmoor
