/*
 * Checks how PC character and colour attributes are turned into what a terminal can show. The
 * first tests go from the terminal's abilities to a colour mode, and from an attribute and that
 * mode to a colour pair plus bold and reverse. The others cover the glyphs used without UTF-8 and
 * the text dump of a whole screen, which a shared fixture draws beforehand.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "termdraw.h"

namespace vexmoor {

namespace {

// Red and blue trade bits 0 and 2, while green and the bright bit stay put: LIGHTBLUE is 9 (binary
// 1001) and becomes 12 (1100).
TEST(TermDraw, PcColoursSwapBlueAndRedForTheTerminal) {
    const struct {
        int pc, terminal;
    } cases[] = {
        {BLACK, 0},    {BLUE, 4},          {GREEN, 2},    {CYAN, 6},       {RED, 1},         {MAGENTA, 5},
        {BROWN, 3},    {LIGHTGRAY, 7},     {DARKGRAY, 8}, {LIGHTBLUE, 12}, {LIGHTGREEN, 10}, {LIGHTCYAN, 14},
        {LIGHTRED, 9}, {LIGHTMAGENTA, 13}, {YELLOW, 11},  {WHITE, 15},
    };
    for (auto c : cases) EXPECT_EQ(TerminalColour(c.pc), c.terminal) << c.pc;
}

// The rows sit on both sides of each threshold: 16 colours with 129 pairs is enough for Sixteen,
// 128 pairs drops to Eight, and 63 pairs drops to Mono.
TEST(TermDraw, ColourModeFollowsWhatTheTerminalOffers) {
    const struct {
        bool has;
        int colours, pairs;
        ColourMode mode;
    } cases[] = {
        {true, 256, 65536, ColourMode::Sixteen}, {true, 16, 256, ColourMode::Sixteen},
        {true, 16, 129, ColourMode::Sixteen},    {true, 16, 128, ColourMode::Eight},
        {true, 8, 64, ColourMode::Eight},        {true, 8, 63, ColourMode::Mono},
        {true, 2, 64, ColourMode::Mono},         {false, 256, 65536, ColourMode::Mono},
    };
    for (auto c : cases) EXPECT_EQ(ChooseColourMode(c.has, c.colours, c.pairs), c.mode) << c.colours << " " << c.pairs;
}

// Every one of the 16 x 8 combinations must come out in its own colours.
TEST(TermDraw, EveryPairShowsItsOwnColours) {
    for (ColourMode mode : {ColourMode::Sixteen, ColourMode::Eight}) {
        std::map<short, PairColours> defined;
        for (const PairColours& p : ColourPairs(mode)) {
            EXPECT_NE(p.pair, 0);
            // A pair may be listed twice only with the same colours. emplace keeps the first
            // entry, so a conflicting repeat fails the comparison.
            EXPECT_TRUE(defined.emplace(p.pair, p).second ||
                        (defined[p.pair].fg == p.fg && defined[p.pair].bg == p.bg));
        }
        // The limit is exclusive. Sixteen colours on eight backgrounds need 128 pairs beside pair
        // 0, hence 129; eight on eight fit into 64 with pair 0 included.
        const int limit = mode == ColourMode::Sixteen ? 129 : 64;
        for (int fg = 0; fg < 16; fg++)
            for (int bg = 0; bg < 8; bg++) {
                CellLook look = LookOf(Attr(fg, bg), mode);
                ASSERT_LT(look.pair, limit);
                // Eight-colour mode drops the bright bit from the pair and shows it as bold
                // instead: YELLOW, 14, becomes 6, which is terminal colour 3.
                short want_fg = short(TerminalColour(mode == ColourMode::Sixteen ? fg : fg & 7));
                short want_bg = short(TerminalColour(bg));
                if (look.pair == 0) {  // the terminal's own white on black
                    EXPECT_EQ(want_fg, 7) << fg << "/" << bg;
                    EXPECT_EQ(want_bg, 0) << fg << "/" << bg;
                } else {
                    ASSERT_TRUE(defined.count(look.pair)) << fg << "/" << bg;
                    EXPECT_EQ(defined[look.pair].fg, want_fg) << fg << "/" << bg;
                    EXPECT_EQ(defined[look.pair].bg, want_bg) << fg << "/" << bg;
                }
                EXPECT_EQ(look.bold, mode == ColourMode::Eight && fg >= 8);
                EXPECT_FALSE(look.reverse);
            }
    }
}

TEST(TermDraw, MonochromeKeepsBrightAndBackgroundsVisible) {
    // Bold and reverse are independent: the bright foreground sets one, the coloured background
    // the other, and YELLOW on CYAN sets both.
    const struct {
        int fg, bg;
        bool bold, reverse;
    } cases[] = {
        {LIGHTGRAY, BLACK, false, false},
        {WHITE, BLACK, true, false},
        {YELLOW, CYAN, true, true},
        {GREEN, CYAN, false, true},
    };
    for (auto c : cases) {
        CellLook look = LookOf(Attr(c.fg, c.bg), ColourMode::Mono);
        EXPECT_EQ(look.pair, 0);
        EXPECT_EQ(look.bold, c.bold) << c.fg << "/" << c.bg;
        EXPECT_EQ(look.reverse, c.reverse) << c.fg << "/" << c.bg;
    }
    EXPECT_TRUE(ColourPairs(ColourMode::Mono).empty());
}

// With the line flag set, the letter selects a shape from the terminal's line-drawing set, so byte
// 196 gives 'q' as a horizontal line, not as text. Double boxes fold into single ones: 201 and 218
// both give 'l'. Byte 0 becomes a blank, and bytes without a substitute, such as 224, become '?'.
TEST(TermDraw, NarrowGlyphsForLocalesWithoutUtf8) {
    const struct {
        int byte;
        char ch;
        bool line;
    } cases[] = {
        {218, 'l', true},  {196, 'q', true},  {179, 'x', true},  {191, 'k', true},  {192, 'm', true},
        {217, 'j', true},  {197, 'n', true},  {195, 't', true},  {180, 'u', true},  {193, 'v', true},
        {194, 'w', true},  {201, 'l', true},  {205, 'q', true},  {186, 'x', true},  {187, 'k', true},
        {188, 'j', true},  {200, 'm', true},  {206, 'n', true},  {176, 'a', true},  {219, '0', true},
        {160, 'a', false}, {162, 'o', false}, {163, 'u', false}, {130, 'e', false}, {142, 'A', false},
        {'Q', 'Q', false}, {0, ' ', false},   {224, '?', false}, {1, '?', false},
    };
    for (auto c : cases) {
        NarrowGlyph g = NarrowGlyphOf(uint8_t(c.byte));
        EXPECT_EQ(g.ch, c.ch) << c.byte;
        EXPECT_EQ(g.line_drawing, c.line) << c.byte;
    }
}

class ScreenDumpTest : public ::testing::Test {
protected:
    Screen s;
    DumpCodes codes;
    // Readable markers take the place of real escape codes, so the expected strings show exactly
    // where each colour change is written.
    void SetUp() override {
        for (int c = 0; c < 16; c++) codes.fg[c] = "<f" + std::to_string(c) + ">";
        for (int c = 0; c < 8; c++) codes.bg[c] = "<b" + std::to_string(c) + ">";
        codes.reset = "<r>";
        GotoXY(s, 1, 1);
        TextColor(s, YELLOW);
        TextBackground(s, BLUE);
        PutStr(s, "ab");
        TextColor(s, LIGHTGRAY);
        TextBackground(s, BLACK);
        PutStr(s, "\xda\xc4\xb3\xa0");
        GotoXY(s, 3, 2);
        TextBackground(s, CYAN);
        PutCh(s, ' ');  // a coloured blank is kept, the black ones after it are not
    }
    std::vector<std::string> Lines(const std::string& dump) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t nl; (nl = dump.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(dump.substr(start, nl - start));
        // After the last line feed, start equals the size only if nothing follows it. An empty
        // dump would also pass here, so the callers check the number of lines.
        EXPECT_EQ(start, dump.size()) << "ends with a line feed";
        return lines;
    }
};

TEST_F(ScreenDumpTest, ColoursChangeOnlyWhereTheCellsDo) {
    auto lines = Lines(ScreenDump(s, codes));
    ASSERT_EQ(lines.size(), 25u);
    // Codes are looked up by PC colour number, so YELLOW is f14 and not the terminal's 11. Each
    // change of colours starts with a reset, and one more closes the line.
    EXPECT_EQ(lines[0], "<r><f14><b1>ab<r><f7><b0>\u250c\u2500\u2502\u00e1<r>");
    // The two black blanks must be written to bring the cyan one to column 3.
    EXPECT_EQ(lines[1], "<r><f7><b0>  <r><f7><b3> <r>");
    for (size_t i = 2; i < lines.size(); i++) EXPECT_EQ(lines[i], "<r>") << i;
}

TEST_F(ScreenDumpTest, FromALaterLine) {
    auto lines = Lines(ScreenDump(s, codes, 2));
    // The starting line counts from 1 and is itself included: 25 - 2 + 1 = 24.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0], "<r><f7><b0>  <r><f7><b3> <r>");
    EXPECT_EQ(Lines(ScreenDump(s, codes, 25)).size(), 1u);
}

TEST_F(ScreenDumpTest, PlainAsciiWithoutUtf8) {
    codes.utf8 = false;
    auto lines = Lines(ScreenDump(s, codes));
    ASSERT_EQ(lines.size(), 25u);
    // The dump uses plain ASCII shapes here, not the line-drawing letters: the corner becomes '+',
    // where NarrowGlyphOf gives 'l'.
    EXPECT_EQ(lines[0], "<r><f14><b1>ab<r><f7><b0>+-|a<r>");
}

}  // namespace

}  // namespace vexmoor
