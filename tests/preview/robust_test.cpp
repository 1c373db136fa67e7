// Broken, cut and hostile streams end cleanly, within stated bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "escp.h"
#include "fixtures.h"
#include "pcl.h"
#include "stream.h"

namespace {

std::string SmallPcl() {
    FixtureFont f;
    std::string s = Esc("E") + DownloadHeader(3, f) + SolidCharacter('1', 0, 9, 10, 10) +
                    CompressedSolidCharacter('2', 0, 9, 12, 10) + Esc("*c3d5F") + Esc("(3X");
    return s + Goto(100, 100) + Esc("&d3D") + "12 1\r\n" + Esc("&d@") + Esc("*p+32Y") + "21\f";
}

std::string SmallEscp() {
    return Esc("@") + DefineUser(33, 36, 0x80, {0x81, 0x42, 0x24, 0x18}) + Esc("@") + Esc("!\x18") + "    " +
           Esc("A\x08") + Esc("%1") + "!\"" + Esc("%0") + Esc("!\x19") + " 12\n" + Esc("%1") + "#$\n\f";
}

// The ink of a cut stream is part of the ink of the whole one.
template <class Render>
void ExpectPrefixesWithin(const std::string& whole, Render render) {
    std::vector<Page> full = render(whole);
    ASSERT_EQ(full.size(), 1u);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        std::vector<Page> part = render(whole.substr(0, cut));
        ASSERT_LE(part.size(), 1u) << "cut at " << cut;
        if (part.empty()) continue;
        ASSERT_EQ(part[0].ink.size(), full[0].ink.size());
        // Eight dots at a time: a dot of the part that the whole lacks.
        const uint8_t* p = part[0].ink.data();
        const uint8_t* f = full[0].ink.data();
        for (size_t i = 0; i + 8 <= part[0].ink.size(); i += 8) {
            uint64_t a, b;
            std::memcpy(&a, p + i, 8);
            std::memcpy(&b, f + i, 8);
            if (a & ~b) FAIL() << "cut at " << cut << ": stray ink near " << i;
        }
    }
}

TEST(Robust, TruncatedStreamsEndCleanly) {
    ExpectPrefixesWithin(SmallPcl(), [](const std::string& s) { return RenderPclPages(s); });
    ExpectPrefixesWithin(SmallEscp(), [](const std::string& s) { return RenderEscpPages(s); });
}

TEST(Robust, GarbageEndsCleanly) {
    // Pseudo-random bytes, rich in escapes, form feeds and digits, and the
    // real streams with bytes flipped.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
    std::vector<std::string> streams;
    for (int n = 0; n < 6; ++n) {
        std::string s = n % 2 ? Esc("@") : Esc("E");
        for (int i = 0; i < 12000; ++i) {
            uint32_t r = next();
            s += r < 40 ? '\x1b' : r < 42 ? '\f' : r < 90 ? char('0' + r % 10) : char(next());
        }
        streams.push_back(s);
    }
    for (std::string s : {SmallPcl(), SmallEscp()}) {
        for (size_t i = 0; i < s.size(); i += 7) s[i] = char(next());
        streams.push_back(s);
    }
    for (const std::string& s : streams) {
        RenderLog log;
        int pages = 0;
        auto count = [&](const Page&) { return ++pages, true; };
        if (DetectStream(s) == StreamKind::kEscp) RenderEscp(s, count, log);
        else RenderPcl(s, count, log);
        EXPECT_LE(pages, kMaxPages);
    }
}

TEST(Robust, AbsurdSizesAndCountsAreRefused) {
    FixtureFont f;
    FixtureFont huge = f;
    huge.cell_w = kPclMaxCell + 1;
    std::string glyph_bomb = DownloadHeader(8, f);
    for (int c = 0; c < 40; ++c) glyph_bomb += CompressedSolidCharacter(40 + c, 0, 0, kPclMaxCell, kPclMaxCell);
    struct Case {
        std::string stream;
        std::string note;
    } cases[] = {
        {Esc("*c8D") + Esc(")s65535W") + "abc", "data cut short by the end of the file"},
        {DownloadHeader(8, huge), "font cell larger than the page"},
        {DownloadHeader(8, f) + CompressedSolidCharacter('A', 0, 0, 16384, 16384), "character larger than the page"},
        {glyph_bomb, "glyphs beyond 64 MiB"},
        {Esc(")s1W") + std::string(1, '\0'), "font header shorter than 64 bytes"},
        {Esc("*p" + std::string(5000, '9') + "X") + Esc("*p"), "truncated escape sequence"},
        {Esc("(s") + "\x01" + "W", "escape sequence broken by a stray byte"},
        {Esc("*c65E") + Esc("(s20W") + std::string(20, '\x04'), "character for a font not downloaded"},
    };
    for (const Case& c : cases) {
        RenderLog log;
        RenderPclPages(c.stream, &log);
        EXPECT_EQ(log.skipped.count(c.note), 1u) << c.note;
    }
    struct EscpCase {
        std::string stream;
        std::string note;
    } escp_cases[] = {
        {Esc("&") + std::string("\x00\x00\xff", 3) + std::string(30, 'x'), "truncated escape sequence"},
        {Esc("&") + std::string("\x00\xc8\x64", 3), "ESC & with its last code below its first"},
        {Esc("K\xff\xff") + "abc", "ESC K"},
        {Esc("A\xff"), "ESC A above 85"},
        {Esc(""), "truncated escape sequence"},
    };
    for (const EscpCase& c : escp_cases) {
        RenderLog log;
        RenderEscpPages(Esc("@") + c.stream, &log);
        EXPECT_EQ(log.skipped.count(c.note), 1u) << c.note;
    }
}

TEST(Robust, CursorStaysOnThePage) {
    // Far-off positions clamp to the logical page: text at the right edge is
    // not printed, text moved far up lands inside the printable area.
    FixtureFont f;
    std::string font = DownloadHeader(3, f) + SolidCharacter('1', 0, 9, 10, 10) + Esc("(3X");
    auto right = RenderPclPages(font + Goto(99999, 100) + "1\f");
    ASSERT_EQ(right.size(), 1u);
    EXPECT_FALSE(right[0].marked);
    auto up = RenderPclPages(font + Goto(100, -32767) + Esc("*p-9999Y") + "1\f");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_TRUE(InkBox(up[0], 0, 0, up[0].width, kPclPrintableBorder).empty());
}

TEST(Robust, EndlessFormFeedsStopAtThePageLimit) {
    RenderLog log;
    int pages = 0;
    RenderPcl(std::string(kMaxPages + 50, '\f'), [&](const Page&) { return ++pages, true; }, log);
    EXPECT_EQ(pages, kMaxPages);
    EXPECT_EQ(log.skipped.count("pages beyond " + std::to_string(kMaxPages)), 1u);
}

TEST(Robust, UnknownCommandsAreSkippedAndCounted) {
    FixtureFont f;
    std::string s = DownloadHeader(3, f) + SolidCharacter('1', 0, 9, 10, 10) + Esc("(3X") + Goto(100, 100);
    // Raster data holding printable bytes, a unit-of-measure command and a
    // two-character command, none drawn: the "1" after them stays in place.
    for (int i = 0; i < 3; ++i) s += Esc("*b2W") + "11";
    s += Esc("&u600D") + Esc("z") + "1\f";
    RenderLog log;
    auto pages = RenderPclPages(s, &log);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(log.skipped, (std::map<std::string, int>{{"ESC *b#W", 3}, {"ESC &u#D", 1}, {"ESC z", 1}}));
    EXPECT_EQ(InkBox(pages[0], 0, 0, pages[0].width, pages[0].height).x0, PclPixelX(kA4, 100));
    EXPECT_EQ(InkCount(pages[0], 0, 0, pages[0].width, pages[0].height), 100);

    RenderLog escp_log;
    std::string define = Esc("@") + DefineUser('A', 'A', 0x80, {0x80}) + Esc("%1");
    auto one = RenderEscpPages(define + "A\f");
    auto escp = RenderEscpPages(define + Esc(std::string("K\x03\x00", 3)) + "AAA" + Esc(std::string("K\x01\x00", 3)) + "A" +
                                    Esc("l\x05") + "A\f",
                                &escp_log);
    ASSERT_EQ(escp.size(), 1u);
    EXPECT_EQ(escp_log.skipped, (std::map<std::string, int>{{"ESC K", 2}, {"ESC l", 1}}));
    EXPECT_EQ(InkBox(escp[0], 0, 0, escp[0].width, escp[0].height).x0, kEscpLeftOffset);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(escp[0].ink, one[0].ink);
}

TEST(Detect, StreamKindFromItsCommands) {
    struct Case {
        std::string start;
        StreamKind kind;
    } cases[] = {
        {Esc("E") + Esc("*c0F"), StreamKind::kPcl},
        {Esc("(1030X") + Esc("*p108x0Y") + "0\r\n", StreamKind::kPcl},
        {Esc("@") + Esc("!\x18") + "    ", StreamKind::kEscp},
        {Esc("!\x18") + "    " + Esc("%1") + "!\"", StreamKind::kEscp},
        {Esc("@") + std::string("\x1b&\x00\x21\x21", 5), StreamKind::kEscp},
        {"plain text\r\n\f", StreamKind::kUnknown},
        {"", StreamKind::kUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(DetectStream(c.start), c.kind) << c.start.substr(1);
}

}  // namespace
