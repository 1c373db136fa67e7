// EPSON streams as the suite's printouts send them, checked by where the
// dots land.
#include <gtest/gtest.h>

#include "escp.h"
#include "fixtures.h"

namespace vexmoor {

namespace {

// A user-defined character whose width in design columns tells its code:
// column k fires pin k % 7 alone, so no pin fires in neighbouring columns,
// and the eighth pin stays clear of the next line down.
int Columns(int code) { return 1 + code % 10; }

std::string DefineCode(int code, int attribute = 0x80) {
    std::vector<int> cols;
    for (int k = 0; k < Columns(code); ++k) cols.push_back(0x80 >> (k % 7));
    return DefineUser(code, code, attribute, cols);
}

std::string DefineRange(int first, int last) {
    std::string s;
    for (int c = first; c <= last; ++c) s += DefineCode(c);
    return s;
}

int Px(double inches) { return int(inches * kEscpDpi + 0.5); }
int ImageX(double inches) { return kEscpLeftOffset + Px(inches); }
int ImageY(double inches) { return kEscpTopOffset + Px(inches); }

// Ink of one user-defined character printed at pica pitch from (x, y);
// emphasized prints every dot again 1/120 inch to the right.
void ExpectCharacter(const Page& page, int x, int y, int code, bool emphasized = false) {
    Box b = InkBox(page, x, y, x + 36, y + 8 * kEscpPinPitch);
    EXPECT_EQ(b.x0, x) << "code " << code;
    EXPECT_EQ(b.x1 - b.x0 + 1, 3 * (Columns(code) - 1) + 5 + (emphasized ? 3 : 0)) << "code " << code;
    EXPECT_EQ(b.y0, y) << "code " << code;
}

struct Square {
    int column, row, terrain, structure;
};

TEST(EscpMap, GlyphsLandInTheirSquares) {
    const std::vector<Square> squares = {{0, 0, 3, 2}, {1, 0, 0, 0}, {2, 0, 14, 21},
                                         {0, 1, 7, 5}, {1, 1, 1, 1}, {2, 1, 11, 20}};
    std::string s = Esc("@") + DefineRange(33, 255) + Esc("@");
    s += Esc("!\x18") + "    " + "   0" + "   1" + "   2" + "\n" + Esc("A\x08");
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 4; ++k) {
            s += Esc("%0") + "    ";
            for (int i = 0; i < 3; ++i)
                for (const Square& q : squares) {
                    if (q.column != i || q.row != j) continue;
                    int base = k < 2 ? 4 * q.terrain + 33 + 2 * k : 4 * q.structure + 165 + 2 * (k - 2);
                    s += Esc("!\x18") + Esc("%1") + char(base) + char(base + 1);
                    s += Esc("%0") + Esc("!\x19") + "  5";
                }
            s += Esc("!\x18") + Esc("%1") + "\xA3\n";
        }
    auto pages = RenderEscpPages(s + "\f");
    ASSERT_EQ(pages.size(), 1u);
    for (const Square& q : squares) {
        // 0.4-inch margin, 0.45-inch squares; the label line at 1/6 inch, then
        // lines of 8/72 inch.
        for (int k = 0; k < 4; ++k) {
            int x = ImageX(0.4 + 0.45 * q.column), y = ImageY(1 / 6.0 + (4 * q.row + k) * 8 / 72.0);
            int base = k < 2 ? 4 * q.terrain + 33 + 2 * k : 4 * q.structure + 165 + 2 * (k - 2);
            SCOPED_TRACE(testing::Message() << "square " << q.column << "," << q.row << " line " << k);
            ExpectCharacter(pages[0], x, y, base, true);
            ExpectCharacter(pages[0], x + Px(0.1), y, base + 1, true);
        }
    }
    // The closing character 163 after the last square of every line.
    ExpectCharacter(pages[0], ImageX(0.4 + 0.45 * 3), ImageY(1 / 6.0), 163, true);
}

TEST(EscpText, MasterSelectSetsThePitch) {
    struct Case {
        int mode;
        double cpi;
    } cases[] = {{0x18, 10}, {0x19, 12}, {0x1D, 20}, {0x0D, 20}, {0x0C, 120 / 7.0}, {0x28, 5}, {0x88, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string s = Esc("@") + DefineUser('A', 'A', 0x80, {0x80}) + Esc("%1") + Esc("!") + char(c.mode) + "AA\f";
        auto pages = RenderEscpPages(s);
        ASSERT_EQ(pages.size(), 1u);
        int first = InkBox(pages[0], 0, ImageY(0), pages[0].width, ImageY(0) + 5).x0;
        int second = InkBox(pages[0], first + 10, ImageY(0), pages[0].width, ImageY(0) + 5).x0;
        EXPECT_EQ(first, ImageX(0));
        EXPECT_EQ(second - first, Px(1 / c.cpi));
    }
}

TEST(EscpText, LineSpacingAndLineFeedReturningToTheMargin) {
    struct Case {
        std::string spacing;
        int seventy_seconds;
    } cases[] = {{"", 12}, {Esc("A\x08"), 8}, {Esc("A\x09"), 9}, {Esc("A\x0C"), 12}, {Esc("A\x08") + Esc("@"), 12}};
    for (const Case& c : cases) {
        std::string s = Esc("@") + DefineUser('A', 'A', 0x80, {0x80}) + c.spacing + Esc("%1") + "AA\nA\f";
        auto pages = RenderEscpPages(s);
        ASSERT_EQ(pages.size(), 1u);
        Box second_line = InkBox(pages[0], 0, ImageY(0) + 6, pages[0].width, pages[0].height);
        EXPECT_EQ(second_line.y0, ImageY(c.seventy_seconds / 72.0));
        EXPECT_EQ(second_line.x0, ImageX(0));
        EXPECT_EQ(second_line.x1, ImageX(0) + 4);
    }
}

TEST(EscpUserSet, DefinitionsAndTheLaterModelsRules) {
    // ESC @ keeps the definitions, ESC % takes one byte, codes 128 to 255
    // print, codes never defined print as blanks, 0-31 stay control codes.
    const int codes[] = {33, 127, 128, 159, 162, 163, 200, 255};
    for (int code : codes) {
        SCOPED_TRACE(code);
        std::string s = DefineCode(code) + Esc("@") + Esc("%1") + "\"" + char(code) + "\f";
        auto pages = RenderEscpPages(Esc("@") + s);
        ASSERT_EQ(pages.size(), 1u);
        // Code 34 was never defined: a blank pica cell before the character.
        ExpectCharacter(pages[0], ImageX(0.1), ImageY(0), code);
        EXPECT_TRUE(InkBox(pages[0], 0, 0, ImageX(0.1), pages[0].height).empty());
    }
    // A byte 10 in the user set feeds the line, with the user-defined "A" on
    // the new line at the margin.
    auto pages = RenderEscpPages(Esc("@") + DefineUser(10, 10, 0x80, {0xFF}) + DefineCode('A') + Esc("%1") + "A\nA\f");
    ASSERT_EQ(pages.size(), 1u);
    ExpectCharacter(pages[0], ImageX(0), ImageY(1 / 6.0), 'A');
}

TEST(EscpUserSet, CopyFromRomThenRedefine) {
    // ESC : copies the ROM characters into the user-defined set, clearing
    // earlier definitions; a definition after it replaces one character.
    std::string copy = Esc(std::string(":\0\0\0", 4));
    std::string s = Esc("@") + DefineCode(200) + copy + DefineCode('B') + Esc("%1") + "AB" + char(200) + "\f";
    auto pages = RenderEscpPages(s);
    ASSERT_EQ(pages.size(), 1u);
    auto rom = RenderEscpPages(Esc("@") + "A\f");
    ASSERT_EQ(rom.size(), 1u);
    int y = ImageY(0);
    // "A" as in the ROM set, "B" as defined, code 200 blank again.
    EXPECT_EQ(InkCount(pages[0], ImageX(0), y, ImageX(0.1), y + 45),
              InkCount(rom[0], ImageX(0), y, ImageX(0.1), y + 45));
    EXPECT_GT(InkCount(rom[0], ImageX(0), y, ImageX(0.1), y + 45), 0);
    ExpectCharacter(pages[0], ImageX(0.1), y, 'B');
    EXPECT_TRUE(InkBox(pages[0], ImageX(0.2), 0, pages[0].width, pages[0].height).empty());
}

TEST(EscpUserSet, BottomPinsAndNeighbouringDots) {
    // Attribute below 128 moves the pattern down one pin; a dot right after a
    // dot on the same pin is not printed.
    std::string s = Esc("@") + DefineUser('B', 'B', 0x00, {0x80, 0x80, 0x80}) + Esc("%1") + "B\f";
    auto pages = RenderEscpPages(s);
    ASSERT_EQ(pages.size(), 1u);
    int x = ImageX(0), y = ImageY(0);
    EXPECT_TRUE(InkBox(pages[0], 0, 0, pages[0].width, y + kEscpPinPitch).empty());
    Box b = InkBox(pages[0], 0, 0, pages[0].width, pages[0].height);
    EXPECT_EQ(b.y0, y + kEscpPinPitch);
    EXPECT_EQ(b.x0, x);
    EXPECT_EQ(b.x1, x + 2 * 3 + 4);  // columns 0 and 2
    EXPECT_EQ(InkCount(pages[0], 0, 0, pages[0].width, pages[0].height),
              InkCount(RenderEscpPages(Esc("@") + DefineUser('B', 'B', 0x00, {0x80, 0, 0x80}) + Esc("%1") + "B\f")[0],
                       0, 0, pages[0].width, pages[0].height));
}

TEST(EscpText, RomCharactersUnderlineAndWidth) {
    // ROM text stands in its cell, capitals 7 pins tall from the line's top
    // pin; underline mode draws across every cell, blanks included.
    std::string s = Esc("@") + Esc("!\x88") + "Terrain types: \n" + Esc("!\x19") + "  5" + "\n" + Esc("!(") + "M" +
                    Esc("!\x08") + "M\f";
    auto pages = RenderEscpPages(s);
    ASSERT_EQ(pages.size(), 1u);
    const Page& page = pages[0];
    int y0 = ImageY(0), y1 = ImageY(1 / 6.0), y2 = ImageY(2 / 6.0);
    Box t = InkBox(page, ImageX(0), y0, ImageX(0.1), y0 + 7 * kEscpPinPitch);
    EXPECT_GE(t.x0, ImageX(0));
    EXPECT_GT(t.y1 - t.y0, 5 * kEscpPinPitch);
    Box under = InkBox(page, 0, y0 + 7 * kEscpPinPitch + 2, page.width, y1);
    EXPECT_EQ(under.x0, ImageX(0));
    EXPECT_EQ(under.x1, ImageX(1.5) - 1);
    // "  5" in elite: only the third cell has ink.
    EXPECT_TRUE(InkBox(page, 0, y1, ImageX(2 / 12.0), y1 + 45).empty());
    Box five = InkBox(page, ImageX(2 / 12.0), y1, page.width, y1 + 45);
    EXPECT_LT(five.x1, ImageX(3 / 12.0));
    // Double width: the first M takes 0.2 inch and is wider than the second.
    Box wide = InkBox(page, 0, y2, ImageX(0.2), y2 + 45);
    Box narrow = InkBox(page, ImageX(0.2), y2, page.width, y2 + 45);
    EXPECT_EQ(narrow.x1 < ImageX(0.3), true);
    EXPECT_GT(wide.x1 - wide.x0, 3 * (narrow.x1 - narrow.x0) / 2);
}

TEST(EscpText, EmphasizedDoubleStrikeAndItalic) {
    // Emphasized prints each character again a little to the right,
    // double-strike a little lower; italic leans the top to the right.
    auto box = [](int mode) {
        auto pages = RenderEscpPages(Esc("@") + Esc("!") + char(mode) + "H\f");
        return pages.size() == 1 ? InkBox(pages[0], 0, 0, pages[0].width, pages[0].height) : Box{};
    };
    auto top_left = [](int mode) {
        auto pages = RenderEscpPages(Esc("@") + Esc("!") + char(mode) + "H\f");
        Box b = InkBox(pages[0], 0, 0, pages[0].width, pages[0].height);
        return InkBox(pages[0], 0, b.y0, pages[0].width, b.y0 + 1).x0;
    };
    Box plain = box(0);
    ASSERT_FALSE(plain.empty());
    Box emphasized = box(0x08), doubled = box(0x10);
    EXPECT_GT(emphasized.x1 - emphasized.x0, plain.x1 - plain.x0);
    EXPECT_EQ(emphasized.y1 - emphasized.y0, plain.y1 - plain.y0);
    EXPECT_GT(doubled.y1 - doubled.y0, plain.y1 - plain.y0);
    EXPECT_EQ(doubled.x1 - doubled.x0, plain.x1 - plain.x0);
    EXPECT_GT(top_left(0x40), top_left(0));
}

TEST(EscpText, CarriageReturnOverprintsTheLine) {
    std::string define = Esc("@") + DefineUser('A', 'A', 0x80, {0x80}) + DefineUser('B', 'B', 0x80, {0, 0, 0x80});
    auto pages = RenderEscpPages(define + Esc("%1") + "AA\rB\f");
    ASSERT_EQ(pages.size(), 1u);
    int y = ImageY(0);
    // B's dot in the first cell, on the same line; nothing on a second line.
    EXPECT_EQ(InkBox(pages[0], ImageX(0) + 5, y, ImageX(0.1), y + 5).x0, ImageX(0) + 6);
    EXPECT_TRUE(InkBox(pages[0], 0, y + 6, pages[0].width, pages[0].height).empty());
}

TEST(EscpPages, FormFeedsAndContinuousPaper) {
    struct Case {
        std::string body;
        size_t pages;
    } cases[] = {
        {"A\f", 1},
        {"A\fA\fA\f", 3},
        {"A\f\f", 2},
        {"A\fA", 2},
        {std::string(70, '\n') + "A\f", 2},  // 70 lines of 1/6 inch run onto the second sheet
        {"", 0},
    };
    for (const Case& c : cases) {
        auto pages = RenderEscpPages(Esc("@") + DefineUser('A', 'A', 0x80, {0x80}) + Esc("%1") + c.body);
        EXPECT_EQ(pages.size(), c.pages);
        for (const Page& page : pages) {
            EXPECT_EQ(page.width, kEscpPaperWidth);
            EXPECT_EQ(page.height, kEscpPageLength);
        }
    }
}

}  // namespace

}  // namespace vexmoor
