// LaserJet streams as the suite's printouts send them, checked by where the
// ink lands on the page.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "pcl.h"

namespace vexmoor {

namespace {

// Fixture fonts. The symbol font advances 48 dots a glyph, so a pair fills a
// 96-dot map cell; each glyph is a block whose width tells which one it is.
constexpr int kSymbolPitch = 48;
constexpr int kLabelPitch = 25;
int TerrainWidth(int t) { return 6 + 2 * t; }
int DigitWidth(int d) { return 4 + d; }

std::string SymbolFont() {
    FixtureFont f;
    f.pitch = kSymbolPitch;
    f.cell_w = 96;
    std::string s = DownloadHeader(1100, f);
    for (int t = 0; t < 15; ++t) s += SolidCharacter(33 + t, 4, 39, TerrainWidth(t), 40);
    for (int u = 0; u < 30; ++u) s += SolidCharacter(50 + u, 4, 29, TerrainWidth(u), 30);
    s += SolidCharacter('[', 20, 39, 10, 10);
    return s;  // "Z" and "\" stay undefined: they print as blanks
}

std::string DigitFont(int id, int pitch, int height) {
    FixtureFont f;
    f.pitch = pitch;
    std::string s = DownloadHeader(id, f);
    for (int d = 0; d < 10; ++d) s += SolidCharacter('0' + d, 2, height - 1, DigitWidth(d), height);
    s += SolidCharacter('-', 2, 15, 10, 4);
    s += SolidCharacter(':', 2, 20, 3, 20);
    return s;
}

// The start-up download: reset, delete all, five fonts made permanent, fixed
// spacing, font 1, page size.
std::string Download(int page_code = 26) {
    std::string s = Esc("E") + Esc("*c0F");
    const std::string fonts[] = {DigitFont(1010, 20, 24), DigitFont(1020, 20, 20), SymbolFont(),
                                 DigitFont(1030, kLabelPitch, 30), DigitFont(1040, 30, 40)};
    const char* ids[] = {"1010", "1020", "1100", "1030", "1040"};
    for (int i = 0; i < 5; ++i) s += fonts[i] + Esc(std::string("*c") + ids[i] + "d5F");
    return s + Esc("(s0P") + Esc("(1020X") + Esc("&l" + std::to_string(page_code) + "A");
}

std::string Font(const char* id) { return Esc(std::string("(") + id + "X"); }

struct Square {
    int column, row, terrain, structure;
    bool scouted;
};

std::string MapRows(const std::vector<Square>& squares, int rows, int columns) {
    std::string s;
    for (int r = 0; r < rows; ++r) {
        s += Font("1100") + Goto(96, 96 * r + 12);
        for (int i = 0; i < columns; ++i)
            for (const Square& q : squares)
                if (q.row == r && q.column == i) s += std::string{char(q.terrain + 33), q.scouted ? '[' : 'Z'};
        s += Goto(96, 96 * r + 60);
        for (int i = 0; i < columns; ++i)
            for (const Square& q : squares)
                if (q.row == r && q.column == i) s += std::string{char(q.structure + 50), '\\'};
    }
    return s;
}

TEST(PclMap, EachGlyphLandsInItsCell) {
    const std::vector<Square> squares = {
        {0, 0, 3, 2, true},  {1, 0, 0, 0, false}, {2, 0, 14, 29, true},
        {0, 1, 7, 5, false}, {1, 1, 1, 1, true},  {2, 1, 11, 20, false},
    };
    auto pages = RenderPclPages(Download() + MapRows(squares, 2, 3) + "\f");
    ASSERT_EQ(pages.size(), 1u);
    const Page& page = pages[0];
    for (const Square& q : squares) {
        SCOPED_TRACE(testing::Message() << "cell " << q.column << "," << q.row);
        int cell_x = PclPixelX(kA4, 96 + 96 * q.column);
        int line1 = PclPixelY(96 * q.row + 12), line2 = PclPixelY(96 * q.row + 60);
        Box terrain = InkBox(page, cell_x, line1 - 45, cell_x + kSymbolPitch, line1 + 1);
        EXPECT_EQ(terrain.x0, cell_x + 4);
        EXPECT_EQ(terrain.x1 - terrain.x0 + 1, TerrainWidth(q.terrain));
        EXPECT_EQ(terrain.y0, line1 - 39);
        EXPECT_EQ(terrain.y1, line1);
        Box mark = InkBox(page, cell_x + kSymbolPitch, line1 - 45, cell_x + 96, line1 + 1);
        EXPECT_EQ(!mark.empty(), q.scouted);
        if (q.scouted) {
            EXPECT_EQ(mark.x0, cell_x + kSymbolPitch + 20);
        }
        Box structure = InkBox(page, cell_x, line2 - 35, cell_x + 96, line2 + 1);
        EXPECT_EQ(structure.x0, cell_x + 4);
        EXPECT_EQ(structure.x1 - structure.x0 + 1, TerrainWidth(q.structure));
        EXPECT_EQ(structure.y0, line2 - 29);
    }
}

TEST(PclMap, LabelsStandWhereThePrintoutPutsThem) {
    // Column labels at (108 + 96 i, 0) and row labels at (0, 96 r + 60), each
    // followed by the text channel's CR LF, in the label font.
    std::string s = Download() + Font("1030");
    for (int i = 0; i < 3; ++i) s += Goto(108 + 96 * i, 0) + std::to_string(i + 4) + "\r\n";
    for (int r = 0; r < 3; ++r) s += Goto(0, 96 * r + 60) + std::to_string(r + 1) + "7\r\n";
    auto pages = RenderPclPages(s + "\f");
    ASSERT_EQ(pages.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        int x = PclPixelX(kA4, 108 + 96 * i), y = PclPixelY(0);
        Box b = InkBox(pages[0], x, y - 40, x + 60, y + 5);
        EXPECT_EQ(b.x0, x + 2);
        EXPECT_EQ(b.x1 - b.x0 + 1, DigitWidth(i + 4));
        EXPECT_EQ(b.y0, y - 29);
        EXPECT_EQ(b.y1, y);
    }
    for (int r = 0; r < 3; ++r) {
        // Two digits: the second one label-font pitch to the right.
        int x = PclPixelX(kA4, 0), y = PclPixelY(96 * r + 60);
        Box first = InkBox(pages[0], x, y - 40, x + kLabelPitch, y + 5);
        Box second = InkBox(pages[0], x + kLabelPitch, y - 40, x + 2 * kLabelPitch, y + 5);
        EXPECT_EQ(first.x1 - first.x0 + 1, DigitWidth(r + 1));
        EXPECT_EQ(second.x0, x + kLabelPitch + 2);
        EXPECT_EQ(second.x1 - second.x0 + 1, DigitWidth(7));
        EXPECT_EQ(first.y1, y);
    }
}

TEST(PclMap, LegendStartsAtY3000InColumnsOfFive) {
    // "%3d: %s\r\n" entries at (580 column, 3000 + 36 line) in font 1.
    std::string s = Download() + Font("1020");
    for (int k = 0; k < 7; ++k) s += Goto(580 * (k / 5), 3000 + 36 * (k % 5)) + "  " + std::to_string(k) + ": 1\r\n";
    auto pages = RenderPclPages(s + "\f");
    ASSERT_EQ(pages.size(), 1u);
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        int x = PclPixelX(kA4, 580 * (k / 5)), y = PclPixelY(3000 + 36 * (k % 5));
        // Two blanks, then the number in the third character place.
        Box number = InkBox(pages[0], x + 40, y - 25, x + 60, y + 1);
        EXPECT_EQ(number.x0, x + 40 + 2);
        EXPECT_EQ(number.x1 - number.x0 + 1, DigitWidth(k));
        EXPECT_EQ(number.y0, y - 19);
        EXPECT_EQ(number.y1, y);
        EXPECT_EQ(InkCount(pages[0], x, y - 25, x + 40, y + 1), 0);
    }
    // Nothing above the legend's first line: it starts at y = 3000.
    EXPECT_TRUE(InkBox(pages[0], 0, 0, pages[0].width, PclPixelY(3000) - 20).empty());
}

TEST(PclPages, PageCountFollowsFormFeedsAndFontsStay) {
    struct Case {
        int form_feeds;
        bool text_after_last;
        size_t pages;
    } cases[] = {{1, false, 1}, {3, false, 3}, {2, true, 3}, {0, true, 1}, {0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.form_feeds << " form feeds");
        std::string s = Download();
        for (int k = 0; k < c.form_feeds; ++k) s += Font("1100") + Goto(96, 12) + "!Z" + "\f";
        if (c.text_after_last) s += Font("1100") + Goto(96, 12) + "!Z";
        auto pages = RenderPclPages(s);
        ASSERT_EQ(pages.size(), c.pages);
        // The fonts were sent once; every page still shows the glyph.
        for (const Page& page : pages) {
            int x = PclPixelX(kA4, 96 + 4), y = PclPixelY(12);
            EXPECT_TRUE(PageInked(page, x, y));
            EXPECT_EQ(InkBox(page, 0, 0, page.width, page.height).x0, x);
        }
    }
}

TEST(PclPages, PageSizeComesFromTheStream) {
    struct Case {
        std::string select;
        PaperSize paper;
    } cases[] = {{"", kDefaultPaper}, {Esc("&l26A"), kA4}, {Esc("&l2A"), kLetter}, {Esc("&l2A") + Esc("&l26A"), kA4}};
    for (const Case& c : cases) {
        auto pages = RenderPclPages(Esc("E") + DigitFont(7, 25, 30) + c.select + Font("7") + Goto(0, 0) + "1\f");
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].width, c.paper.width);
        EXPECT_EQ(pages[0].height, c.paper.height);
        EXPECT_EQ(InkBox(pages[0], 0, 0, pages[0].width, pages[0].height).x0, PclPixelX(c.paper, 0) + 2);
    }
}

TEST(PclFonts, ResetKeepsPermanentFontsOnly) {
    struct Case {
        std::string after_download;
        bool kept;
    } cases[] = {
        {Esc("*c5d5F"), true},  // permanent, in the combined form the suite sends
        {"", false},            // temporary by default
        {Esc("*c5d5F") + Esc("*c5d4F"), false},
    };
    for (const Case& c : cases) {
        std::string s = DigitFont(5, 25, 30) + c.after_download + Esc("E") + Font("5") + Goto(0, 0) + "8\f";
        auto pages = RenderPclPages(s);
        ASSERT_EQ(pages.size(), 1u);
        Box b = InkBox(pages[0], 0, 0, pages[0].width, pages[0].height);
        // Without the soft font the internal font draws the digit instead.
        EXPECT_EQ(!b.empty() && b.x1 - b.x0 + 1 == DigitWidth(8) && b.y1 - b.y0 + 1 == 30, c.kept);
    }
}

TEST(PclFonts, FontControlDeletesFontsAndCharacters) {
    struct Case {
        std::string control;
        bool one_printed, two_printed;
    } cases[] = {
        {"", true, true},
        {Esc("*c9d49e3F"), false, true},  // delete character "1" of font 9
        {Esc("*c9d2F"), false, false},    // delete font 9
        {Esc("*c0F"), false, false},      // delete every font
        {Esc("*c1F"), false, false},      // delete temporary fonts
        {Esc("*c9d5F") + Esc("*c1F"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.size() > 1 ? c.control.substr(1) : std::string("no control"));
        // Font 1, a space font: "1" and "2" are blocks, the internal font is
        // replaced by selecting font 7 whose only glyph is ":".
        FixtureFont f;
        std::string s = DownloadHeader(9, f) + SolidCharacter('1', 0, 9, 10, 10) + SolidCharacter('2', 0, 9, 12, 10);
        s += DownloadHeader(7, f) + SolidCharacter(':', 0, 9, 1, 1) + Esc("*c7d5F");
        s += c.control + Font("7") + Font("9") + Goto(100, 100) + "12\f";
        auto pages = RenderPclPages(s);
        ASSERT_EQ(pages.size(), 1u);
        int x = PclPixelX(kA4, 100), y = PclPixelY(100);
        EXPECT_EQ(InkCount(pages[0], x, y - 9, x + 10, y + 1) == 100, c.one_printed);
        EXPECT_EQ(InkCount(pages[0], x + 25, y - 9, x + 37, y + 1) == 120, c.two_printed);
    }
}

TEST(PclFonts, CompressedCharacterMatchesBitmap) {
    for (int width : {1, 9, 300}) {
        FixtureFont f;
        f.cell_w = 400;
        auto plain = RenderPclPages(DownloadHeader(3, f) + SolidCharacter('A', 1, 19, width, 20) + Font("3") +
                                    Goto(50, 50) + "A\f");
        auto packed = RenderPclPages(DownloadHeader(3, f) + CompressedSolidCharacter('A', 1, 19, width, 20) +
                                     Font("3") + Goto(50, 50) + "A\f");
        ASSERT_EQ(plain.size(), 1u);
        ASSERT_EQ(packed.size(), 1u);
        EXPECT_EQ(InkCount(packed[0], 0, 0, packed[0].width, packed[0].height), width * 20);
        EXPECT_EQ(plain[0].ink, packed[0].ink);
    }
}

TEST(PclText, AdvanceIsTheCharactersOwnOrTheFixedPitch) {
    // A proportional font: "1" advances 40 dots by its escapement (160
    // quarter-dots), "2" 8 dots; fixed spacing makes both advance the pitch.
    FixtureFont f;
    f.spacing = 1;
    f.pitch = 30;
    std::string font =
        DownloadHeader(4, f) + SolidCharacter('1', 0, 9, 5, 10, 160) + SolidCharacter('2', 0, 9, 5, 10, 32);
    struct Case {
        std::string before;
        int second_x, third_x;
    } cases[] = {
        {Font("4"), 40, 48},
        {Font("4") + Esc("(s0P"), 30, 60},
        {Esc("(s0P") + Font("4"), 40, 48},  // selecting by ID takes the font's own spacing
    };
    for (const Case& c : cases) {
        auto pages = RenderPclPages(font + c.before + Goto(200, 200) + "121\f");
        ASSERT_EQ(pages.size(), 1u);
        int x = PclPixelX(kA4, 200), y = PclPixelY(200);
        EXPECT_EQ(InkBox(pages[0], x + 5, y - 9, x + 200, y + 1).x0, x + c.second_x);
        EXPECT_EQ(InkBox(pages[0], x + c.second_x + 5, y - 9, x + 200, y + 1).x0, x + c.third_x);
    }
}

TEST(PclText, CursorMovesLineFeedAndLeftMargin) {
    // A reference-sheet line: glyph, then its text 32 dots lower, back up,
    // and CR LF with the 6 lpi line spacing; the free text after a left
    // margin at column 37 of a 25-dot font.
    std::string s = Download() + Font("1030") + Goto(1000, 100) + "1" + Esc("*p+32Y") + "2\r\n" + Esc("*p-32Y") + "3";
    s += Esc("&a37L") + "\r\n4" + Esc("&a0L") + "\r\n5" + Esc("*p-140Y") + "6" + Esc("*p+10X") + "7\f";
    auto pages = RenderPclPages(s);
    ASSERT_EQ(pages.size(), 1u);
    const Page& page = pages[0];
    auto glyph_at = [&](int x, int baseline, int digit) {
        Box b = InkBox(page, PclPixelX(kA4, x), PclPixelY(baseline) - 29, PclPixelX(kA4, x) + kLabelPitch,
                       PclPixelY(baseline) + 1);
        return b.x0 == PclPixelX(kA4, x) + 2 && b.x1 - b.x0 + 1 == DigitWidth(digit) && b.y1 == PclPixelY(baseline);
    };
    EXPECT_TRUE(glyph_at(1000, 100, 1));
    EXPECT_TRUE(glyph_at(1000 + kLabelPitch, 132, 2));
    EXPECT_TRUE(glyph_at(0, 182 - 32, 3));
    EXPECT_TRUE(glyph_at(37 * kLabelPitch, 200, 4));
    EXPECT_TRUE(glyph_at(0, 250, 5));
    EXPECT_TRUE(glyph_at(kLabelPitch, 110, 6));
    EXPECT_TRUE(glyph_at(2 * kLabelPitch + 10, 110, 7));
}

TEST(PclText, UnderlineRunsUnderTheHeading) {
    // The heading's underline runs from where it was switched on to where the
    // CR leaves the line, at the font's underline distance, 3 dots thick.
    struct Case {
        std::string on;
        int depth;
    } cases[] = {{Esc("&d3D"), 4}, {Esc("&d0D"), 5}};
    for (const Case& c : cases) {
        std::string s = Download() + Font("1030") + Goto(1000, 100) + c.on + "12: \r\n\r" + Esc("&d@") + "34\r\n";
        auto pages = RenderPclPages(s + "\f");
        ASSERT_EQ(pages.size(), 1u);
        int x0 = PclPixelX(kA4, 1000), y = PclPixelY(100);
        int x1 = x0 + 4 * kLabelPitch;
        Box line = InkBox(pages[0], x0 - 5, y + 1, x1 + 20, y + 20);
        EXPECT_EQ(line.x0, x0);
        EXPECT_EQ(line.x1, x1 - 1);
        EXPECT_EQ(line.y0, y + c.depth);
        EXPECT_EQ(line.y1, y + c.depth + 2);
        EXPECT_EQ(InkCount(pages[0], x0, y + c.depth, x1, y + c.depth + 3), 3 * 4 * kLabelPitch);
        // Off before the next line: nothing under it.
        EXPECT_TRUE(InkBox(pages[0], 0, y + 51, pages[0].width, y + 70).empty());
    }
}

TEST(PclPages, LineFeedBelowTheTextAreaStartsANewPage) {
    // Half-inch bottom margin with perforation skip on; off, the page only
    // ends at the paper's edge.
    struct Case {
        std::string mode;
        size_t pages;
    } cases[] = {{"", 2}, {Esc("&l1L"), 2}, {Esc("&l0L"), 1}};
    for (const Case& c : cases) {
        std::string s = Download() + c.mode + Font("1030") + Goto(0, kA4.height - 2 * kPclTopMargin - 20) + "1\r\n2\f";
        EXPECT_EQ(RenderPclPages(s).size(), c.pages);
    }
}

}  // namespace

}  // namespace vexmoor
