// The renderer's parts that the programs' tests do not reach one by one:
// PNG out, the server's zoom geometry, its pyramid of the map and its tile
// cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "fixture.h"
#include "mapsource.h"
#include "pngout.h"
#include "pyramid.h"
#include "render.h"
#include "tercolor.h"
#include "text.h"
#include "textfile.h"
#include "tilecache.h"

namespace vexmoor {

namespace {

// The map colours as normal eyes and the three dichromacies see them
// (Machado, Oliveira and Fernandes 2009, full severity, on linear RGB),
// compared in CIELAB: every two terrains of the colour table, and each
// terrain and the search rings' cyan, stay apart. (The screen colours fail:
// five terrains share a green.)
TEST(DrawgridRender, MapColoursStayApartForColourBlindEyes) {
    using Matrix = std::array<double, 9>;
    const struct {
        const char* name;
        Matrix m;
    } visions[] = {
        {"normal", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"protanopia", {0.152286, 1.052583, -0.204868, 0.114503, 0.786281, 0.099216, -0.003882, -0.048116, 1.051998}},
        {"deuteranopia", {0.367322, 0.860646, -0.227968, 0.280085, 0.672501, 0.047413, -0.011820, 0.042940, 0.968881}},
        {"tritanopia", {1.255528, -0.076749, -0.178779, -0.078411, 0.930809, 0.147602, 0.004733, 0.691367, 0.303900}},
    };
    auto linear = [](uint8_t v) {
        double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    auto lab = [&](Rgb c, const Matrix& m) {
        const double in[3] = {linear(c.r), linear(c.g), linear(c.b)};
        double l[3];
        for (int i = 0; i < 3; i++)
            l[i] = std::clamp(m[3 * i] * in[0] + m[3 * i + 1] * in[1] + m[3 * i + 2] * in[2], 0.0, 1.0);
        auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
        double x = f((0.4124 * l[0] + 0.3576 * l[1] + 0.1805 * l[2]) / 0.95047);
        double y = f(0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2]);
        double z = f((0.0193 * l[0] + 0.1192 * l[1] + 0.9505 * l[2]) / 1.08883);
        return std::array<double, 3>{116 * y - 16, 500 * (x - y), 200 * (y - z)};
    };
    std::vector<Rgb> colours;
    for (int t = 0; t < TERCOLOR_NO; t++) colours.push_back(TerrainRgb(t, false, Colors::map));
    colours.push_back(MARK_RGB);
    for (const auto& v : visions)
        for (size_t i = 0; i < colours.size(); i++)
            for (size_t j = i + 1; j < colours.size(); j++) {
                auto a = lab(colours[i], v.m), b = lab(colours[j], v.m);
                double de = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
                EXPECT_GE(de, 14) << v.name << ": " << colours[i] << " and " << colours[j];
            }
}

// A plant code past the names read but within the table draws nothing, as an
// empty slot does; one past the table draws "?".
TEST(DrawgridRender, APlantSlotPastTheNamesDrawsNothing) {
    std::string error;
    ASSERT_TRUE(LoadFaces(&error)) << error;
    NameTables names;
    names.STUFF_NO = 1;
    CopyField(names.stuff[0], sizeof names.stuff[0], "Oak");
    auto drawn = [&](int16_t item) {
        Image img = MakeImage(64, 64);
        DrawSquare(img, WholeImage(img), 0, 0, 64, square{1, 0, {item, 0, 0}}, names, false, Colors::screen);
        return img.rgba;
    };
    const std::vector<uint8_t> empty = drawn(0);
    EXPECT_EQ(drawn(901), empty);
    EXPECT_EQ(drawn(939), empty);
    EXPECT_NE(drawn(900), empty);
    EXPECT_NE(drawn(940), empty);
}

// A tile of few colours goes indexed, its clear pixels clear, at most 16
// of them packed in fewer bits an index (a row's last byte part empty when
// it is not a whole number of bytes); one of more than a palette holds goes
// in RGBA. Each reads back as drawn.
TEST(DrawgridRender, ATileReadsBackAsDrawn) {
    struct Case {
        int colours, bits;  // drawn beside clear and opaque black; bits 0: RGBA
    };
    for (const Case c : {Case{1, 1}, {3, 2}, {15, 4}, {16, 8}, {255, 8}, {256, 0}, {5000, 0}})
        for (int width : {256, 253}) {
            Image img = MakeImage(width, 256);  // clear black
            for (int y = 0; y < 200; y++)
                for (int x = 0; x < width; x++) {
                    const int k = (x / 4 + 64 * (y / 4)) % c.colours;
                    if (k > 0) SetPixel(img, x, y, Rgb{uint8_t(k), uint8_t(k >> 8), 7});
                }
            SetPixel(img, width - 1, 255, Rgb{0, 0, 0});  // opaque black beside clear black
            for (bool runs : {false, true}) {
                const std::string bytes = EncodeTile(img, TileCoding{3, runs, true, 4});
                const std::string at = std::to_string(c.colours) + " colours, " + std::to_string(width) + " wide";
                EXPECT_EQ(bytes.find("PLTE") != std::string::npos, c.bits > 0) << at;
                EXPECT_EQ(bytes[24], c.bits > 0 ? c.bits : 8) << at;
                Picture p = DecodePng(bytes);
                ASSERT_EQ(p.width, width);
                ASSERT_EQ(p.height, 256);
                EXPECT_EQ(p.rgba, img.rgba) << at;
            }
        }
    Image opaque = MakeImage(256, 256);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) SetPixel(opaque, x, y, Rgb{uint8_t(x), uint8_t(y), 7});
    const std::string bytes = EncodeTile(opaque, TileCoding{3, false, false, 4});
    EXPECT_EQ(bytes[25], 2);  // RGB: no alpha to store
    EXPECT_EQ(DecodePng(bytes).rgba, opaque.rgba);
    // One clear pixel, the second of the last two, keeps its alpha.
    opaque.rgba.back() = 0;
    const std::string clear = EncodeTile(opaque, TileCoding{3, true, false, 1});
    EXPECT_EQ(clear[25], 6);  // RGBA
    EXPECT_EQ(DecodePng(clear).rgba, opaque.rgba);
}

TEST(DrawgridRender, PngReadsBackAsWritten) {
    // Noise does not compress: several IDAT chunks, from parts of the rows
    // that the threads share out.
    Image img = MakeImage(640, 480);
    uint32_t v = 1;
    for (uint8_t& b : img.rgba) b = uint8_t((v = v * 1103515245u + 12345u) >> 24);
    // With `runs`, noise has too few runs to match: Huffman coding alone.
    for (bool alpha : {true, false})
        for (bool runs : {false, true}) {
            std::string bytes = EncodePng(img, alpha, 1, runs, 1);
            ASSERT_GT(bytes.size(), size_t(600) << 10);
            EXPECT_EQ(EncodePng(img, alpha, 1, runs, 5), bytes) << "the bytes hang on the threads";
            Picture p = DecodePng(bytes);
            ASSERT_EQ(p.width, 640);
            ASSERT_EQ(p.height, 480);
            int differ = 0;
            for (size_t k = 0; k < img.rgba.size(); k++)
                differ += p.rgba[k] != (k % 4 == 3 && !alpha ? 255 : img.rgba[k]);
            EXPECT_EQ(differ, 0) << alpha << runs;
        }
}

// An indexed PNG as a picture writes it: in two calls, by parts on several
// threads, the head rewritten at the end with the palette met.
struct Indexed {
    std::string bytes;
    bool ok = false, full = false;
};

Indexed EncodeIndexed(const Image& img, int threads) {
    Indexed r;
    PngWriter w;
    w.indexed = true;
    w.threads = threads;
    w.level = 1;
    w.sink = [&r](const uint8_t* p, size_t n, std::string*) {
        r.bytes.append(reinterpret_cast<const char*>(p), n);
        return true;
    };
    const int half = img.height / 2;
    std::string error;
    r.ok = PngBegin(w, img.width, img.height, false, &error) && PngRows(w, img, 0, half, &error) &&
           PngRows(w, img, half, img.height - half, &error) && PngEnd(w, &error);
    r.full = w.full;
    std::string head = PngHead(img.width, img.height, false, &w.palette);
    r.bytes.replace(0, head.size(), head);
    return r;
}

TEST(DrawgridRender, IndexedPngReadsBackAsWrittenUpTo256Colours) {
    for (int colours : {1, 2, 256, 257}) {
        // Colours at random, so that each part meets them in its own order
        // (rows of 301 bytes stored: a part every 435 rows).
        Image img = MakeImage(300, 1000);
        uint32_t v = 7;
        for (int y = 0; y < img.height; y++)
            for (int x = 0; x < img.width; x++) {
                const uint32_t k = ((v = v * 1103515245u + 12345u) >> 8) % uint32_t(colours);
                SetPixel(img, x, y, Rgb{uint8_t(k), uint8_t(k >> 8), 9});
            }
        const Indexed a = EncodeIndexed(img, 4), b = EncodeIndexed(img, 4), one = EncodeIndexed(img, 1);
        if (colours > 256) {
            EXPECT_FALSE(a.ok);
            EXPECT_TRUE(a.full);
            continue;
        }
        ASSERT_TRUE(a.ok) << colours;
        EXPECT_FALSE(a.full);
        EXPECT_EQ(a.bytes, b.bytes) << colours;    // the palette's order does not hang on the threads' timing
        EXPECT_EQ(a.bytes, one.bytes) << colours;  // nor the parts on their number
        Picture p = DecodePng(a.bytes);
        ASSERT_EQ(p.width, img.width);
        ASSERT_EQ(p.height, img.height);
        int differ = 0;
        for (int y = 0; y < img.height; y++)
            for (int x = 0; x < img.width; x++) differ += p.At(x, y) != PixelAt(img, x, y) || p.Alpha(x, y) != 255;
        EXPECT_EQ(differ, 0) << colours;
    }
}

// Images side by side go out as the one image they make together, RGB or
// indexed, an image of palette numbers among them.
TEST(DrawgridRender, ImagesSideBySideAreOnePicture) {
    const std::vector<Rgb> paints = {Rgb{}, Rgb{9, 9, 9}, Rgb{200, 10, 30}, Rgb{1, 2, 3}};
    Image left = MakeImage(37, 700), right = MakePaintedImage(50, 700), whole = MakeImage(87, 700);
    right.paints = paints;
    for (int y = 0; y < 700; y++)
        for (int x = 0; x < 87; x++) {
            const int k = (x * 7 + y * 13) % 3 + 1;
            if (x < 37) SetPixel(left, x, y, Rgb{uint8_t(x % 5 * 40), uint8_t(y % 7 * 30), 5});
            else right.painted[size_t(y) * 50 + size_t(x - 37)] = uint8_t(k);
            SetPixel(whole, x, y, x < 37 ? Rgb{uint8_t(x % 5 * 40), uint8_t(y % 7 * 30), 5} : paints[size_t(k)]);
        }
    Image rgba_right = MakeImage(50, 700);
    for (int y = 0; y < 700; y++)
        for (int x = 0; x < 50; x++) SetPixel(rgba_right, x, y, PixelAt(whole, x + 37, y));
    for (bool indexed : {true, false}) {
        std::string bytes;
        PngWriter w;
        w.indexed = indexed;
        w.threads = 3;
        w.sink = [&bytes](const uint8_t* p, size_t n, std::string*) {
            bytes.append(reinterpret_cast<const char*>(p), n);
            return true;
        };
        const Image* strip[] = {&left, indexed ? &right : &rgba_right};
        std::string error;
        ASSERT_TRUE(PngBegin(w, 87, 700, false, &error) && PngRows(w, strip, 0, 300, &error) &&
                    PngRows(w, strip, 300, 400, &error) && PngEnd(w, &error))
            << error;
        if (indexed) bytes.replace(0, PngHead(87, 700, false, &w.palette).size(), PngHead(87, 700, false, &w.palette));
        Picture p = DecodePng(bytes);
        ASSERT_EQ(p.width, 87);
        ASSERT_EQ(p.height, 700);
        int differ = 0;
        for (int y = 0; y < 700; y++)
            for (int x = 0; x < 87; x++) differ += p.At(x, y) != PixelAt(whole, x, y);
        EXPECT_EQ(differ, 0) << indexed;
    }
}

struct OpenFile {
    TempDir dir;
    OpenedMap m;
    explicit OpenFile(const std::string& map) {
        WriteFile(dir / "m.dat", map);
        EXPECT_TRUE(OpenMapFor(MapUse::server_look, dir / "m.dat", m));
    }
};

// A map drawn by its colours' numbers is the map drawn in RGBA: a pixel a
// square and a block of squares a pixel, in both colour sets; rings are
// drawn only in RGBA.
TEST(DrawgridRender, APaintedDrawingIsTheDrawingInRgba) {
    std::string map = MapBytes(150, 90, [](int x, int y) { return Varied(uint32_t(x * 90 + y)); });
    OpenFile f(map);
    const MapArea area = FileArea(f.m.fd, f.m.h, 0, 0, 150, 90);
    NameTables names;
    HuntTarget mark;
    mark.code = 1;
    EXPECT_FALSE(DrawsByNumbers(Scale{1, 1}, &mark, Colors::screen));
    EXPECT_FALSE(DrawsByNumbers(Scale{2, 1}, nullptr, Colors::screen));
    for (Scale sc : {Scale{1, 1}, Scale{1, 3}})
        for (Colors colors : {Colors::screen, Colors::map}) {
            ASSERT_TRUE(DrawsByNumbers(sc, nullptr, colors));
            const int w = MapPixels(150, sc), h = MapPixels(90, sc);
            // From a pixel inside the map, so that the drawing starts within a block's column.
            Image painted = MakePaintedImage(w - 5, h - 7), rgba = MakeImage(w - 5, h - 7);
            Drawn by_numbers, by_colours;
            RenderArea(area, names, sc, nullptr, colors, 5, 7, painted, 3, &by_numbers);
            RenderArea(area, names, sc, nullptr, colors, 5, 7, rgba, 2, &by_colours);
            ASSERT_EQ(painted.paints.empty(), false);
            int differ = 0;
            for (int y = 0; y < painted.height; y++)
                for (int x = 0; x < painted.width; x++) {
                    const uint8_t k = painted.painted[size_t(y) * size_t(painted.width) + size_t(x)];
                    differ += k == 0 || !(painted.paints[k] == PixelAt(rgba, x, y));
                }
            EXPECT_EQ(differ, 0) << sc.block;
            EXPECT_EQ(by_numbers.terrains, by_colours.terrains);
            EXPECT_EQ(by_numbers.structures, by_colours.structures);
            EXPECT_TRUE(by_numbers.complete);
        }
}

TEST(DrawgridRender, ZoomsGoFromTheWholeMapInOneTileToSquaresOf64Pixels) {
    struct Case {
        int XX, YY, zmax, block0;
    } cases[] = {{13, 6, 2, 1},    {72, 50, 5, 1},      {2048, 100, 9, 1},
                 {2049, 5, 10, 2}, {4096, 4096, 10, 2}, {32767, 32767, 13, 16}};
    for (const Case& c : cases) {
        Geometry g = MakeGeometry(c.XX, c.YY);
        EXPECT_EQ(g.zmax, c.zmax) << c.XX;
        EXPECT_EQ(g.block0, c.block0) << c.XX;
        EXPECT_LE(MapPixels(std::max(c.XX, c.YY), ZoomScale(g, 0)), TILE_PIXELS) << c.XX;
        EXPECT_EQ(ZoomScale(g, g.zmax).pixels, 64);
        EXPECT_TRUE(TileInside(g, 0, 0, 0));
        EXPECT_FALSE(TileInside(g, 0, 1, 0));
        EXPECT_FALSE(TileInside(g, -1, 0, 0));
        EXPECT_FALSE(TileInside(g, g.zmax + 1, 0, 0));
        EXPECT_FALSE(TileInside(g, g.zmax, 0, -1));
        int last = (MapPixels(c.XX, ZoomScale(g, g.zmax)) - 1) / TILE_PIXELS;
        EXPECT_TRUE(TileInside(g, g.zmax, last, 0));
        EXPECT_FALSE(TileInside(g, g.zmax, last + 1, 0));
    }
    Geometry g = MakeGeometry(4096, 4096);
    EXPECT_EQ(ZoomScale(g, 4).pixels, 1);
    EXPECT_EQ(ZoomScale(g, 4).block, 1);
    EXPECT_EQ(ZoomScale(g, 3).block, 2);
    EXPECT_EQ(ZoomScale(g, 0).block, 16);
}

// A reading of the map open in `f` after `survey`, from the pyramids `had`
// (none on the first reading).
struct Read {
    ViewChange views[VIEWS];
    bool ok = false;
    Read(const OpenFile& f, MapSurvey& survey, const std::shared_ptr<const MapPyramid> had[VIEWS], int threads) {
        ok = ReadSurvey(f.m.fd, f.m.h, threads, survey, had, views);
    }
};

TEST(DrawgridRender, ThePyramidsFirstCoarseLevelIsThePicturesDownsampling) {
    std::string map = MapBytes(90, 70, [](int x, int y) { return Varied(uint32_t(x * 70 + y)); });
    OpenFile f(map);
    MapSurvey survey;
    const std::shared_ptr<const MapPyramid> none[VIEWS];
    Read first(f, survey, none, 3);
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(first.views[0].pyramid && first.views[0].all);
    const MapPyramid& o = *first.views[0].pyramid;
    ASSERT_EQ(o.g.block0, 1);
    NameTables names;
    for (View view : {View::whole, View::scouted}) {
        Image from_file = MakeImage(45, 35), from_level = MakeImage(45, 35);
        MapArea area = FileArea(f.m.fd, f.m.h, 0, 0, 90, 70);
        if (view == View::scouted) area = ScoutedArea(area);
        RenderArea(area, names, Scale{1, 2}, nullptr, Colors::screen, 0, 0, from_file, 2, nullptr);
        int block = 0;
        const MapPyramid& p = *first.views[int(view)].pyramid;
        int level = PyramidLevel(p, p.g.zmax - 7, &block);  // 2 x 2 squares a pixel
        ASSERT_EQ(level, 1);
        RenderArea(LevelArea(p, level), names, Scale{1, block}, nullptr, Colors::screen, 0, 0, from_level, 1, nullptr);
        EXPECT_EQ(from_file.rgba, from_level.rgba) << int(view);
    }
    int block;
    EXPECT_EQ(PyramidLevel(o, o.g.zmax, &block), -1);  // squares of pixels come from the file
}

bool SamePyramid(const MapPyramid& a, const MapPyramid& b) {
    if (a.levels.size() != b.levels.size() || a.terrains != b.terrains || a.structures != b.structures) return false;
    for (size_t k = 0; k < a.levels.size(); k++)
        if (a.levels[k].cells != b.levels[k].cells) return false;
    return true;
}

// A later reading finds the chunks that changed, in the views where they
// changed (a square not scouted is the same blank in the players' map,
// whatever it holds), and draws again only their cells: what it makes is
// what a first reading of the changed map makes.
TEST(DrawgridRender, AChangedSquareChangesItsChunkOnly) {
    struct Case {
        int XX, YY;  // 2100 columns: cells of 2 x 2 squares
        int x, y;    // the square that changes
        bool scouted;
        Rect chunk;
    } cases[] = {{100, 70, 70, 40, false, {64, 32, 96, 64}},
                 {100, 70, 99, 69, true, {96, 64, 100, 70}},
                 {2100, 40, 2099, 3, true, {2080, 0, 2100, 32}}};
    for (const Case& c : cases) {
        std::string map = MapBytes(c.XX, c.YY, [](int x, int y) { return Varied(uint32_t(x + 3 * y)); });
        square s = SquareAt(map, c.x, c.y);
        s.bui = uint8_t(c.scouted ? s.bui | SCOUTED : s.bui & ~SCOUTED);
        PutSquare(map, c.x, c.y, s);
        MapSurvey survey;
        std::shared_ptr<const MapPyramid> had[VIEWS];
        {
            OpenFile f(map);
            Read first(f, survey, had, 4);
            ASSERT_TRUE(first.ok);
            for (int v = 0; v < VIEWS; v++) had[v] = first.views[v].pyramid;
            Read again(f, survey, had, 1);
            ASSERT_TRUE(again.ok);
            EXPECT_FALSE(again.views[0].pyramid || again.views[1].pyramid) << c.XX;
        }
        s.item[2] = int16_t(s.item[2] + 1);
        s.ter = uint8_t(s.ter ^ 1);
        PutSquare(map, c.x, c.y, s);
        OpenFile f(map);
        Read later(f, survey, had, 3);
        ASSERT_TRUE(later.ok);
        MapSurvey anew;
        const std::shared_ptr<const MapPyramid> none[VIEWS];
        Read fresh(f, anew, none, 2);
        for (int v = 0; v < VIEWS; v++) {
            const ViewChange& got = later.views[v];
            if (v == int(View::scouted) && !c.scouted) {
                EXPECT_FALSE(got.pyramid) << c.XX;
                continue;
            }
            ASSERT_TRUE(got.pyramid) << c.XX << " " << v;
            EXPECT_FALSE(got.all);
            ASSERT_EQ(got.rects.size(), 1u) << c.XX << " " << v;
            const Rect& r = got.rects[0];
            EXPECT_EQ(std::vector<int>({r.x0, r.y0, r.x1, r.y1}),
                      std::vector<int>({c.chunk.x0, c.chunk.y0, c.chunk.x1, c.chunk.y1}));
            EXPECT_TRUE(SamePyramid(*got.pyramid, *fresh.views[v].pyramid)) << c.XX << " " << v;
            if (got.pyramid->g.block0 == 1) {
                EXPECT_FALSE(SamePyramid(*got.pyramid, *had[v])) << c.XX << " " << v;
            }
        }
        // The chunk's squares are kept now: its next change is told square by square.
        for (int v = 0; v < VIEWS; v++)
            if (later.views[v].pyramid) had[v] = later.views[v].pyramid;
        square t = SquareAt(map, c.x - 1, c.y - 1);
        t.bui = uint8_t(t.bui | SCOUTED);
        t.item[0] = int16_t(t.item[0] + 7);
        PutSquare(map, c.x - 1, c.y - 1, t);
        s.item[1] = int16_t(s.item[1] + 1);
        PutSquare(map, c.x, c.y, s);
        OpenFile g(map);
        Read next(g, survey, had, 1);
        ASSERT_TRUE(next.ok);
        for (int v = 0; v < VIEWS; v++) {
            ASSERT_TRUE(next.views[v].pyramid) << c.XX << " " << v;
            ASSERT_EQ(next.views[v].rects.size(), 1u);
            const Rect& r = next.views[v].rects[0];
            const bool both = v == int(View::whole) || c.scouted;  // the players' map shows (x, y) when scouted
            EXPECT_EQ(std::vector<int>({r.x0, r.y0, r.x1, r.y1}),
                      std::vector<int>({c.x - 1, c.y - 1, c.x + (both ? 1 : 0), c.y + (both ? 1 : 0)}))
                << c.XX << " " << v;
            MapSurvey anew;
            const std::shared_ptr<const MapPyramid> none[VIEWS];
            Read fresh(g, anew, none, 2);
            EXPECT_TRUE(SamePyramid(*next.views[v].pyramid, *fresh.views[v].pyramid)) << c.XX << " " << v;
        }
    }
}

// The largest tile the server draws: noise in every pixel, as its zooms
// code a flat tile (by runs, a palette tried first).
std::string NoiseTile() {
    Image img = MakeImage(TILE_PIXELS, TILE_PIXELS);
    uint32_t v = 7;
    for (size_t k = 0; k < img.rgba.size(); k++) img.rgba[k] = k % 4 == 3 ? 255 : uint8_t((v = v * 69069u + 1u) >> 24);
    return EncodeTile(img, TileCoding{3, true, true, 1});
}

// The cache is sized from the map: on the largest map a screenful of the
// largest tiles fits within the bound; a small map's every tile fits, in
// less.
TEST(DrawgridRender, TheTileCacheHoldsAScreenfulOfTheLargestMapAndASmallMapWhole) {
    const size_t noise = NoiseTile().size();
    ASSERT_GT(noise, size_t(TILE_PIXELS) * TILE_PIXELS * 3);
    EXPECT_LE(noise, TILE_PNG_MOST);
    const Geometry largest = MakeGeometry(32767, 32767);
    EXPECT_EQ(TileCacheBytes(largest), TILE_CACHE_MOST);
    EXPECT_GE(TileCacheBytes(largest), size_t(SCREEN_TILES) * noise);
    EXPECT_GE(SCREEN_TILES, 30 * 17);  // an 8K window's tiles
    const Geometry small = MakeGeometry(72, 50);
    size_t tiles = 0;
    for (int z = 0; z <= small.zmax; z++)
        for (int x = 0; TileInside(small, z, x, 0); x++)
            for (int y = 0; TileInside(small, z, x, y); y++) tiles++;
    EXPECT_LT(TileCacheBytes(small), TILE_CACHE_MOST);
    EXPECT_GE(TileCacheBytes(small), tiles * noise);
}

// Within the bytes it is given, the cache lets go of the tile least
// recently sent first; a tile larger than them all is not kept.
TEST(DrawgridRender, TheTileCacheLetsGoOfTheLeastRecentlySent) {
    TileCache cache;
    const std::string png(1000, 'p');
    auto key = [](int x) { return TileKey{5, x, 0, 1, 0}; };
    for (int x = 0; x < 3; x++) KeepTile(cache, key(x), png, 3000);
    std::string got;
    ASSERT_TRUE(FindTile(cache, key(0), &got));  // now the most recently sent
    EXPECT_EQ(got, png);
    KeepTile(cache, key(3), png, 3000);
    EXPECT_TRUE(FindTile(cache, key(0), &got));
    EXPECT_FALSE(FindTile(cache, key(1), &got));
    EXPECT_TRUE(FindTile(cache, key(2), &got));
    EXPECT_TRUE(FindTile(cache, key(3), &got));
    EXPECT_LE(cache.bytes, size_t(3000));
    KeepTile(cache, key(4), std::string(3001, 'q'), 3000);
    EXPECT_FALSE(FindTile(cache, key(4), &got));
    EXPECT_EQ(cache.bytes, size_t(3000));
    EXPECT_FALSE(FindTile(cache, TileKey{5, 0, 0, 2, 0}, &got)) << "another version of the map";
}

}  // namespace

}  // namespace vexmoor
