/*
 * Feeds raw terminal bytes to DecodeKey and checks which keys come out and how many bytes each
 * takes. Keys plays the terminal backend: it decodes a whole input string step by step and gives
 * the keys as a flat list that the tables of cases compare. Most tests use kFixed, the table
 * without terminfo strings; one builds a table from FakeTerminfo to see learned strings take
 * precedence. Tests about waiting, or about the exact number of bytes used, call DecodeKey
 * directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "keydecode.h"

namespace vexmoor {

namespace {

// Decodes a whole burst of input as the terminal backend does: whatever is
// left waiting is decoded again once the escape delay has passed. Returns
// the key stream in the PC form (0 and the scan code for extended keys).
std::vector<int> Keys(const KeyTable& table, std::string_view in, bool utf8 = true) {
    std::vector<int> out;
    while (!in.empty()) {
        DecodedKey d = DecodeKey(table, in, true, utf8);
        // Zero bytes used means that more input could change the answer. The second call says that
        // nothing more will come, which must settle the matter; if it does not, the loop stops
        // with a failure instead of running forever.
        if (d.used == 0) d = DecodeKey(table, in, false, utf8);
        if (d.used == 0) {
            ADD_FAILURE() << "no progress";
            break;
        }
        in.remove_prefix(d.used);
        // A negative key means that the bytes were used up but stand for no key, so nothing is
        // added.
        if (d.key < 0) continue;
        if (IsExtendedKey(d.key)) {
            out.push_back(0);
            out.push_back(d.key & 0xFF);
        } else {
            out.push_back(d.key);
        }
    }
    return out;
}

// The bytes are a std::string because some cases contain NUL, which needs an explicit length: a
// bare literal would end there.
struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
};

// Without a terminfo lookup only the built-in sequences are known, so results do not depend on the
// terminal the tests run in.
const KeyTable kFixed = MakeKeyTable(nullptr);

// NUL has to come out as the pair 0, 3. A single 0 would join with whatever follows: the semicolon
// is code 59, and 0, 59 is F1.
TEST(KeyDecode, KnownSequencesOfXtermTmuxRxvtAndTheLinuxConsole) {
    const Case cases[] = {
        {"F1 xterm", "\033OP", {0, 59}},
        {"F1 rxvt", "\033[11~", {0, 59}},
        {"F1 linux", "\033[[A", {0, 59}},
        {"F10", "\033[21~", {0, 68}},
        {"Home xterm", "\033[H", {0, 71}},
        {"Home keypad", "\033OH", {0, 71}},
        {"Home tmux", "\033[1~", {0, 71}},
        {"End xterm", "\033[F", {0, 79}},
        {"End keypad", "\033OF", {0, 79}},
        {"End tmux", "\033[4~", {0, 79}},
        {"PgUp", "\033[5~", {0, 73}},
        {"PgDn", "\033[6~", {0, 81}},
        {"Up", "\033[A", {0, 72}},
        {"Up keypad", "\033OA", {0, 72}},
        {"Down", "\033[B", {0, 80}},
        {"Right keypad", "\033OC", {0, 77}},
        {"Left", "\033[D", {0, 75}},
        {"Ins", "\033[2~", {0, 82}},
        {"Del", "\033[3~", {0, 83}},
        {"Ctrl-Left", "\033[1;5D", {0, 115}},
        {"Ctrl-Right", "\033[1;5C", {0, 116}},
        {"Ctrl-Up", "\033[1;5A", {0, 141}},
        {"Ctrl-Down", "\033[1;5B", {0, 145}},
        {"Ctrl-Left rxvt", "\033Od", {0, 115}},
        {"Ctrl-Down rxvt", "\033Ob", {0, 145}},
        {"Shift-Tab", "\033[Z", {0, 15}},
        {"Tab", "\t", {9}},
        {"Backspace DEL", "\x7f", {8}},
        {"Backspace ^H", "\b", {8}},
        {"Enter", "\r", {13}},
        {"keypad Enter", "\033OM", {13}},
        {"Ctrl-C as a key", "\x03", {3}},
        {"NUL (Ctrl-Space) is Ctrl-@", std::string("\0", 1), {0, 3}},
        {"NUL, then Down stays Down", std::string("\0\033[B", 4), {0, 3, 0, 80}},
        {"NUL, then ; stays ;", std::string("\0;", 2), {0, 3, ';'}},
        {"plain", "aZ9 ", {'a', 'Z', '9', ' '}},
        {"keys typed ahead", "\033[A\033[1;5Bx\033OP", {0, 72, 0, 145, 'x', 0, 59}},
    };
    for (const Case& c : cases) EXPECT_EQ(Keys(kFixed, c.bytes), c.keys) << c.what;
}

// Esc before a letter or digit is Alt with that key, and capitals give the same scan code.
// Sequences that stop short fall back to their parts: Esc and O become Alt-O, while Esc and [
// become two keys. In "\0331" the octal escape ends after three digits, so the 1 is a character of
// its own.
TEST(KeyDecode, AltLettersAndEscAlone) {
    const Case cases[] = {
        {"Alt-C", "\033c", {0, 46}},
        {"Alt-G", "\033g", {0, 34}},
        {"Alt-K", "\033k", {0, 37}},
        {"Alt-P", "\033p", {0, 25}},
        {"Alt-R", "\033r", {0, 19}},
        {"Alt-S", "\033s", {0, 31}},
        {"Alt-F", "\033f", {0, 33}},
        {"Alt-H", "\033h", {0, 35}},
        {"Alt-N", "\033n", {0, 49}},
        {"Alt-U", "\033u", {0, 22}},
        {"Alt-Y", "\033y", {0, 21}},
        {"Alt-Shift-G", "\033G", {0, 34}},
        {"Alt-O, no sequence followed", "\033O", {0, 24}},
        {"Alt-1", "\0331", {0, 120}},
        {"Alt-0", "\0330", {0, 129}},
        {"Esc alone", "\033", {27}},
        {"Esc Esc", "\033\033", {27, 27}},
        {"Esc, then an arrow", "\033\033[A", {27, 0, 72}},
        {"Esc, then Enter", "\033\r", {27, 13}},
        {"Esc, then [", "\033[", {27, '['}},
    };
    for (const Case& c : cases) EXPECT_EQ(Keys(kFixed, c.bytes), c.keys) << c.what;
}

// The whole sequence has to be used up, or its tail would arrive as typed text: from "\033[99~x"
// only the x may remain. The cut-off sequence first waits and is dropped once nothing follows.
TEST(KeyDecode, UnknownSequencesAreDroppedWhole) {
    const Case cases[] = {
        {"Alt-Left", "\033[1;3D", {}},         {"another button's mouse report", "\033[<2;12;5M", {}},
        {"the wheel's", "\033[<64;12;5M", {}}, {"unknown CSI, then a letter", "\033[99~x", {'x'}},
        {"unknown SS3", "\033Oz", {}},         {"unknown Linux function key", "\033[[Z", {}},
        {"cut-off CSI", "\033[1;5", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Keys(kFixed, c.bytes), c.keys) << c.what;
}

// The first button's reports in the SGR form: pressed, moved while held,
// released, each at its cell; the rest of the input stays keys.
TEST(KeyDecode, MouseReportsOfTheFirstButton) {
    struct MouseCase {
        std::string bytes;
        int key;
    } cases[] = {
        {"\033[<0;12;5M", MouseKey(1, 12, 5)},
        {"\033[<32;80;25M", MouseKey(2, 80, 25)},
        {"\033[<0;1;1m", MouseKey(3, 1, 1)},
        {"\033[<0;300;120M", MouseKey(1, 300, 120)},  // on a panel beside the screen
    };
    for (const MouseCase& c : cases) {
        // The added x checks that decoding stops exactly at the end of the report and leaves later
        // input alone.
        const DecodedKey d = DecodeKey(kFixed, c.bytes + "x", true, true);
        // The message leaves out the leading Esc, so a failure does not send a live sequence to
        // the terminal.
        EXPECT_EQ(d.used, c.bytes.size()) << c.bytes.substr(1);
        EXPECT_EQ(d.key, c.key) << c.bytes.substr(1);
    }
    // Kind, column and line are packed into one key and must come back out unchanged.
    const int key = MouseKey(2, 80, 25);
    EXPECT_TRUE(IsMouseKey(key));
    EXPECT_EQ(MouseKindOf(key), 2);
    EXPECT_EQ(MouseColOf(key), 80);
    EXPECT_EQ(MouseLineOf(key), 25);
    EXPECT_EQ(DecodeKey(kFixed, "\033[<0;12", true, true).used, 0u);  // the rest may follow
}

TEST(KeyDecode, WaitsWhileASequenceMayStillGrow) {
    for (std::string partial : {"\033", "\033[", "\033[1;5", "\033O", "\033[[", "\xc3", "\xe2\x94"}) {
        EXPECT_EQ(DecodeKey(kFixed, partial, true, true).used, 0u) << partial.size();
        // The same bytes must be settled as soon as no more input is expected; Keys relies on this
        // to get ahead.
        EXPECT_GT(DecodeKey(kFixed, partial, false, true).used, 0u) << partial.size();
    }
    // A byte that cannot continue the sequence settles it at once.
    EXPECT_EQ(DecodeKey(kFixed, "\033gx", true, true).used, 2u);
    // E7 could open a three-byte UTF-8 character, but x is no continuation byte. So it is read as
    // g with the eighth bit set, 67 + 80 in hex, which is Alt-G.
    EXPECT_EQ(DecodeKey(kFixed, "\xe7x", true, true).key, ExtendedKey(34));
}

TEST(KeyDecode, Utf8TextBecomesCodePage437) {
    // C3 A1 decodes to U+00E1, which is 160 in code page 437. A character the page lacks is
    // dropped whole. C0 AF would decode to a slash if overlong forms were let through; it must
    // give no key at all.
    const Case cases[] = {
        {"a acute", "\xc3\xa1", {160}},      {"o acute", "\xc3\xb3", {162}},
        {"u acute", "\xc3\xba", {163}},      {"c cedilla", "\xc3\xa7", {135}},
        {"box line", "\xe2\x94\x82", {179}}, {"euro sign: no such character", "\xe2\x82\xac", {}},
        {"overlong slash", "\xc0\xaf", {}},  {"mixed", "x\xc3\xa9y", {'x', 130, 'y'}},
    };
    for (const Case& c : cases) EXPECT_EQ(Keys(kFixed, c.bytes, true), c.keys) << c.what;
}

TEST(KeyDecode, EighthBitAltWhereItCannotBeText) {
    // With UTF-8 on, a high byte counts as Alt only if no valid character can come of it, either
    // because input ends or because the next byte does not fit.
    const Case utf8[] = {
        {"lone g|0x80", "\xe7", {0, 34}},
        {"lone s|0x80", "\xf3", {0, 31}},
        {"lone C|0x80", "\xc3", {0, 46}},
        {"k|0x80 then plain", "\xebx", {0, 37, 'x'}},
    };
    for (const Case& c : utf8) EXPECT_EQ(Keys(kFixed, c.bytes, true), c.keys) << c.what;
    // With UTF-8 off, each high byte stands alone. C3 is C with the eighth bit, so Alt-C; A1 is an
    // exclamation mark with that bit, for which there is no Alt key, and is dropped.
    const Case narrow[] = {
        {"Alt-C", "\xe3", {0, 46}},
        {"Alt-G", "\xe7", {0, 34}},
        {"Alt-K", "\xeb", {0, 37}},
        {"Alt-P", "\xf0", {0, 25}},
        {"Alt-R", "\xf2", {0, 19}},
        {"Alt-S", "\xf3", {0, 31}},
        {"what would be UTF-8 elsewhere", "\xc3\xa1", {0, 46}},
        {"no letter below the 8th bit", "\xa0", {}},
    };
    for (const Case& c : narrow) EXPECT_EQ(Keys(kFixed, c.bytes, false), c.keys) << c.what;
}

// The terminal's own strings, looked up when it starts, come first.
const char* FakeTerminfo(const char* capability) {
    if (std::strcmp(capability, "kLFT5") == 0) return "\033[77;5D";
    // Deliberately clashes with the built-in sequence for Up, to show which of the two wins.
    if (std::strcmp(capability, "kf1") == 0) return "\033[A";
    if (std::strcmp(capability, "kDN5") == 0) return "";
    return nullptr;
}

TEST(KeyDecode, TerminfoStringsAreLearnedAndWin) {
    KeyTable table = MakeKeyTable(FakeTerminfo);
    EXPECT_EQ(Keys(table, "\033[77;5D"), (std::vector<int>{0, 115}));
    EXPECT_EQ(Keys(kFixed, "\033[77;5D"), std::vector<int>{});
    EXPECT_EQ(Keys(table, "\033[A"), (std::vector<int>{0, 59}));
    // Learning a string for Ctrl-Left does not displace the built-in one; both decode to 115.
    EXPECT_EQ(Keys(table, "\033[1;5D\033[1;5B"), (std::vector<int>{0, 115, 0, 145}));
}

TEST(KeyDecode, UnicodeToCp437InvertsTheDisplayTable) {
    for (int c = 1; c < 256; c++) {
        char32_t cp = Cp437ToUnicode((unsigned char)c);
        // Codes that show an ASCII character are skipped. Every other code must map back to
        // itself, which also requires that no two of them show the same character.
        if (cp >= 0x80) {
            EXPECT_EQ(UnicodeToCp437(cp), c) << c;
        }
    }
    EXPECT_EQ(UnicodeToCp437(U'q'), 'q');
    // Characters outside the code page give -1, not a lookalike.
    EXPECT_EQ(UnicodeToCp437(U'\u20ac'), -1);
    EXPECT_EQ(UnicodeToCp437(U'\u00c3'), -1);
}

}  // namespace

}  // namespace vexmoor
