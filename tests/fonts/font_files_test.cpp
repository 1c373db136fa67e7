// Reads the generated printer font files as a printer would and checks that
// they are well formed and hold what the printouts address.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vexmoor {

namespace {

std::string ReadFontFile(const std::string& name) {
    std::ifstream in(std::string(VEXMOOR_FONT_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- LaserJet soft font reader ----------------------------------------------

struct Header {
    int size, format, type, baseline, cellwidth, cellheight, orientation, spacing;
    int symbolset, pitch, height, xheight, style, weight, typeface, first, last;
    int pitchext, heightext;
    std::string name;
};

struct Char {
    int code;
    std::vector<uint8_t> d;  // descriptor and bitmap
    int Format() const { return d[0]; }
    int Continuation() const { return d[1]; }
    int DescSize() const { return d[2]; }
    int Class() const { return d[3]; }
    int Orientation() const { return d[4]; }
    int Reserved() const { return d[5]; }
    int S16(int off) const { return int16_t(uint16_t(d[off] << 8 | d[off + 1])); }
    int Left() const { return S16(6); }
    int Top() const { return S16(8); }
    int Width() const { return S16(10); }
    int Height() const { return S16(12); }
    int DeltaX() const { return S16(14); }
    int Stride() const { return (Width() + 7) / 8; }
    bool Dot(int x, int y) const { return d[16 + y * Stride() + x / 8] & (0x80 >> (x % 8)); }
    bool Ink() const {
        for (size_t i = 16; i < d.size(); ++i)
            if (d[i]) return true;
        return false;
    }
    std::vector<uint8_t> Bitmap() const { return {d.begin() + 16, d.end()}; }
};

struct PclFont {
    Header h{};
    std::map<int, Char> chars;
};

// Parses ESC X y <value> Z: returns the value, or -1 when the bytes at `pos`
// are not that command.
long Command(const std::string& f, size_t& pos, const std::string& prefix, char term) {
    if (f.compare(pos, prefix.size(), prefix) != 0) return -1;
    size_t p = pos + prefix.size();
    long v = 0;
    size_t digits = 0;
    while (p < f.size() && f[p] >= '0' && f[p] <= '9' && digits < 6) v = v * 10 + (f[p++] - '0'), ++digits;
    if (digits == 0 || p >= f.size() || f[p] != term) return -1;
    pos = p + 1;
    return v;
}

int U16(const std::string& b, size_t off) { return uint8_t(b[off]) << 8 | uint8_t(b[off + 1]); }
int S8(const std::string& b, size_t off) { return int8_t(b[off]); }

// The whole file must be the font header command and character downloads;
// any other byte is an error.
bool ParsePcl(const std::string& f, PclFont& font, std::string& error) {
    size_t pos = 0;
    long n = Command(f, pos, "\x1b)s", 'W');
    if (n < 64 || pos + size_t(n) > f.size()) {
        error = "no font header command with 64 bytes or more";
        return false;
    }
    std::string b = f.substr(pos, size_t(n));
    pos += size_t(n);
    Header& h = font.h;
    h.size = U16(b, 0), h.format = uint8_t(b[2]), h.type = uint8_t(b[3]);
    h.baseline = U16(b, 6), h.cellwidth = U16(b, 8), h.cellheight = U16(b, 10);
    h.orientation = uint8_t(b[12]), h.spacing = uint8_t(b[13]), h.symbolset = U16(b, 14);
    h.pitch = U16(b, 16), h.height = U16(b, 18), h.xheight = U16(b, 20);
    h.style = uint8_t(b[4]) << 8 | uint8_t(b[23]), h.weight = S8(b, 24);
    h.typeface = uint8_t(b[26]) << 8 | uint8_t(b[25]);
    h.first = U16(b, 36), h.last = U16(b, 38), h.pitchext = uint8_t(b[40]), h.heightext = uint8_t(b[41]);
    h.name = b.substr(48, 16);
    while (pos < f.size()) {
        long code = Command(f, pos, "\x1b*c", 'E');
        if (code < 0 || code > 255) {
            error = "expected a character code command at byte " + std::to_string(pos);
            return false;
        }
        long len = Command(f, pos, "\x1b(s", 'W');
        if (len < 16 || pos + size_t(len) > f.size()) {
            error = "bad character descriptor command for code " + std::to_string(code);
            return false;
        }
        if (font.chars.count(int(code))) {
            error = "code " + std::to_string(code) + " sent twice";
            return false;
        }
        font.chars[int(code)] = Char{int(code), {f.begin() + long(pos), f.begin() + long(pos) + len}};
        pos += size_t(len);
    }
    return true;
}

PclFont LoadPcl(const std::string& name) {
    PclFont font;
    std::string error;
    std::string bytes = ReadFontFile(name);
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_TRUE(ParsePcl(bytes, font, error)) << name << ": " << error;
    return font;
}

bool PrintableInType(int type, int code) {
    if (type == 0 || type == 1) return (code >= 32 && code <= 127) || (type == 1 && code >= 160);
    return code != 0 && !(code >= 7 && code <= 15) && code != 27;
}

const char* const kLaserFiles[] = {"hv060ipn.hup", "co060rpn.hup", "vx.fnt", "co100rpn.hup", "tr140ipn.hup"};

class LaserFile : public ::testing::TestWithParam<const char*> {};

TEST_P(LaserFile, HeaderIsValid) {
    PclFont font = LoadPcl(GetParam());
    const Header& h = font.h;
    EXPECT_EQ(h.size, 64);
    EXPECT_EQ(h.format, 0);
    EXPECT_TRUE(h.type == 0 || h.type == 1 || h.type == 2) << h.type;
    EXPECT_GT(h.cellwidth, 0);
    EXPECT_GT(h.cellheight, 0);
    EXPECT_LT(h.baseline, h.cellheight);
    EXPECT_EQ(h.orientation, 0);
    EXPECT_TRUE(h.spacing == 0 || h.spacing == 1);
    EXPECT_GT(h.symbolset, 0);
    EXPECT_LT(h.symbolset, 2048);
    EXPECT_GT(h.pitch, 0);
    EXPECT_EQ(h.pitch % 4, 0) << "a pitch of whole dots";
    EXPECT_GT(h.height, 0);
    EXPECT_GE(h.weight, -7);
    EXPECT_LE(h.weight, 7);
    EXPECT_LE(h.style, 2);
    ASSERT_FALSE(font.chars.empty());
    EXPECT_EQ(h.first, font.chars.begin()->first);
    EXPECT_EQ(h.last, font.chars.rbegin()->first);
    for (char c : h.name) EXPECT_TRUE(c >= 32 && c < 127) << "font name " << h.name;
}

TEST_P(LaserFile, EveryCharacterDescriptorIsConsistent) {
    PclFont font = LoadPcl(GetParam());
    const Header& h = font.h;
    for (const auto& [code, c] : font.chars) {
        SCOPED_TRACE("code " + std::to_string(code));
        EXPECT_TRUE(PrintableInType(h.type, code));
        EXPECT_EQ(c.Format(), 4);
        EXPECT_EQ(c.Continuation(), 0);
        EXPECT_EQ(c.DescSize(), 14);
        EXPECT_EQ(c.Class(), 1);
        EXPECT_EQ(c.Orientation(), h.orientation);
        EXPECT_EQ(c.Reserved(), 0);
        ASSERT_GE(c.Width(), 1);
        ASSERT_GE(c.Height(), 1);
        ASSERT_EQ(c.d.size(), size_t(16 + c.Height() * c.Stride()));
        EXPECT_GT(c.DeltaX(), 0);
        if (h.spacing == 0) {
            EXPECT_EQ(c.DeltaX(), h.pitch) << "fixed pitch";
        }
        // The header's cell holds every glyph.
        EXPECT_LE(c.Top(), h.baseline);
        EXPECT_LE(c.Height() - c.Top(), h.cellheight - h.baseline);
        EXPECT_LE(c.Width(), h.cellwidth);
        // Padding bits past the width stay clear.
        for (int y = 0; y < c.Height(); ++y)
            for (int x = c.Width(); x < c.Stride() * 8; ++x) ASSERT_FALSE(c.Dot(x, y)) << x << "," << y;
    }
}

std::string FileTestName(std::string file) {
    for (char& c : file)
        if (c == '.') c = '_';
    return file;
}

INSTANTIATE_TEST_SUITE_P(Fonts, LaserFile, ::testing::ValuesIn(kLaserFiles),
                         [](const auto& info) { return FileTestName(info.param); });

TEST(LaserFile, SyntaxErrorsAreCaught) {
    // The reader itself must reject what a printer would not take as a font.
    std::string good = ReadFontFile("co060rpn.hup");
    ASSERT_FALSE(good.empty());
    PclFont font;
    std::string error;
    ASSERT_TRUE(ParsePcl(good, font, error)) << error;
    const std::string bad[] = {
        "\x1b*c1010D" + good,                                     // a font ID command is the editor's to send
        good + "\x1b*c1010d5F", good.substr(0, good.size() - 1),  // a bitmap cut short
        good + "\x1b*c65E",                                       // a code without its character
    };
    for (const std::string& b : bad) {
        PclFont f;
        EXPECT_FALSE(ParsePcl(b, f, error));
    }
}

// --- Text fonts ----------------------------------------------------------------

struct TextCase {
    const char* file;
    bool fixed;
};

// The names say typeface, size in tenths of a point, and r(oman) or i(talic).
const TextCase kTextFonts[] = {
    {"hv060ipn.hup", false},
    {"co060rpn.hup", true},
    {"co100rpn.hup", true},
    {"tr140ipn.hup", false},
};

class TextFont : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFont, SizeAndStyleFollowTheName) {
    const std::string name = GetParam().file;
    PclFont font = LoadPcl(name);
    double points = std::stoi(name.substr(2, 3)) / 10.0;
    double quarter = points * 1200 / 72;
    EXPECT_EQ(font.h.height, int(quarter));
    EXPECT_EQ(font.h.heightext, int((quarter - int(quarter)) * 256));
    EXPECT_EQ(font.h.style, name[5] == 'i' ? 1 : 0);
    EXPECT_EQ(font.h.spacing, GetParam().fixed ? 0 : 1);
    EXPECT_EQ(font.h.symbolset, 10 * 32 + 'U' - 64) << "PC-8";
    EXPECT_EQ(font.h.type, 2) << "all 256 codes of code page 437";
    // A capital stands about 0.7 em tall at 300 dots per inch.
    ASSERT_TRUE(font.chars.count('H'));
    double em = points * 300 / 72;
    EXPECT_GT(font.chars['H'].Height(), 0.6 * em);
    EXPECT_LT(font.chars['H'].Height(), 0.85 * em);
    EXPECT_EQ(font.h.xheight, 4 * font.chars['x'].Top());
}

TEST_P(TextFont, HoldsTheCodePage437TextCharacters) {
    PclFont font = LoadPcl(GetParam().file);
    std::vector<int> codes;
    for (int c = 33; c <= 126; ++c) codes.push_back(c);
    // The accented letters of the messages and the single and double box lines.
    for (int c : {130, 133, 138, 148, 160, 161, 162, 163, 179, 186, 191, 196, 205, 218}) codes.push_back(c);
    for (int c : codes) {
        ASSERT_TRUE(font.chars.count(c)) << "code " << c;
        EXPECT_TRUE(font.chars[c].Ink()) << "code " << c;
    }
    EXPECT_FALSE(font.chars.count(' ')) << "the printer spaces by the pitch";
    // Code page 437, not Latin-1: 0xE1 is the sharp s, and the a with acute
    // that Latin-1 has there is 0xA0.
    ASSERT_TRUE(font.chars.count(0xE1));
    EXPECT_NE(font.chars[0xE1].Bitmap(), font.chars[0xA0].Bitmap());
}

TEST_P(TextFont, SpacingMatchesTheKind) {
    PclFont font = LoadPcl(GetParam().file);
    ASSERT_TRUE(font.chars.count('i') && font.chars.count('m'));
    if (GetParam().fixed) {
        EXPECT_EQ(font.chars['i'].DeltaX(), font.chars['m'].DeltaX());
    } else {
        EXPECT_LT(font.chars['i'].DeltaX(), font.chars['m'].DeltaX());
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextFont, ::testing::ValuesIn(kTextFonts),
                         [](const auto& info) { return FileTestName(info.param.file); });

// --- The map symbol font ----------------------------------------------------------

const int kCell = 96;

struct Pair {
    int first, second;
};

std::vector<Pair> CellPairs() {
    std::vector<Pair> pairs;
    for (int t = 0; t < 15; ++t) pairs.push_back({33 + t, 'Z'}), pairs.push_back({33 + t, '['});
    for (int s = 0; s < 30; ++s) pairs.push_back({50 + s, '\\'});
    return pairs;
}

TEST(SymbolFont, EveryCellPairAdvancesOneMapCell) {
    PclFont font = LoadPcl("vx.fnt");
    for (const Pair& p : CellPairs()) {
        ASSERT_TRUE(font.chars.count(p.first)) << p.first;
        ASSERT_TRUE(font.chars.count(p.second)) << p.second;
        EXPECT_EQ(font.chars[p.first].DeltaX() + font.chars[p.second].DeltaX(), 4 * kCell)
            << p.first << " + " << p.second;
    }
    // Selected by ID the font spaces by its pitch (HMI), so that must agree.
    EXPECT_EQ(font.h.spacing, 0);
    EXPECT_EQ(2 * font.h.pitch, 4 * kCell);
}

// A page laid out as the map printout does it, remembering which piece of
// the map inked each dot.
struct Page {
    static constexpr int kSize = 400;
    std::vector<int> owner = std::vector<int>(kSize * kSize, 0);
    int clashes = 0;

    void Put(const Char& c, int x, int baseline, int piece) {
        for (int y = 0; y < c.Height(); ++y) {
            for (int dx = 0; dx < c.Width(); ++dx) {
                if (!c.Dot(dx, y)) continue;
                int px = x + c.Left() + dx, py = baseline - c.Top() + y;
                ASSERT_TRUE(px >= 0 && py >= 0 && px < kSize && py < kSize);
                int& o = owner[size_t(py) * kSize + size_t(px)];
                if (o != 0 && o != piece) ++clashes;
                o = piece;
            }
        }
    }
    // Text advances by each character's escapement.
    void Text(PclFont& font, const std::string& s, int x, int baseline, int piece) {
        for (char ch : s) {
            Put(font.chars[uint8_t(ch)], x, baseline, piece);
            x += font.chars[uint8_t(ch)].DeltaX() / 4;
        }
    }
};

// Every cell of a 2 x 2 block with its terrain, mark, structure and three
// three-digit item numbers: nothing overprints anything else, the grid of
// the neighbouring cells included.
TEST(SymbolFont, PiecesOfACellNeverOverprint) {
    PclFont vx = LoadPcl("vx.fnt");
    PclFont item_fonts[] = {LoadPcl("co060rpn.hup"), LoadPcl("hv060ipn.hup")};
    for (int s = 0; s < 30; ++s) {
        for (PclFont& items : item_fonts) {
            SCOPED_TRACE("structure " + std::to_string(s));
            Page page;
            std::string digits(3, char('0' + s % 10));
            int piece = 1;  // the grid of every cell
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < 2; ++j) {
                    int x0 = 100 + kCell * i, y0 = 100 + kCell * j;
                    page.Put(vx.chars[33 + s % 15], x0, y0 + 12, ++piece);
                    page.Put(vx.chars[s % 2 ? '[' : 'Z'], x0 + kCell / 2, y0 + 12, ++piece);
                    page.Put(vx.chars[50 + s], x0, y0 + 60, ++piece);
                    page.Put(vx.chars['\\'], x0 + kCell / 2, y0 + 60, 1);
                    for (int slot = 0; slot < 3; ++slot)
                        page.Text(items, digits, x0 + kCell / 2, y0 + 52 + 24 * slot, ++piece);
                }
            }
            EXPECT_EQ(page.clashes, 0);
        }
    }
}

// Chebyshev distance from any dot of the grid (piece 1) to the nearest dot
// of anything else on the page.
int GridClearance(const Page& page) {
    int best = 1000;
    for (int y = 0; y < Page::kSize; ++y)
        for (int x = 0; x < Page::kSize; ++x) {
            int o = page.owner[size_t(y) * Page::kSize + size_t(x)];
            if (o == 0 || o == 1) continue;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    int px = x + dx, py = y + dy;
                    if (px < 0 || py < 0 || px >= Page::kSize || py >= Page::kSize) continue;
                    if (page.owner[size_t(py) * Page::kSize + size_t(px)] == 1)
                        best = std::min(best, std::max(std::abs(dx), std::abs(dy)));
                }
        }
    return best;
}

// Everything of a square stands inside its own grid with clear paper
// around it: the lowest item number above the bottom line, the mark below
// the top line, the widest numbers before the next square's left line.
TEST(SymbolFont, EverythingOfACellKeepsAGapFromTheGrid) {
    PclFont vx = LoadPcl("vx.fnt");
    PclFont item_fonts[] = {LoadPcl("co060rpn.hup"), LoadPcl("hv060ipn.hup")};
    for (PclFont& items : item_fonts)
        for (int s = 0; s < 30; ++s) {
            SCOPED_TRACE("structure " + std::to_string(s));
            Page page;
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    int x0 = 100 + kCell * i, y0 = 100 + kCell * j;
                    page.Put(vx.chars[33 + s % 15], x0, y0 + 12, 2);
                    page.Put(vx.chars['['], x0 + kCell / 2, y0 + 12, 3);
                    page.Put(vx.chars[50 + s], x0, y0 + 60, 4);
                    page.Put(vx.chars['\\'], x0 + kCell / 2, y0 + 60, 1);
                    for (int slot = 0; slot < 3; ++slot)
                        for (const char* number : {"888", "-99"})
                            page.Text(items, number, x0 + kCell / 2, y0 + 52 + 24 * slot, 5);
                }
            EXPECT_GE(GridClearance(page), 3);
        }
}

TEST(SymbolFont, TerrainAndStructureGlyphsAreDistinct) {
    PclFont font = LoadPcl("vx.fnt");
    for (auto [first, count] : {std::pair{33, 15}, std::pair{50, 30}}) {
        std::set<std::vector<uint8_t>> seen;
        for (int code = first; code < first + count; ++code) {
            const Char& c = font.chars[code];
            std::vector<uint8_t> key = c.d;
            EXPECT_TRUE(seen.insert(key).second) << "code " << code << " repeats a glyph";
            // Structure 0 is "none"; every other code shows something.
            if (code != 50) {
                EXPECT_TRUE(c.Ink()) << "code " << code;
            }
        }
    }
    EXPECT_TRUE(font.chars['['].Ink());
    EXPECT_TRUE(font.chars['\\'].Ink());
    EXPECT_NE(font.chars['Z'].d, font.chars['['].d);
}

// --- EPSON character set -------------------------------------------------------

struct EpsonChar {
    int attribute;
    std::vector<uint8_t> columns;
};

// The file must be nothing but ESC & NUL n m definitions.
bool ParseEpson(const std::string& f, std::map<int, EpsonChar>& set, std::string& error) {
    size_t pos = 0;
    while (pos < f.size()) {
        if (pos + 5 > f.size() || f[pos] != 0x1b || f[pos + 1] != '&' || f[pos + 2] != 0) {
            error = "expected ESC & NUL at byte " + std::to_string(pos);
            return false;
        }
        int n = uint8_t(f[pos + 3]), m = uint8_t(f[pos + 4]);
        pos += 5;
        if (n > m || pos + size_t(m - n + 1) * 12 > f.size()) {
            error = "bad range " + std::to_string(n) + ".." + std::to_string(m);
            return false;
        }
        for (int code = n; code <= m; ++code, pos += 12) {
            if (set.count(code)) {
                error = "code " + std::to_string(code) + " defined twice";
                return false;
            }
            set[code] = EpsonChar{uint8_t(f[pos]), {f.begin() + long(pos) + 1, f.begin() + long(pos) + 12}};
        }
    }
    return true;
}

std::map<int, EpsonChar> LoadEpson() {
    std::map<int, EpsonChar> set;
    std::string error;
    std::string bytes = ReadFontFile("vxeps.fnt");
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(ParseEpson(bytes, set, error)) << error;
    return set;
}

// Codes the EPSON printouts send in the user-defined set.
std::vector<int> RequiredEpsonCodes() {
    std::vector<int> codes = {34, 162, 163};
    for (int t = 0; t < 15; ++t)
        for (int k = 0; k < 4; ++k) codes.push_back(4 * t + 33 + k);
    // Structures from 22 on would pass 255: only the others have codes, and
    // those from 22 on share the neutral glyph at 93 to 96.
    for (int s = 0; s < 22; ++s)
        for (int k = 0; k < 4; ++k) codes.push_back(4 * s + 165 + k);
    for (int k = 0; k < 4; ++k) codes.push_back(93 + k);
    return codes;
}

TEST(EpsonSet, DefinesEveryCodeThePrintoutsUse) {
    std::map<int, EpsonChar> set = LoadEpson();
    for (int code : RequiredEpsonCodes()) EXPECT_TRUE(set.count(code)) << "code " << code;
}

TEST(EpsonSet, DefinitionsAreValidNinePinCharacters) {
    std::map<int, EpsonChar> set = LoadEpson();
    ASSERT_FALSE(set.empty());
    for (const auto& [code, c] : set) {
        SCOPED_TRACE("code " + std::to_string(code));
        // Codes a 9-pin printer lets the user define without extra commands.
        EXPECT_TRUE((code >= 32 && code < 127) || (code >= 160 && code < 255));
        int begin = (c.attribute >> 4) & 7, end = c.attribute & 15;
        EXPECT_GE(end, 1);
        EXPECT_LE(end, 11);
        EXPECT_LT(begin, end);
        ASSERT_EQ(c.columns.size(), 11u);
        // The head cannot fire one pin in two neighbouring columns.
        for (int x = 1; x < 11; ++x) EXPECT_EQ(c.columns[x] & c.columns[x - 1], 0) << "column " << x;
    }
}

TEST(EpsonSet, TerrainAndStructureBlocksAreDistinct) {
    std::map<int, EpsonChar> set = LoadEpson();
    for (auto [first, count] : {std::pair{33, 15}, std::pair{165, 22}}) {
        std::set<std::vector<uint8_t>> seen;
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> block;
            for (int k = 0; k < 4; ++k) {
                const EpsonChar& c = set[first + 4 * i + k];
                block.insert(block.end(), c.columns.begin(), c.columns.end());
            }
            EXPECT_TRUE(seen.insert(block).second) << "code " << first + 4 * i << " repeats a glyph";
        }
    }
    EXPECT_NE(set[162].columns, set[34].columns) << "the scouted mark shows";
}

// The grid column of a square's left characters (the second) stands apart:
// a blank column before it, after the right-aligned numbers or the mark of
// the square to its left, and two after it. Only the top line (pin row 0)
// runs through; there it fires the columns on either side of the grid
// column, so the corner is closed. The scouted mark keeps its last two
// columns blank.
TEST(EpsonSet, GridColumnsStandClearOfTheNeighbours) {
    std::map<int, EpsonChar> set = LoadEpson();
    std::vector<int> left = {93, 95, 163};
    for (int t = 0; t < 15; ++t) left.insert(left.end(), {4 * t + 33, 4 * t + 35});
    for (int s = 0; s < 22; ++s) left.insert(left.end(), {4 * s + 165, 4 * s + 167});
    for (int code : left) {
        const EpsonChar& c = set[code];
        EXPECT_EQ(c.columns[1] & 0x7F, 0x7F) << "code " << code;
        for (int x : {0, 2, 3}) EXPECT_EQ(c.columns[size_t(x)] & 0x7F, 0) << "code " << code << " column " << x;
    }
    bool flag = false;
    for (int x = 0; x < 9; ++x) flag |= (set[162].columns[size_t(x)] & 0x7F) != 0;
    EXPECT_TRUE(flag);
    for (int x : {9, 10}) EXPECT_EQ(set[162].columns[size_t(x)] & 0x7F, 0) << "column " << x;
}

TEST(EpsonSet, SyntaxErrorsAreCaught) {
    std::string good = ReadFontFile("vxeps.fnt");
    ASSERT_FALSE(good.empty());
    const std::string bad[] = {
        std::string("\x1b@") + good,      // the editor sends the reset itself
        good.substr(0, good.size() - 1),  // a definition cut short
        good + good.substr(0, 5 + 12),    // a code defined twice
    };
    for (const std::string& b : bad) {
        std::map<int, EpsonChar> set;
        std::string error;
        EXPECT_FALSE(ParseEpson(b, set, error));
    }
}

}  // namespace

}  // namespace vexmoor
