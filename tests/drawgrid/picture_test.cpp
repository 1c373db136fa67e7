// drawgrid's picture as a user makes it: the program run in a folder with the
// data files and a small map, the PNG read back pixel by pixel.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <zlib.h>

#include "cli.h"
#include "fixture.h"
#include "picture.h"
#include "tercolor.h"

namespace vexmoor {

namespace {

constexpr Rgb BLACK{0, 0, 0}, YELLOW{255, 255, 85}, LIGHTGREEN{85, 255, 85}, BROWN{170, 85, 0}, MAGENTA{170, 0, 170},
    GREEN{0, 170, 0}, RED{170, 0, 0}, LIGHTRED{255, 85, 85}, LIGHTGRAY{170, 170, 170}, BLUE{0, 0, 170},
    WHITE{255, 255, 255}, CYAN_MARK{0, 255, 255};

const char TRY_HELP[] = "\nTry 'drawgrid --help' for more information.\n";

// A picture drawn by the program, and where its map area starts.
struct Drawing {
    RunResult run;
    Picture png;
    int left = 0, top = PICTURE_TOP;
    int s = 1;  // pixels a square
    Rgb Square(int x, int y, int dx, int dy) const { return png.At(left + x * s + dx, top + y * s + dy); }
};

Drawing Draw(const std::string& map, int map_pixels_wide, int s, std::vector<std::string> args,
             std::map<std::string, std::string> files = {}, const std::string& output = "vxmap.png") {
    std::map<std::string, std::string> all = DataFiles(map);
    for (auto& [k, v] : files) all[k] = v;
    Drawing d;
    d.run = RunProgram("drawgrid", args, all);
    d.s = s;
    if (d.run.files.count(output)) {
        d.png = DecodePng(d.run.files[output]);
        d.left = d.png.width - map_pixels_wide;
    }
    return d;
}

// Every pixel of square (x, y) but its grid lines.
template <class F>
bool AnyInside(const Drawing& d, int x, int y, F f) {
    for (int dy = 1; dy < d.s; dy++)
        for (int dx = 1; dx < d.s; dx++)
            if (f(d.Square(x, y, dx, dy))) return true;
    return false;
}

TEST(DrawgridPicture, TerrainsInTheScreenColoursLighterWhereScouted) {
    // Terrain t in column t, row 0 plain and row 1 scouted; 15 is past the table.
    std::string map = MapBytes(16, 2, [](int x, int y) { return Sq(x, y ? SCOUTED : 0); });
    Drawing d = Draw(map, 16 * 8, 8, {"-s", "8"});
    ASSERT_EQ(d.run.status, 0) << d.run.out;
    const Rgb plain[16] = {BLACK,     YELLOW, LIGHTGREEN, BROWN, MAGENTA, GREEN, RED,   LIGHTRED,
                           LIGHTGRAY, BLUE,   GREEN,      GREEN, GREEN,   GREEN, GREEN, {128, 128, 128}};
    for (int t = 0; t < 16; t++) {
        EXPECT_EQ(d.Square(t, 0, 4, 4), plain[t]) << "terrain " << t;
        Rgb lit = d.Square(t, 1, 4, 4);
        auto lighter = [](uint8_t c) { return uint8_t(c + (255 - c) * 2 / 5); };
        EXPECT_EQ(lit, (Rgb{lighter(plain[t].r), lighter(plain[t].g), lighter(plain[t].b)})) << "terrain " << t;
        EXPECT_FALSE(lit == CYAN_MARK || plain[t] == CYAN_MARK);
    }
    // The thin grid line on each square's top and left edge.
    EXPECT_EQ(d.Square(3, 0, 0, 4), (Rgb{64, 64, 64}));
    EXPECT_EQ(d.Square(3, 0, 4, 0), (Rgb{64, 64, 64}));
}

// A picture drawgrid draws of `map` with the arguments, pinned by its
// checksum and size.
struct PinnedPicture {
    std::vector<std::string> args;
    uLong crc;
    size_t size;
};

// The program run with the threads of this test on its first core alone
// (the program inherits them), so that its threads have one core to share.
RunResult RunOnOneCore(const std::vector<std::string>& args, const std::map<std::string, std::string>& files) {
    cpu_set_t all, one;
    EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (first + 1 < CPU_SETSIZE && !CPU_ISSET(first, &all)) first++;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    RunResult r = RunProgram("drawgrid", args, files);
    EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    return r;
}

// Each picture pinned, drawn on every core this test may use and on one:
// the bytes follow the picture, never the cores that drew it.
void ExpectPictures(const std::string& map, const std::vector<PinnedPicture>& cases) {
    for (const PinnedPicture& c : cases)
        for (bool one_core : {false, true}) {
            RunResult r =
                one_core ? RunOnOneCore(c.args, DataFiles(map)) : RunProgram("drawgrid", c.args, DataFiles(map));
            ASSERT_EQ(r.status, 0) << r.out;
            const std::string& png = r.files["vxmap.png"];
            EXPECT_EQ(png.size(), c.size) << c.args.size() << (one_core ? " on one core" : "");
            EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(png.data()), uInt(png.size())), c.crc)
                << c.args.size() << (one_core ? " on one core" : "");
        }
}

// At a pixel a square the map goes into the picture as palette numbers. The
// pins were set again when the PNG's parts came to follow the picture alone
// instead of the number of cores (the map's colours entering the palette
// first, a part with few runs coded by Huffman alone); no pixel changed.
TEST(DrawgridPicture, APixelASquareIsAsItWas) {
    std::string map = MapBytes(300, 40, [](int x, int y) {
        return Sq((x * 7 + y * 3) % 20, ((x + y) % 3 ? 0 : (x % 5)) | (y % 4 == 1 ? SCOUTED : 0));
    });
    ExpectPictures(map, {{{"-s", "1"}, 2996581999u, 17950},
                         {{"-s", "1", "--colors", "map"}, 2950594319u, 19547},
                         {{"-s", "1", "-b", "7", "3", "250", "30"}, 3593309685u, 15397}});
}

// The screen colours stay the default: a picture comes out byte for byte as
// it did before the map colours were added (checksums of those pictures;
// they follow the DejaVu faces and FreeType of the build machine). Pinned
// again, the pixels unchanged, when the PNG's parts came to follow the
// picture alone instead of the number of cores.
TEST(DrawgridPicture, TheDefaultPictureIsAsItWas) {
    std::string map = MapBytes(
        16, 3, [](int x, int y) { return y < 2 ? Sq(x, y ? SCOUTED : 0) : Sq(x % 10, x % 4, 17 + x, 900 + x, 2003); });
    ExpectPictures(map, {{{"-s", "32", "-m", "17"}, 4115475651u, 34679},
                         {{"-s", "4"}, 2387925103u, 8758},
                         {{"-s", "4", "--colors", "screen"}, 2387925103u, 8758}});
}

// The filter byte of each row of a PNG's pixels (its IDAT chunks inflated).
std::vector<int> RowFilters(const std::string& png, int stride, int height) {
    std::string idat;
    for (size_t at = 8; at + 8 <= png.size();) {
        const size_t n = size_t(uint8_t(png[at])) << 24 | size_t(uint8_t(png[at + 1])) << 16 |
                         size_t(uint8_t(png[at + 2])) << 8 | size_t(uint8_t(png[at + 3]));
        if (png.compare(at + 4, 4, "IDAT") == 0) idat += png.substr(at + 8, n);
        at += 12 + n;
    }
    std::vector<uint8_t> rows(size_t(stride) * size_t(height));
    uLongf got = uLongf(rows.size());
    if (uncompress(rows.data(), &got, reinterpret_cast<const Bytef*>(idat.data()), uLong(idat.size())) != Z_OK ||
        got != rows.size())
        return {};
    std::vector<int> filters;
    for (int y = 0; y < height; y++) filters.push_back(rows[size_t(y) * size_t(stride)]);
    return filters;
}

// Squares of several pixels repeat their rows: the map's rows go by their
// difference from the row above, and every pixel is its square's colour as
// at a pixel a square.
TEST(DrawgridPicture, SquaresOfSeveralPixelsGoByTheRowAboveAndKeepTheirColours) {
    std::string map = MapBytes(200, 60, [](int x, int y) {
        const uint32_t v = uint32_t(x * 7919 + y * 104729) * 2654435761u;
        return Sq(int(v >> 27) % 20, (v >> 20) % 4 == 0 ? SCOUTED : 0);
    });
    Drawing one = Draw(map, 200, 1, {"-s", "1"});
    Drawing three = Draw(map, 600, 3, {"-s", "3"});
    ASSERT_EQ(one.run.status, 0) << one.run.out;
    ASSERT_EQ(three.run.status, 0) << three.run.out;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 200; x++)
            for (int d = 0; d < 9; d++)
                ASSERT_EQ(three.Square(x, y, d % 3, d / 3), one.Square(x, y, 0, 0)) << x << " " << y << " " << d;
    const std::vector<int> filters = RowFilters(three.run.files["vxmap.png"], 1 + three.png.width, three.png.height);
    ASSERT_EQ(filters.size(), size_t(three.png.height)) << "an indexed picture";
    const int up = int(std::count(filters.begin() + three.top, filters.begin() + three.top + 180, 2));
    EXPECT_GT(up, 150) << "of the map's 180 rows";
    EXPECT_EQ(std::count(filters.begin(), filters.begin() + three.top, 2), 0) << "the labels above";
}

TEST(DrawgridPicture, MapColoursGiveEachTerrainItsOwn) {
    // Every code of the colour table, then four past it.
    std::string map = MapBytes(TERCOLOR_NO + 4, 1, [](int x, int) { return Sq(x); });
    Drawing d = Draw(map, (TERCOLOR_NO + 4) * 8, 8, {"-s", "8", "--colors", "map"});
    ASSERT_EQ(d.run.status, 0) << d.run.out;
    std::vector<Rgb> seen;
    for (int t = 0; t < TERCOLOR_NO + 4; t++) {
        Rgb c = d.Square(t, 0, 4, 4);
        EXPECT_EQ(c, TerrainRgb(t, false, Colors::map)) << t;
        EXPECT_FALSE(c == CYAN_MARK) << t;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), c), 0) << "terrain " << t << " shares " << c;
        if (t >= TERCOLOR_NO) {
            EXPECT_TRUE(c.r == c.g && c.g == c.b) << t;  // a grey
        }
        seen.push_back(c);
    }
}

TEST(DrawgridPicture, SymbolsFromSixteenPixelsItemsFromThirtyTwo) {
    // A beach square with no structure and a creature, beside plain beach.
    std::string map = MapBytes(2, 1, [](int x, int) { return Sq(1, 0, x ? 0 : 250); });
    struct Case {
        int s;
        bool symbol;
    } cases[] = {{8, false}, {15, false}, {16, true}, {32, true}};
    for (const Case& c : cases) {
        Drawing d = Draw(map, 2 * c.s, c.s, {"-s", std::to_string(c.s)});
        ASSERT_EQ(d.run.status, 0) << d.run.out;
        auto black = [](Rgb p) { return p == BLACK; };
        EXPECT_EQ(AnyInside(d, 1, 0, black), c.symbol) << c.s;
        // The item's digits lie in the right half of the square, below the
        // symbols' line, from 32 pixels on.
        bool digits = false;
        for (int dy = c.s * 5 / 16; dy < c.s; dy++)
            for (int dx = c.s / 2; dx < c.s; dx++)
                digits = digits || !(d.Square(0, 0, dx, dy) == d.Square(1, 0, dx, dy));
        EXPECT_EQ(digits, c.s >= 32) << c.s;
    }
}

TEST(DrawgridPicture, StructuresShowAtEverySize) {
    // Small squares mark a structure with a dot in the ink of their ground.
    std::string map = MapBytes(2, 1, [](int x, int) { return Sq(9, x ? 3 : 0); });  // water, castle
    for (int s : {1, 3, 9}) {
        Drawing d = Draw(map, 2 * s, s, {"-s", std::to_string(s)});
        ASSERT_EQ(d.run.status, 0) << d.run.out;
        EXPECT_EQ(d.Square(1, 0, s / 2, s / 2), WHITE) << s;
        EXPECT_EQ(d.Square(0, 0, s / 2, s / 2), BLUE) << s;
    }
}

TEST(DrawgridPicture, SearchRingsEveryMatchAndPrintsTheTotal) {
    // Items 17 at (1, 0) and (3, 2) (twice in one square), a village at
    // (2, 1), a plant Ash (901) at (0, 2), *5 at (3, 0).
    std::string map = MapBytes(4, 3, [](int x, int y) {
        if (x == 1 && y == 0) return Sq(2, 0, 17);
        if (x == 3 && y == 2) return Sq(2, SCOUTED, 17, 0, 17);
        if (x == 2 && y == 1) return Sq(2, SCOUTED | 1);
        if (x == 0 && y == 2) return Sq(2, 0, 0, 901);
        if (x == 3 && y == 0) return Sq(2, 0, 0, 0, 1005);
        return Sq(2);
    });
    struct Case {
        std::string target;
        std::vector<std::pair<int, int>> hits;
    } cases[] = {{"17", {{1, 0}, {3, 2}}}, {"Vi", {{2, 1}}}, {"Ash", {{0, 2}}}, {"*5", {{3, 0}}}, {"42", {}}};
    for (const Case& c : cases) {
        Drawing d = Draw(map, 4 * 16, 16, {"-s", "16", "-m", c.target});
        ASSERT_EQ(d.run.status, 0) << d.run.out;
        EXPECT_NE(d.run.out.find("\nTotal: " + std::to_string(c.hits.size()) + "\n"), std::string::npos) << d.run.out;
        for (int x = 0; x < 4; x++)
            for (int y = 0; y < 3; y++) {
                bool hit = std::find(c.hits.begin(), c.hits.end(), std::make_pair(x, y)) != c.hits.end();
                EXPECT_EQ(d.Square(x, y, 1, 8) == CYAN_MARK, hit) << c.target << " at " << x << "," << y;
                EXPECT_EQ(d.Square(x, y, 8, 14) == CYAN_MARK, hit) << c.target << " at " << x << "," << y;
            }
    }
}

// The players' map: each square not scouted is drawn as a blank square, so
// that the picture is the one of the map with those squares blank; a search
// rings only what was scouted.
TEST(DrawgridPicture, ScoutedDrawsOnlyTheScoutedSquares) {
    auto map = [](bool blanked) {
        return MapBytes(6, 4, [blanked](int x, int y) {
            const bool scouted = (x + y) % 3 == 0;
            if (!scouted && blanked) return Sq(0);
            return Sq(1 + (x * 5 + y) % 12, (x % 4) | (scouted ? SCOUTED : 0), 17, 900 + y);
        });
    };
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-s", "32"}, std::vector<std::string>{"-s", "16", "-m", "17"}}) {
        std::vector<std::string> scouted = args;
        scouted.push_back("--scouted");
        Drawing players = Draw(map(false), 6 * 32, 32, scouted), blank = Draw(map(true), 6 * 32, 32, args);
        ASSERT_EQ(players.run.status, 0) << players.run.err;
        EXPECT_EQ(players.run.out, blank.run.out);
        EXPECT_EQ(players.png.rgba, blank.png.rgba) << args.size();
        EXPECT_NE(players.png.rgba, Draw(map(false), 6 * 32, 32, args).png.rgba);
    }
}

TEST(DrawgridPicture, TargetsHuntgridRefusesAreRefused) {
    std::string map = EmptyMap(3, 3);
    // Structure 0 (none) and a negative number cannot be searched for, as in huntgrid.
    for (std::string target : {"zz", "0", "-5"}) {
        Drawing d = Draw(map, 3, 1, {"-m", target});
        EXPECT_EQ(d.run.status, 2) << target;
        EXPECT_EQ(d.run.err, "drawgrid: Bad -m: '" + target + "' names nothing huntgrid searches for" + TRY_HELP);
        EXPECT_EQ(d.run.out, "");
        EXPECT_EQ(d.run.files.count("vxmap.png"), 0u);
    }
}

TEST(DrawgridPicture, DefaultSizeKeepsTheLongerSideWithin8192) {
    struct Case {
        int w, h;
        int map_w;  // pixels
        std::string at;
    } cases[] = {{72, 50, 72 * 32, "32 pixels"},
                 {300, 20, 300 * 27, "27 pixels"},
                 {8192, 3, 8192, "1 pixel"},
                 {3, 8193, 2, "2 x 2 squares a pixel"},
                 {24577, 2, 6145, "4 x 4 squares a pixel"}};
    for (const Case& c : cases) {
        Drawing d = Draw(EmptyMap(c.w, c.h), c.map_w, 1, {});
        ASSERT_EQ(d.run.status, 0) << d.run.out;
        std::string line = "vxmap.png: " + std::to_string(d.png.width) + " x " + std::to_string(d.png.height) +
                           " pixels, " + std::to_string(c.w) + " x " + std::to_string(c.h) + " squares at " + c.at +
                           "\n";
        EXPECT_EQ(d.run.out, line);
        // The map, its labels and its legend: the label margin is narrow.
        EXPECT_GT(d.left, 8) << c.w;
        EXPECT_LT(d.left, 60) << c.w;
    }
}

TEST(DrawgridPicture, ABlockOfSquaresIsDrawnByMostOfThemAStructureWinning) {
    // 2 x 2 squares a pixel (a map 8193 squares wide, 2 high): the terrain
    // most of the four have (the lower code of a tie), scouted when most
    // are, a structure among them winning over none.
    std::string map = MapBytes(8194, 2, [](int x, int y) {
        const square blocks[4][4] = {{Sq(1), Sq(9), Sq(1), Sq(2)},     // (x0,y0) (x0,y1) (x1,y0) (x1,y1)
                                     {Sq(9), Sq(2), Sq(2), Sq(9)},     // tie of water and meadow
                                     {Sq(2), Sq(2), Sq(2, 4), Sq(2)},  // one watchtower
                                     {Sq(9, SCOUTED), Sq(9, SCOUTED), Sq(9, SCOUTED), Sq(9)}};  // three scouted
        int b = x / 2;
        return b < 4 ? blocks[b][(x % 2) * 2 + y] : Sq(0);
    });
    Drawing d = Draw(map, 4097, 1, {});
    ASSERT_EQ(d.run.status, 0) << d.run.out;
    EXPECT_NE(d.run.out.find("8194 x 2 squares at 2 x 2 squares a pixel"), std::string::npos) << d.run.out;
    EXPECT_EQ(d.Square(0, 0, 0, 0), YELLOW);
    EXPECT_EQ(d.Square(1, 0, 0, 0), LIGHTGREEN);
    EXPECT_EQ(d.Square(2, 0, 0, 0), BLACK);  // the structure's ink on light green
    EXPECT_EQ(d.Square(3, 0, 0, 0), (Rgb{102, 102, 204}));
    EXPECT_EQ(d.Square(4, 0, 0, 0), BLACK);  // unexplored
}

TEST(DrawgridPicture, ABlockIsThatPartOfTheWholePicture) {
    std::string map = MapBytes(30, 20, [](int x, int y) { return Varied(uint32_t(x * 20 + y)); });
    Drawing whole = Draw(map, 30 * 16, 16, {"-s", "16", "-o", "whole.png"}, {}, "whole.png");
    Drawing part = Draw(map, 10 * 16, 16, {"-s", "16", "-b", "5", "4", "10", "6", "-o", "part.png"}, {}, "part.png");
    ASSERT_EQ(part.run.status, 0) << part.run.out;
    EXPECT_EQ(part.run.out, "part.png: " + std::to_string(part.png.width) + " x " + std::to_string(part.png.height) +
                                " pixels, 10 x 6 squares at 16 pixels\n");
    int differ = 0;
    for (int y = 0; y < 6 * 16; y++)
        for (int x = 0; x < 10 * 16; x++) differ += !(part.Square(0, 0, x, y) == whole.Square(5, 4, x, y));
    EXPECT_EQ(differ, 0);
}

TEST(DrawgridPicture, LabelsFollowTheChosenCoordinateSystem) {
    std::string map = MapBytes(12, 12, [](int x, int y) { return Sq((x + y) % 10); });
    std::map<std::string, std::string> setup = {{"setup.txt", "XY: 0 0 DOWN Grid\nXY: 3 50 UP North\n"}};
    Drawing first = Draw(map, 12 * 32, 32, {"-o", "a.png"}, setup, "a.png");
    Drawing same = Draw(map, 12 * 32, 32, {"-k", "1", "-o", "a.png"}, setup, "a.png");
    Drawing second = Draw(map, 12 * 32, 32, {"-k", "2", "-o", "b.png"}, setup, "b.png");
    ASSERT_EQ(second.run.status, 0) << second.run.out;
    EXPECT_EQ(first.run.files["a.png"], same.run.files["a.png"]);
    // The map itself is the same; the label row above it is not.
    int map_differ = 0, labels_differ = 0;
    for (int y = 0; y < 12 * 32; y++)
        for (int x = 0; x < 12 * 32; x++) map_differ += !(first.Square(0, 0, x, y) == second.Square(0, 0, x, y));
    for (int y = 0; y < PICTURE_TOP; y++)
        for (int x = 0; x < 12 * 32; x++)
            labels_differ += !(first.png.At(first.left + x, y) == second.png.At(second.left + x, y));
    EXPECT_EQ(map_differ, 0);
    EXPECT_GT(labels_differ, 20);

    Drawing none = Draw(map, 12 * 32, 32, {"-k", "3"}, setup);
    EXPECT_EQ(none.run.status, 2);
    EXPECT_EQ(none.run.err, std::string("drawgrid: setup.txt has no coordinate system 3 (it has 2)") + TRY_HELP);
    EXPECT_EQ(none.run.out, "");
}

TEST(DrawgridPicture, TheOutputIsNamedAfterTheDatabase) {
    struct Case {
        std::vector<std::string> args;
        std::string setup, db, picture;
    } cases[] = {{{}, "", "vxmap.dat", "vxmap.png"},
                 {{"isle"}, "", "isle", "isle.png"},
                 {{"my.isle.dat"}, "", "my.isle.dat", "my.isle.png"},
                 {{}, "DBAS: other.map\n", "other.map", "other.png"},
                 {{"-o", "pic.png", "isle"}, "DBAS: other.map\n", "isle", "pic.png"}};
    for (const Case& c : cases) {
        std::map<std::string, std::string> files = DataFiles();
        files["setup.txt"] = c.setup;
        files[c.db] = EmptyMap(13, 6);
        RunResult r = RunProgram("drawgrid", c.args, files);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.files.count(c.picture), 1u) << c.picture << ": " << r.out;
        EXPECT_EQ(r.out.substr(0, c.picture.size() + 2), c.picture + ": ");
        EXPECT_EQ(r.files.size(), files.size() + 1) << c.picture;
    }
}

// A database name from setup.txt reaches the terminal as one line that sends
// no command, whatever bytes the file gives it.
TEST(DrawgridPicture, NamesFromSetupShowAsOneSafeLine) {
    const std::string name = "\x1b]0;T\x07\x1b[2J\rx", shown = "?]0;T??[2J?x";
    struct Case {
        bool present;  // a good map under that name
        std::string out, err;
    } cases[] = {
        {false, "", "drawgrid: Can't find file '" + shown + ".dat'\n"},
        {true, shown + ".png: ", ""},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files = DataFiles();
        files["setup.txt"] = "DBAS: " + name + ".dat\n";
        if (c.present) files[name + ".dat"] = EmptyMap(13, 6);
        RunResult r = RunProgram("drawgrid", {}, files);
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(r.out.find_first_of("\x1b\x07\r"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.present ? 0 : 1) << r.err;
    }
}

TEST(DrawgridPicture, ErrorsGiveOneLineAndStatusOneAndLeaveNoPicture) {
    std::string good = EmptyMap(13, 6);
    std::string damaged = good.substr(0, good.size() - 8);
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> files;  // over the data files and a good map
        std::vector<std::string> drop;
        std::string err;  // after "drawgrid: "
    } cases[] = {
        {{}, {}, {"vxmap.dat"}, "Can't find file 'vxmap.dat'\n"},
        {{},
         {{"vxmap.dat", damaged}},
         {},
         "Database 'vxmap.dat' is damaged: its header gives 13 x 6 squares (628 bytes), the file has 620 bytes\n"},
        {{}, {}, {"terrain.dat"}, "Can't find file 'terrain.dat'\n"},
        {{}, {}, {"plants.dat"}, "Can't find file 'plants.dat'\n"},
        {{"-o", "nowhere/x.png"}, {}, {}, "Can't write 'nowhere/x.png': No such file or directory\n"},
        {{"-o", "vxmap.dat"}, {}, {}, "Can't use 'vxmap.dat' for the picture: it is the database\n"},
        {{"-b", "10", "0", "4", "6"}, {}, {}, "Block 10 0 4 6 is not inside the map of 13 x 6 squares\n"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files = DataFiles(good);
        for (auto& [k, v] : c.files) files[k] = v;
        for (auto& k : c.drop) files.erase(k);
        std::string dir;
        RunResult r = RunProgram("drawgrid", c.args, files, "", &dir);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, "drawgrid: " + c.err);
        EXPECT_EQ(r.out, "");
        size_t left = 0;
        for (auto& entry : std::filesystem::directory_iterator(dir))
            left += entry.path().filename().string().find("drawgrid") != std::string::npos ||
                    entry.path().extension() == ".png";
        EXPECT_EQ(left, 0u) << c.err;
        EXPECT_EQ(r.files["vxmap.dat"], files["vxmap.dat"]);
        RemoveTree(dir);
    }
}

TEST(DrawgridPicture, BadArgumentsAreUsageErrors) {
    const std::string block = "Bad -b: X Y W H are numbers, W and H at least 1";
    struct Case {
        std::vector<std::string> args;
        std::string err;  // after "drawgrid: ", before the line pointing at --help
    } cases[] = {
        {{"-s", "0"}, "Bad -s: '0'"},
        {{"-s", "65"}, "Bad -s: '65'"},
        {{"-s", "abc"}, "Bad -s: 'abc'"},
        {{"-s"}, "Option '-s' needs a value"},
        {{"-k", "0"}, "Bad -k: '0'"},
        {{"-b", "1", "2", "3"}, block},
        {{"-b", "0", "0", "0", "5"}, block},
        {{"-b", "0", "-1", "2", "5"}, block},
        {{"-x"}, "Unrecognized option: '-x'"},
        {{"--frame"}, "Unrecognized option: '--frame'"},
        {{"a.dat", "b.dat"}, "Too many arguments: 'b.dat'"},
        {{"--serve", "-s", "8"}, "--serve takes no picture options"},
        {{"--serve=80x"}, "Bad --serve: '80x'"},
        {{"--serve=8080", "-b", "0", "0", "1", "1"}, "--serve takes no picture options"},
        {{"--listen", "::1"}, "--listen goes with --serve"},
        {{"--edit"}, "--edit goes with --serve"},
        {{"--listen"}, "Option '--listen' needs a value"},
        {{"--colors", "grey"}, "Bad --colors: 'grey' (screen or map)"},
        {{"--colors"}, "Option '--colors' needs a value"},
        {{"--serve", "--colors", "map"}, "--serve takes no picture options"},
        {{"--serve", "--scouted"}, "--serve takes no picture options"},
        {{"--token-file", "t"}, "--token-file goes with --serve"},
        {{"--tls", "c.pem", "k.pem"}, "--tls goes with --serve"},
        {{"--serve", "--tls", "c.pem"}, "Bad --tls: CERT KEY are two files"},
    };
    for (const Case& c : cases) {
        RunResult r = RunProgram("drawgrid", c.args, DataFiles(EmptyMap(13, 6)));
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, "drawgrid: " + c.err + TRY_HELP);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.files.count("vxmap.png"), 0u);
    }
    RunResult help = RunProgram("drawgrid", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: drawgrid [-o FILE] [-s PIXELS] [-b X Y W H] [-k N] [-m TARGET]\n"
                             "                [--colors map] [--scouted] [DATABASE]\n"
                             "  or:  drawgrid --serve [PORT] [--listen ADDRESS] [--token-file FILE]\n"
                             "                [--tls CERT KEY] [--edit] [DATABASE]\n",
                             0),
              0u)
        << help.out;
    EXPECT_NE(help.out.find(ABOUT_OPTIONS), std::string::npos) << help.out;
    RunResult version = RunProgram("drawgrid", {"--version"});
    EXPECT_EQ(version.out, "drawgrid (Vexmoor map suite) " VEXMOOR_VERSION "\n");
}

// Options stand anywhere among the names, in either order; -b's four words
// follow it wherever it stands, and may be negative.
TEST(DrawgridPicture, OptionsStandAnywhere) {
    std::string map = MapBytes(30, 20, [](int x, int y) { return Varied(uint32_t(x * 20 + y)); });
    Drawing before =
        Draw(map, 10 * 16, 16, {"-s", "16", "-b", "5", "4", "10", "6", "-o", "a.png", "vxmap.dat"}, {}, "a.png");
    Drawing after = Draw(map, 10 * 16, 16, {"vxmap.dat", "-oa.png", "-b", "5", "4", "10", "6", "-s16"}, {}, "a.png");
    ASSERT_EQ(before.run.status, 0) << before.run.err;
    ASSERT_EQ(after.run.status, 0) << after.run.err;
    EXPECT_EQ(before.run.files["a.png"], after.run.files["a.png"]);
    EXPECT_EQ(before.run.out, after.run.out);
}

// The largest map there is (32767 x 32767 squares, 8.6 GB, sparse here) at
// its default size: a pixel for 4 x 4 squares, and the picture streams, so
// the program's memory stays small.
TEST(DrawgridPicture, TheLargestMapInBoundedMemory) {
    TempDir dir;
    for (auto& [name, data] : DataFiles()) WriteFile(dir / name, data);
    {
        constexpr int N = 32767;
        std::ofstream(dir / "vxmap.dat", std::ios::binary).write("\xff\x7f\xff\x7f", 4);
        ASSERT_EQ(truncate((dir / "vxmap.dat").c_str(), MapFileSize(N, N)), 0);
        // Beach over the far corner's last 4 x 4 block, a village at the first.
        FILE* f = std::fopen((dir / "vxmap.dat").c_str(), "r+b");
        uint8_t rec[8] = {1, 0};
        for (int x = N - 3; x < N; x++)
            for (int y = N - 3; y < N; y++) {
                std::fseek(f, long(SquareOffset(x, y, N)), SEEK_SET);
                std::fwrite(rec, 1, 8, f);
            }
        uint8_t village[8] = {2, 1};
        std::fseek(f, long(SquareOffset(0, 0, N)), SEEK_SET);
        std::fwrite(village, 1, 8, f);
        std::fclose(f);
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        int out = open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        alarm(280);
        execl(BinPath("drawgrid").c_str(), "drawgrid", nullptr);
        _exit(127);
    }
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir / ".out");
    Picture png = DecodePng(ReadFile(dir / "vxmap.png"));
    EXPECT_EQ(ReadFile(dir / ".out"), "vxmap.png: " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                                          " pixels, 32767 x 32767 squares at 4 x 4 squares a pixel\n");
    const int left = png.width - 8192;
    EXPECT_EQ(png.At(left + 8191, PICTURE_TOP + 8191), YELLOW);
    EXPECT_EQ(png.At(left + 8190, PICTURE_TOP + 8191), BLACK);
    // A village among 16 squares, 15 unexplored: the village's white on black.
    EXPECT_EQ(png.At(left, PICTURE_TOP), WHITE);
    EXPECT_EQ(png.At(left + 1, PICTURE_TOP), BLACK);
#if defined(__SANITIZE_ADDRESS__)
    const long limit_kib = 512 << 10;  // the sanitizer's own bookkeeping
#else
    const long limit_kib = 96 << 10;  // the whole picture would be 256 MiB
#endif
    EXPECT_LT(use.ru_maxrss, limit_kib);
}

// The picture under its name is whole or the older one: a failed write
// leaves that as it was. A FIFO and a character device are written through
// and stay what they are, a symbolic link stays a link with a new target,
// and a directory is refused.
TEST(DrawgridPicture, TheOutputIsWholeOrUntouchedAndNeverReplacesWhatIsNoFile) {
    const std::string map = MapBytes(30, 20, [](int x, int y) { return Varied(uint32_t(x * 20 + y)); });
    TempDir d;
    for (const auto& [name, data] : DataFiles(map)) WriteFile(d / name, data);
    ASSERT_EQ(RunProgramIn(d.path, "drawgrid", {"-o", "good.png"}).status, 0);
    const std::string good = ReadFile(d / "good.png");
    ASSERT_EQ(good.substr(1, 3), "PNG");
    auto no_temporary_left = [&] { return TemporaryFilesIn(d.path).empty(); };

    const std::string older = good.substr(0, good.size() / 3);  // another picture, as far as the test knows
    WriteFile(d / "old.png", older);
    {
        FileSizeLimit limit(good.size() / 2);
        RunResult r = RunProgramIn(d.path, "drawgrid", {"-o", "old.png"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "drawgrid: Can't write 'old.png': File too large\n");
    }
    EXPECT_TRUE(ReadFile(d / "old.png") == older);
    EXPECT_TRUE(no_temporary_left());

    WriteFile(d / "real.png", "older");
    ASSERT_EQ(symlink("real.png", (d / "link.png").c_str()), 0);
    ASSERT_EQ(RunProgramIn(d.path, "drawgrid", {"-o", "link.png"}).status, 0);
    struct stat st;
    ASSERT_EQ(lstat((d / "link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(ReadFile(d / "real.png") == good);

    ASSERT_EQ(mkfifo((d / "pipe.png").c_str(), 0666), 0);
    std::string piped;
    std::thread reader([&] {
        int fd = open((d / "pipe.png").c_str(), O_RDONLY);
        char buf[65536];
        for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) piped.append(buf, size_t(n));
        if (fd >= 0) close(fd);
    });
    RunResult r = RunProgramIn(d.path, "drawgrid", {"-o", "pipe.png"}, "", 20);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(piped == good);
    ASSERT_EQ(lstat((d / "pipe.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A device of its own (the null device's numbers), where making one is allowed.
    if (mknod((d / "null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        r = RunProgramIn(d.path, "drawgrid", {"-o", "null.png"}, "", 20);
        if (r.err.find("Permission denied") == std::string::npos) {  // a folder on a file system without devices
            EXPECT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(lstat((d / "null.png").c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
        }
    }

    ASSERT_EQ(mkdir((d / "dir.png").c_str(), 0777), 0);
    r = RunProgramIn(d.path, "drawgrid", {"-o", "dir.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "drawgrid: Can't write 'dir.png': Is a directory\n");
    EXPECT_TRUE(no_temporary_left());
}

}  // namespace

}  // namespace vexmoor
