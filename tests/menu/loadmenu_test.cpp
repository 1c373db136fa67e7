/*
 * Checks what LoadMenu makes of menu definitions and which ones it refuses. Valid texts go through
 * LoadText, and the loaded fields are compared with expected values, often from tables of short
 * definitions. Bad texts go through LoadRefused, which gives back the kind of refusal, the message
 * and whatever reached standard output. Refusals come in two kinds, faulty and abnormal, and in
 * both the message is handed to the caller instead of being printed.
 */
#include <cstdio>

#include "menu_fixture.h"

namespace vexmoor {

namespace {

// One item loaded from "m 1 0 30 5 10 4 15 1 <item>".
struct ItemCase {
    const char* item;
    std::string label;
    int type, vcol, vlen;
    std::string text;
    int value;
};

// A text or number value starts one blank after its label: "Goto X:" has 7 characters, so vcol is
// 8. A submenu item ignores the width in the file and covers its label plus one column, 4 + 1 = 5
// for "More". A number's text is made from the parsed value, so 007 becomes "7". A word that
// begins with a backslash and 0 is empty whatever follows, but at the end of a word the two
// characters stay. Items of unknown type keep their width and get no default.
const ItemCase kItems[] = {
    {"Goto_X: 1 0 0 6 -12", "Goto X:", NUMBER_ITEM, 8, 6, "-12", -12},
    {"N 1 0 0 6 007", "N", NUMBER_ITEM, 2, 6, "7", 7},
    {"N 1 0 0 6 +32767", "N", NUMBER_ITEM, 2, 6, "32767", 32767},
    {"N 1 0 0 6 -32768", "N", NUMBER_ITEM, 2, 6, "-32768", -32768},
    {"Name 0 0 0 10 a_b_", "Name", TEXT_ITEM, 5, 10, "a b ", 0},
    {"Name 0 0 0 10 \\0", "Name", TEXT_ITEM, 5, 10, "", 0},
    {"Name 0 0 0 10 \\0abc", "Name", TEXT_ITEM, 5, 10, "", 0},
    {"Name 0 0 0 10 a\\0", "Name", TEXT_ITEM, 5, 10, "a\\0", 0},
    {"\\0 0 -1 0 2 xy", "", TEXT_ITEM, 1, 2, "xy", 0},
    {"\\0Label 0 0 0 3 1234567890123456789", "", TEXT_ITEM, 1, 3, "1234567890123456789", 0},
    {"More 3 0 0 9", "More", SUBMENU_ITEM, 0, 5, "More", 0},
    {"Two_words 3 0 0 0", "Two words", SUBMENU_ITEM, 0, 10, "Two words", 0},
    {"Odd 7 0 0 4", "Odd", 7, 4, 4, "", 0},
    {"Odd -1 0 0 4", "Odd", -1, 4, 4, "", 0},
};

TEST(LoadMenu, ItemOfEveryKind) {
    for (const ItemCase& c : kItems) {
        SCOPED_TRACE(c.item);
        menu m;
        // A leftover value, to show that loading sets the field back to 0.
        m.grpsize = 3;
        LoadText(std::string("m 1 0 30 5 10 4 15 1 ") + c.item, &m, 1);
        const mitem& it = m.items[0];
        EXPECT_EQ(Text(it.label), c.label);
        EXPECT_EQ(it.type, c.type);
        EXPECT_EQ(it.vcol, c.vcol);
        EXPECT_EQ(it.vlen, c.vlen);
        EXPECT_EQ(Text(it.text), c.text);
        EXPECT_EQ(Text(it.deftext), c.text);
        EXPECT_EQ(it.value, c.value);
        EXPECT_EQ(it.defvalue, c.value);
        // Even a submenu item loads with nothing attached; setting the pointer is left to the
        // caller.
        EXPECT_EQ(it.sub, nullptr);
        EXPECT_EQ(m.enabled[0], 1);
        EXPECT_EQ(m.grpsize, 0);
    }
}

TEST(LoadMenu, MenuFieldsAndItemPlaces) {
    menu m;
    // After its label an item gives type, dx, dy, width and default, so B lies at dx 7, dy 2 and
    // holds 9.
    LoadText("square 2 1\n30 5\n10 4\n15 1\nA 0 3 1 4 x B 1 7 2 5 9", &m, 1);
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.framed, 1);
    EXPECT_EQ(m.width, 30);
    EXPECT_EQ(m.height, 5);
    EXPECT_EQ(m.x, 10);
    EXPECT_EQ(m.y, 4);
    EXPECT_EQ(m.color, 15);
    EXPECT_EQ(m.hilite, 1);
    EXPECT_EQ(m.items[1].dx, 7);
    EXPECT_EQ(m.items[1].dy, 2);
    EXPECT_EQ(m.items[0].dx, 3);
    EXPECT_EQ(m.items[0].dy, 1);
}

TEST(LoadMenu, TokensSpreadOverLinesLoadTheSame) {
    const std::string one = "m 3 1 30 5 10 4 15 1 A_b 0 0 0 4 x_y N 1 0 1 5 -3 S 3 0 2 0\n";
    std::string spread;
    for (char c : one) spread += c == ' ' ? std::string("\n\t  ") : std::string(1, c);
    menu a, b;
    LoadText(one, &a, 1);
    LoadText(spread, &b, 1);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Text(a.items[i].label), Text(b.items[i].label));
        EXPECT_EQ(Text(a.items[i].text), Text(b.items[i].text));
        EXPECT_EQ(a.items[i].vlen, b.items[i].vlen);
        EXPECT_EQ(a.items[i].dy, b.items[i].dy);
    }
    EXPECT_EQ(Text(b.items[0].text), "x y");
    EXPECT_EQ(b.items[1].value, -3);
}

TEST(LoadMenu, SecondMenuFollowsTheFirstAndTheRestIsNotRead) {
    // The words left over after the second menu would fail as a third one, since "a" stands where
    // the item count belongs. Loading two menus must not look at them.
    menu m[2];
    // An unknown type reads no further tokens: "Next" is the next item's label.
    LoadText(
        "first 2 0 5 3 1 1 7 1 Odd 9 0 0 2 Next 0 0 1 3 t "
        "second 1 1 9 2 3 3 14 2 X 1 0 0 6 42 not a menu at all",
        m, 2);
    EXPECT_EQ(Text(m[0].items[1].label), "Next");
    EXPECT_EQ(Text(m[0].items[1].text), "t");
    EXPECT_EQ(m[1].count, 1);
    EXPECT_EQ(m[1].items[0].value, 42);
}

TEST(LoadMenu, TenItemsLoad) {
    std::string text = "ten 10 0 40 10 1 1 7 1";
    // Ten is the most a menu takes; eleven are refused further down. Each item's number is also
    // its line and its value, so a slip in reading would show in the last item.
    for (int i = 0; i < 10; i++) {
        const std::string n = std::to_string(i);
        text += " L" + n + " 1 0 " + n + " 3 " + n;
    }
    menu m;
    LoadText(text, &m, 1);
    EXPECT_EQ(m.count, 10);
    EXPECT_EQ(m.items[9].value, 9);
    EXPECT_EQ(m.enabled[9], 1);
}

// Lists: "m 1 0 30 5 10 4 15 1 L <type> 0 0 <vlen> <lcount> <lrows> <default> entries..."
struct ListCase {
    const char* item;
    std::vector<std::string> entries;  // slot texts as stored
    std::string text;
    int value;
};

// Entries shorter than the width are padded with spaces and longer ones are kept in full: at width
// 3, "x_" becomes x and two spaces while "big tree" stays whole. An empty entry is not padded. The
// item's own text depends on the type: the current entry for 2, a digit for each entry for 4,
// nothing for 5.
const ListCase kLists[] = {
    {"L 2 0 0 6 2 2 1 wood stone", {"wood  ", "stone "}, "stone ", 1},
    {"L 2 0 0 3 2 1 0 big_tree x_", {"big tree", "x  "}, "big tree", 0},
    {"L 2 0 0 19 1 1 0 123456789012345678", {"123456789012345678 "}, "123456789012345678 ", 0},
    {"L 2 0 0 4 2 1 1 \\0 \\0ab", {"", ""}, "", 1},
    {"L 4 0 0 5 3 2 2 a b c", {"a    ", "b    ", "c    "}, "000", 2},
    {"L 4 0 0 18 1 1 0 123456789012345678", {"123456789012345678"}, "0", 0},
    {"L 5 0 0 17 2 2 1 Swords_________12 Axes___________3", {"Swords         12", "Axes           3 "}, "", 1},
};

TEST(LoadMenu, ListItems) {
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.item);
        Lists lists;
        menu m;
        LoadText(std::string("m 1 0 30 5 10 4 15 1 ") + c.item, &m, 1, lists.plist);
        const mitem& it = m.items[0];
        // The item points into the caller's storage and holds no copy. The loop below indexes that
        // list, hence ASSERT and not EXPECT.
        ASSERT_EQ(it.list, lists.store[0]);
        ASSERT_EQ(it.lcount, int(c.entries.size()));
        for (size_t j = 0; j < c.entries.size(); j++) {
            EXPECT_EQ(std::string(EntryText(it, int(j))), c.entries[j]) << j;
            if (it.type == MARK_LIST) {
                EXPECT_EQ(it.list[j][MARK_BYTE], 0) << j;
            }
        }
        EXPECT_EQ(Text(it.text), c.text);
        EXPECT_EQ(it.value, c.value);
        EXPECT_EQ(it.defvalue, c.value);
    }
}

TEST(LoadMenu, MarkListTextHasOneDigitPerEntryUpTo19) {
    const struct {
        int entries;
        std::string text;
    } cases[] = {{3, "000"}, {19, std::string(19, '0')}, {25, std::string(19, '0')}, {0, "00000000"}};
    for (const auto& c : cases) {
        Lists lists;
        menu m;
        // Only the empty list may have 0 rows, as the loader refuses that when there are entries.
        // It loads with eight zeros as its text and no list pointer.
        std::string item = "L 4 0 0 2 " + std::to_string(c.entries) + " " + std::to_string(c.entries ? 1 : 0) + " 0";
        for (int j = 0; j < c.entries; j++) item += " e";
        LoadText("m 1 0 30 5 10 4 15 1 " + item, &m, 1, lists.plist);
        EXPECT_EQ(Text(m.items[0].text), c.text) << c.entries;
        EXPECT_EQ(m.items[0].list == nullptr, c.entries == 0);
    }
}

TEST(MarkString, FollowsTheMarks) {
    Lists lists;
    menu m;
    LoadText("m 1 0 30 5 10 4 15 1 L 4 0 0 2 4 2 0 a b c d", &m, 1, lists.plist);
    mitem& it = m.items[0];
    it.list[1][MARK_BYTE] = 1;
    it.list[3][MARK_BYTE] = 1;
    EXPECT_EQ(MarkString(it), "0101");
}

// A definition the loader refuses: how, and the message the editor prints;
// the loader itself prints nothing.
struct Refusal {
    MenuLoad load;
    std::string reason, printed;
};

Refusal LoadRefused(const std::string& text, bool with_lists) {
    // Zeroed, so that no item has storage for a list.
    static const ListRoom none[MENU_ITEMS] = {};
    Lists lists;
    menu m;
    // Starts out as loaded, so a stream that fails to open also fails the caller's check for a
    // refusal.
    Refusal r{MenuLoad::loaded, {}, {}};
    // The stream works directly on the bytes of text, which therefore has to outlive it. Mode "r"
    // never writes to them, so casting the const away does no harm.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_NE(f, nullptr);
    if (!f) return r;
    testing::internal::CaptureStdout();
    r.load = LoadMenu(f, m, with_lists ? lists.plist : none, &r.reason);
    std::fflush(stdout);
    r.printed = testing::internal::GetCapturedStdout();
    fclose(f);
    return r;
}

TEST(LoadMenuFault, TooManyItems) {
    // No items follow the header, yet the message is about their number and not about the end of
    // the file: the count is checked before any item is read.
    Refusal r = LoadRefused("eleven 11 0 1 1 1 1 7 1", true);
    EXPECT_EQ(r.load, MenuLoad::faulty);
    EXPECT_EQ(r.reason, "eleven:\ntul sok menupont!\n");
    EXPECT_EQ(r.printed, "");
}

TEST(LoadMenuFault, ListWithoutStorageIsAnAbnormalEnd) {
    // Item 0 is plain text and needs no storage. Item 1 is the list, and its number appears in the
    // message.
    Refusal r = LoadRefused("square 2 0 1 1 1 1 7 1 T 0 0 0 2 a L 2 0 1 4 1 1 0 x", false);
    EXPECT_EQ(r.load, MenuLoad::abnormal);
    EXPECT_EQ(r.reason, "square:\nplist[1] nincs defini\xa0lva!\n");
    EXPECT_EQ(r.printed, "");
}

TEST(LoadMenuFault, EntryOf19CharactersIsAnAbnormalEnd) {
    // Labels and default texts may have 19 characters but list entries only 18, the length that
    // still loads in kLists. The message quotes the entry and does not name the menu.
    Refusal r = LoadRefused("m 1 0 1 1 1 1 7 1 L 2 0 0 4 2 1 0 ok 1234567890123456789", true);
    EXPECT_EQ(r.load, MenuLoad::abnormal);
    EXPECT_EQ(r.reason, "'1234567890123456789' string t\xa3l hossz\xa3!\n");
    EXPECT_EQ(r.printed, "");
}

// Files the loader rejects with one line naming the menu and the fault.
struct Rejected {
    const char* file;
    const char* says;
};

// Some texts stop early, which shows the order of the checks: a list of 33 entries is refused
// before its first entry is read. Widths go up to 19, but only to 18 for a mark list, whose slots
// also hold the mark.
const Rejected kRejected[] = {
    {"bad", "ends before the item count"},
    {"bad 2 0 5 3 1 1 7 1 A 0 0 0 2 x B 1 0 1", "ends before the item 1 value width"},
    {"bad 1 0 5 3 1 1 7 1 A 0 0 0 2", "ends before the item 0 default text"},
    {"bad 1 0 5 3 1 1 7 1 L 2 0 0 4 3 1 0 a b", "ends before the item 0 list entry 2"},
    {"bad 1 0 5 3 1x 1 7 1 A 0 0 0 2 x", "column '1x' is not a number"},
    {"bad 1 0 5 3 1 1 7 1 N 1 0 0 6 40000", "item 0 default number '40000' is not a number"},
    {"bad 1 0 5 3 1 1 7 1 N 1 0 0 6 -", "'-' is not a number"},
    {"bad 0 0 5 3 1 1 7 1", "item count 0 is below 1"},
    {"bad -4 0 5 3 1 1 7 1", "item count -4 is below 1"},
    {"bad 1 0 5 3 1 1 7 1 12345678901234567890 0 0 0 2 x", "item 0 label"},
    {"bad 1 0 5 3 1 1 7 1 A 0 0 0 2 12345678901234567890", "item 0 default text"},
    {"bad 1 0 5 3 1 1 7 1 A 0 0 0 20 x", "item 0 value width 20 is not from 0 to 19"},
    {"bad 1 0 5 3 1 1 7 1 N 1 0 0 20 1", "item 0 value width 20 is not from 0 to 19"},
    {"bad 1 0 5 3 1 1 7 1 A 0 0 0 -1 x", "item 0 value width -1"},
    {"bad 1 0 5 3 1 1 7 1 L 2 0 0 20 1 1 0 a", "item 0 value width 20 is not from 0 to 19"},
    {"bad 1 0 5 3 1 1 7 1 L 4 0 0 19 1 1 0 a", "item 0 value width 19 is not from 0 to 18"},
    {"bad 1 0 5 3 1 1 7 1 L 2 0 0 4 2 2 2 a b", "item 0 default entry 2 is not in its list of 2"},
    {"bad 1 0 5 3 1 1 7 1 L 2 0 0 4 2 2 -1 a b", "item 0 default entry -1"},
    {"bad 1 0 5 3 1 1 7 1 L 2 0 0 4 2 3 0 a b", "item 0 shows 3 rows of a list of 2"},
    {"bad 1 0 5 3 1 1 7 1 L 5 0 0 4 2 0 0 a b", "item 0 shows 0 rows of a list of 2"},
    {"bad 1 0 5 3 1 1 7 1 L 2 0 0 4 33 1 0", "item 0 has 33 list entries, room for 32"},
    {"bad 1 0 5 3 1 1 7 1 L 2 0 0 4 -1 0 0", "item 0 has a list of -1 entries"},
    {"bad 1 0 5 3 1 1 7 1 L 4 0 0 4 0 0 1", "item 0 has an empty list"},
};

TEST(LoadMenuFault, FaultyFilesAreRejectedInOneLine) {
    for (const Rejected& c : kRejected) {
        SCOPED_TRACE(c.file);
        Refusal r = LoadRefused(c.file, true);
        EXPECT_EQ(r.load, MenuLoad::faulty);
        EXPECT_EQ(r.printed, "");
        const std::string said = r.reason;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix. The last check wants the first line break to be the final character, which makes
        // the message a single line; an empty message already fails here.
        EXPECT_EQ(said.rfind("bad: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

// Words of the menu file quoted in a message send no terminal command: C0
// codes and DEL show as '?', code page 437's letters (0x82 is an e acute) stay.
TEST(LoadMenuFault, QuotedWordsShowAsOneSafeLine) {
    // These 12 characters hold a sequence that sets a terminal's title, one that clears its
    // screen, DEL and a letter of code page 437. ESC, BEL, ESC and DEL turn into one '?' each, so
    // the length stays the same. With "12345678" added the word has 20 characters, more than a
    // label, default text or list entry may have, which brings out the messages that quote it.
    const std::string esc = "\x1b]0;T\x07\x1b[2J\x7f\x82", shown = "?]0;T??[2J?\x82";
    struct Case {
        std::string file;
        MenuLoad load;
        std::string reason;
    } cases[] = {
        {esc + " 11 0 1 1 1 1 7 1", MenuLoad::faulty, shown + ":\ntul sok menupont!\n"},
        {"bad 1 0 5 3 " + esc + " 1 7 1", MenuLoad::faulty,
         "bad: the column '" + shown + "' is not a number from -32768 to 32767\n"},
        {"bad 1 0 5 3 1 1 7 1 " + esc + "12345678 0 0 0 2 x", MenuLoad::faulty,
         "bad: item 0 label '" + shown + "12345678' is longer than 19 characters\n"},
        {"bad 1 0 5 3 1 1 7 1 A 0 0 0 2 " + esc + "12345678", MenuLoad::faulty,
         "bad: item 0 default text '" + shown + "12345678' is longer than 19 characters\n"},
        {"m 1 0 1 1 1 1 7 1 L 2 0 0 4 2 1 0 ok " + esc + "12345678", MenuLoad::abnormal,
         "'" + shown + "12345678' string t\xa3l hossz\xa3!\n"},
    };
    for (const Case& c : cases) {
        Refusal r = LoadRefused(c.file, true);
        EXPECT_EQ(r.load, c.load) << c.reason;
        EXPECT_EQ(r.reason, c.reason);
    }
}

TEST(LoadMenuFault, EmptyFileAndOverlongNameAreRejected) {
    Refusal r = LoadRefused(" \n", true);
    EXPECT_EQ(r.load, MenuLoad::faulty);
    EXPECT_EQ(r.reason, "The menu file ends where a menu definition should begin\n");
    // One character over the limit; the message still quotes the name in full.
    const std::string name(80, 'n');
    r = LoadRefused(name + " 1 0 5 3 1 1 7 1 A 0 0 0 2 x", true);
    EXPECT_EQ(r.load, MenuLoad::faulty);
    EXPECT_EQ(r.reason, name + ": the menu name is longer than 79 characters\n");
}

TEST(LoadMenu, NameOf79CharactersLoads) {
    menu m;
    LoadText(std::string(79, 'n') + " 1 0 5 3 1 1 7 1 A 0 0 0 2 x", &m, 1);
    EXPECT_EQ(Text(m.items[0].text), "x");
}

}  // namespace

}  // namespace vexmoor
