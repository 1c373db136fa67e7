// Writes the demo island of Vexmoor: a map database with coast, forests,
// hills, a volcano, settlements, scouted land around the harbour, items of
// every kind and an unexplored east. The same file every time.
//
// mkdemo [file]   (default vxmap.dat)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "square.h"

namespace vexmoor {

namespace {

constexpr int XX = 72, YY = 50;

// Terrain codes of data/terrain.dat.
enum Ter : uint8_t {
    // clang-format off
    UNEXPLORED, BEACH, MEADOW, HILLS, HEATH, FOREST, MOUNTAINS, LAVA, ROCK, WATER, SWAMP, PINE, FIELDS, DUNES
    // clang-format on
};
// Structure codes of data/terrain.dat.
enum Bui : uint8_t {
    // clang-format off
    NONE, VILLAGE, TOWN, CASTLE, WATCHTOWER, RUINS, SHRINE, MINE, QUARRY, FARMSTEAD, MILL, BRIDGE, HARBOUR,
    LIGHTHOUSE, INN, CAVE, WELL, MONASTERY, GRAVEYARD, STONES, LANDING
    // clang-format on
};
// Plant names of data/plants.dat, by their place there.
// clang-format off
enum Plant { OAK, ASH, ELM, YEW, FIR, BEECH, BIRCH, WILLOW, HOLLY, HAZEL, ROWAN, THYME, SAGE, MINT,
             ROSEMARY, LAVENDER, FOXGLOVE, MUGWORT, YARROW, NETTLE, HEMLOCK, BLADDERWORT, MANDRAKE, MOSS,
             FERN, HEATHER, GORSE, BROOM, RUSH, MUSHROOM, BILBERRY, SEAWEED };
// clang-format on

uint64_t Hash(int x, int y, int seed) {
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y) * 0xC2B2AE3D27D4EB4Full ^
                 uint64_t(seed) * 0x165667B19E3779F9ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

double Unit(int x, int y, int seed) { return double(Hash(x, y, seed) >> 11) / double(1ull << 53); }

// Smooth value noise in 0..1 with features about `scale` squares wide.
double Noise(double x, double y, double scale, int seed) {
    double fx = x / scale, fy = y / scale;
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = Unit(x0, y0, seed), b = Unit(x0 + 1, y0, seed);
    double c = Unit(x0, y0 + 1, seed), d = Unit(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double Fractal(double x, double y, int seed) {
    return 0.55 * Noise(x, y, 12, seed) + 0.3 * Noise(x, y, 6, seed + 1) + 0.15 * Noise(x, y, 3, seed + 2);
}

double Cone(int x, int y, double cx, double cy, double radius) {
    double d = std::hypot(x - cx, y - cy) / radius;
    return d < 1 ? 1 - d : 0;
}

struct Island {
    square sq[XX][YY] = {};
    double height[XX][YY] = {};
};

void Shape(Island& m) {
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++) {
            double u = (x - 35.5) / 36, v = (y - 24.5) / 25;
            double edge = std::cbrt(std::fabs(u * u * u) + std::fabs(v * v * v));
            double coast = std::clamp((0.86 - edge + 0.4 * (Noise(x, y, 5, 3) - 0.5)) / 0.25, 0.0, 1.0);
            double h = coast * (0.05 + 0.8 * Fractal(x, y, 7)) + 0.6 * Cone(x, y, 41, 24, 7) +
                       0.35 * Cone(x, y, 30, 16, 8) + 0.3 * Cone(x, y, 11, 6, 6);
            m.height[x][y] = h;
            double wet = Fractal(x + 200, y + 100, 11);
            uint8_t t;
            if (h < 0.12) t = WATER;
            else if (h < 0.18) t = x < 20 && y > 30 ? DUNES : BEACH;
            else if (h < 0.34) t = wet > 0.62 ? SWAMP : wet < 0.4 ? FIELDS : MEADOW;
            else if (h < 0.52) t = wet > 0.55 ? FOREST : wet < 0.38 ? HEATH : MEADOW;
            else if (h < 0.66) t = wet > 0.5 ? PINE : HILLS;
            else if (h < 0.8) t = HILLS;
            else if (h < 0.95) t = wet < 0.45 ? ROCK : MOUNTAINS;
            else t = Cone(x, y, 41, 24, 7) > 0.65 ? LAVA : ROCK;
            m.sq[x][y].ter = t;
        }
    // A lake and the river that drains it to the south coast.
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++)
            if (std::hypot(x - 22.0, (y - 30.0) * 1.4) < 2.6) m.sq[x][y].ter = WATER;
    for (int y = 32; y < YY && m.sq[22 + (y - 32) / 4][y].ter != WATER; y++) m.sq[22 + (y - 32) / 4][y].ter = WATER;
}

struct Place {
    int x, y;
    uint8_t bui;
    int16_t items[3];
};

// Settlements and sights; a numbered structure (!n) has its description in
// structs.dat, a creature its name in vxname.dat.
const Place places[] = {
    // clang-format off
    {9, 5, HARBOUR, {2001, 13, 0}},     {11, 3, LIGHTHOUSE, {2002, 11, 0}}, {11, 6, TOWN, {0, 0, 0}},
    {12, 4, INN, {2005, 0, 0}},         {14, 8, FARMSTEAD, {2015, 900 + SAGE, 0}}, {16, 7, MILL, {2011, 0, 0}},
    {10, 9, SHRINE, {2019, 0, 0}},      {18, 11, VILLAGE, {0, 0, 0}},       {20, 12, WELL, {2016, 0, 0}},
    {30, 16, CASTLE, {2004, 0, 0}},     {27, 19, WATCHTOWER, {2009, 0, 0}}, {33, 12, RUINS, {1017, 22, 0}},
    {24, 27, VILLAGE, {0, 0, 0}},       {22, 33, BRIDGE, {2007, 0, 0}},     {36, 33, MONASTERY, {2003, 0, 0}},
    {47, 20, STONES, {2008, 1203, 0}},  {45, 26, MINE, {2006, 1330, 0}},    {47, 33, CAVE, {2010, 8, 0}},
    {14, 38, SHRINE, {2012, 0, 0}},     {16, 41, GRAVEYARD, {2020, 0, 0}},  {28, 42, WATCHTOWER, {0, 0, 0}},
    {38, 40, QUARRY, {2013, 0, 0}},     {7, 32, LANDING, {2017, 25, 0}},    {20, 22, CAVE, {2018, 23, 0}},
    {26, 24, RUINS, {2014, 0, 0}},
    // clang-format on
};

// Creatures and plants found where they live.
void Scatter(Island& m) {
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++) {
            square& s = m.sq[x][y];
            double r = Unit(x, y, 41);
            int n = int(Unit(x, y, 43) * 4);
            switch (s.ter) {
            case FOREST: {
                const Plant trees[] = {OAK, ASH, BEECH, HAZEL};
                if (r < 0.45) s.item[0] = int16_t(PLANT_BASE + trees[n]);
                if (r < 0.12) s.item[1] = int16_t(PLANT_BASE + (n & 1 ? FOXGLOVE : MUSHROOM));
                if (r > 0.93) s.item[2] = int16_t(1 + n);  // wolf, boar, deer, bear
                break;
            }
            case PINE:
                if (r < 0.4) s.item[0] = int16_t(PLANT_BASE + (n & 1 ? FIR : YEW));
                if (r > 0.9) s.item[1] = int16_t(15 + n);  // badger, wildcat, raven, owl
                break;
            case HEATH:
                if (r < 0.35) s.item[0] = int16_t(PLANT_BASE + (n & 1 ? HEATHER : GORSE));
                if (r > 0.92) s.item[1] = int16_t(STAR_MARK + 40 + n);  // a herb known by number
                break;
            case SWAMP:
                if (r < 0.5) s.item[0] = int16_t(PLANT_BASE + (n & 1 ? RUSH : WILLOW));
                if (r > 0.85) s.item[1] = int16_t(n == 3 ? 21 : 5 + n);  // adder, toad, heron, troll
                if (r > 0.95) s.item[2] = int16_t(PLANT_BASE + MANDRAKE);
                break;
            case MEADOW:
                if (r < 0.15) s.item[0] = int16_t(PLANT_BASE + (n & 1 ? YARROW : THYME));
                break;
            case HILLS:
                if (r > 0.9) s.item[0] = int16_t(n & 1 ? 10 : 19);  // pony, goat
                break;
            case MOUNTAINS:
                if (r > 0.88) s.item[0] = int16_t(n & 1 ? 9 : 24);  // lizard, harpy
                break;
            case BEACH:
                if (r < 0.2) s.item[0] = int16_t(PLANT_BASE + SEAWEED);
                if (r > 0.9) s.item[1] = int16_t(25);  // sand crab
                break;
            }
        }
}

void PlaceSettlements(Island& m) {
    for (const Place& p : places) {
        square& s = m.sq[p.x][p.y];
        if (s.ter == WATER || s.ter == UNEXPLORED) s.ter = MEADOW;
        s.bui = p.bui;
        for (int n = 0; n < 3; n++)
            if (p.items[n]) s.item[n] = p.items[n];
    }
}

// Scouted: the land around the harbour and along the way to the castle.
// Unexplored: the far east, whatever lies there.
void Explore(Island& m) {
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++) {
            square& s = m.sq[x][y];
            bool near_harbour = std::hypot(x - 11.0, y - 7.0) < 9;
            bool on_way = std::fabs((y - 7.0) - (x - 11.0) * 0.5) < 2 && x >= 11 && x <= 31;
            if ((near_harbour || on_way) && s.ter != WATER) s.bui |= SCOUTED;
            if (x + y / 3.0 > 63 + 6 * Noise(0, y, 4, 5)) s = square{};
        }
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    std::string name = argc > 1 ? argv[1] : "vxmap.dat";
    static Island m;
    Shape(m);
    Scatter(m);
    PlaceSettlements(m);
    Explore(m);

    std::vector<uint8_t> data(size_t(MapFileSize(YY, XX)));
    EncodeHeader(MapHeader{YY, XX}, data.data());
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++) EncodeSquare(m.sq[x][y], data.data() + SquareOffset(x, y, YY));
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
        std::printf("mkdemo: can't write '%s'\n", SafeLine(name).c_str());
        return 1;
    }
    return 0;
}
