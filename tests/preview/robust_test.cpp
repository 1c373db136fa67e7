// Broken, cut and hostile streams end cleanly, within stated bounds.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>

#include "escp.h"
#include "fixtures.h"
#include "pcl.h"
#include "stream.h"

namespace vexmoor {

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

// One run draws at most kMaxPages pages; every page is counted, and the
// pages past the limit can be chosen, drawn as in a run that reaches them.
TEST(Robust, PagesPastThePageLimitAreCountedAndCanBeChosen) {
    FixtureFont f;
    std::string pcl = DownloadHeader(3, f) + SolidCharacter('1', 0, 9, 10, 10) + Esc("(3X");
    std::string escp = Esc("@") + DefineUser('A', 'A', 0x80, {0x80}) + Esc("%1");
    for (int k = 0; k < kMaxPages + 50; ++k) {
        std::string line = std::string(size_t(1 + k % 7), ' ');
        pcl += "\r" + line + "1\f";
        escp += line + "A\f";
    }
    for (bool is_pcl : {true, false}) {
        SCOPED_TRACE(is_pcl ? "PCL" : "ESC/P");
        // Emitted pages counted, the ink of a few of them kept, by emitted index.
        auto render = [&](const PageChoice& choice, std::map<int, std::vector<uint8_t>>* keep, int* emitted) {
            RenderLog log;
            *emitted = 0;
            auto out = [&](const Page& p) {
                if (keep->count(*emitted)) (*keep)[*emitted] = p.ink;
                return ++*emitted, true;
            };
            if (is_pcl) RenderPcl(pcl, out, log, choice);
            else RenderEscp(escp, out, log, choice);
            return log;
        };
        std::map<int, std::vector<uint8_t>> first{{kMaxPages - 10, {}}}, last{{0, {}}, {9, {}}, {10, {}}, {16, {}}};
        int emitted = 0;
        RenderLog log = render(PageChoice{}, &first, &emitted);
        EXPECT_EQ(emitted, kMaxPages);
        EXPECT_EQ(log.pages, kMaxPages + 50);
        EXPECT_TRUE(log.skipped.empty());
        render(PageChoice{kMaxPages - 9, INT_MAX}, &last, &emitted);
        EXPECT_EQ(emitted, 60);
        EXPECT_FALSE(last[0].empty());
        EXPECT_EQ(last[0], first[kMaxPages - 10]);
        EXPECT_EQ(last[9], last[16]);  // pages 500 and 507 hold the same line
        EXPECT_NE(last[9], last[10]);
    }
}

// Streams that strike the same dots over and over, with a glyph as large as
// the page or with one character and backspace, end in bounded time: past
// kInkLimit times its area a page takes no more drawing, and says so once.
TEST(Robust, OverstrikingStopsAtTheInkLimit) {
    FixtureFont f;
    // Proportional spacing with an escapement of 0: every A on the same spot.
    std::string big = Esc("E") + DownloadHeader(3, f) + CompressedSolidCharacter('A', 0, 0, kPclMaxCell, kPclMaxCell) +
                      Esc("(3X") + Esc("(s1P") + Goto(0, 0);
    std::string pcl_w = Esc("E");
    std::string escp_w = Esc("@");
    for (int k = 0; k < 300000; ++k) {
        pcl_w += "W\b";
        escp_w += "W\b";
    }
    struct Case {
        const char* what;
        std::string stream;
        bool pcl;
    } cases[] = {{"page-sized glyph", big + std::string(2000, 'A') + "\f", true},
                 {"LaserJet W and backspace", pcl_w + "\f", true},
                 {"EPSON W and backspace", escp_w + "\f", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderLog log;
        std::vector<Page> pages = c.pcl ? RenderPclPages(c.stream, &log) : RenderEscpPages(c.stream, &log);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(pages[0].marked);
        EXPECT_EQ(log.skipped, (std::map<std::string, int>{{InkLimitNote(), 1}}));
        EXPECT_LE(pages[0].ink_taken, int64_t{kInkLimit} * pages[0].width * pages[0].height);
    }
    // Below the limit nothing is left out: the same W struck twice is one W.
    RenderLog log;
    auto twice = RenderEscpPages(Esc("@") + "W\bW\f", &log);
    auto once = RenderEscpPages(Esc("@") + "W\f");
    ASSERT_EQ(twice.size(), 1u);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(twice[0].ink, once[0].ink);
    EXPECT_TRUE(log.skipped.empty());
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
    auto escp = RenderEscpPages(define + Esc(std::string("K\x03\x00", 3)) + "AAA" + Esc(std::string("K\x01\x00", 3)) +
                                    "A" + Esc("l\x05") + "A\f",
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

}  // namespace vexmoor
