#include "drawgrid.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "fileio.h"
#include "mapaccess.h"
#include "mapsource.h"
#include "mergerecord.h"
#include "number.h"
#include "picture.h"
#include "server.h"
#include "settings.h"
#include "text.h"

namespace vexmoor {

namespace {

void PrintUsage() {
    std::fputs("Usage: drawgrid [-o FILE] [-s PIXELS] [-b X Y W H] [-k N] [-m TARGET] [database]\n", stdout);
    std::fputs("  draws the map as a PNG picture (default: the database's name with .png)\n", stdout);
    std::fputs("  -s pixels a square (1 to 64), -b a block of squares (database coordinates),\n", stdout);
    std::fputs("  -k labels in the N-th XY system of setup.txt, -m rings what huntgrid would find\n", stdout);
    std::fputs("   or: drawgrid --serve [PORT] [--listen ADDRESS] [database]\n", stdout);
    std::fputs("  serves a live map of the database at http://127.0.0.1:PORT/\n", stdout);
}

void HelpUsage() {
    PrintUsage();
    std::fputs(ABOUT_OPTIONS, stdout);
}

int Usage(const std::string& complaint) {
    if (!complaint.empty()) std::printf("%s\n", complaint.c_str());
    PrintUsage();
    return 1;
}

constexpr int PIXELS_MAX = 64;

struct Options {
    std::string output, dbname, target;
    bool serve = false, has_target = false, has_block = false, has_scale = false;
    int pixels = 0, system = 1;
    int bx = 0, by = 0, bw = 0, bh = 0;
    int port = 0;
    std::string listen = "127.0.0.1";
};

bool Number(const char* text, int lo, int hi, int* value) {
    int16_t v;
    if (!DecimalWhole(text, &v) || v < lo || v > hi) return false;
    *value = v;
    return true;
}

// A port: digits only, 0 to 65535.
bool Port(const char* text, int* port) {
    if (!*text || std::strlen(text) > 5) return false;
    for (const char* p = text; *p; p++)
        if (*p < '0' || *p > '9') return false;
    *port = std::atoi(text);
    return *port <= 65535;
}

// Empty when the arguments are good; else what is wrong.
std::string ParseOptions(int argc, char** argv, Options& o) {
    std::vector<std::string> rest;
    for (int k = 1; k < argc; k++) {
        std::string a = argv[k];
        auto need = [&](int n) { return k + n < argc; };
        if (a == "--serve") {
            o.serve = true;
            if (need(1) && Port(argv[k + 1], &o.port)) k++;
        } else if (a == "--listen" && need(1)) {
            o.listen = argv[++k];
        } else if (a == "-o" && need(1)) {
            o.output = argv[++k];
            if (o.output.empty()) return "Bad output name ''";
        } else if (a == "-s" && need(1)) {
            if (!Number(argv[++k], 1, PIXELS_MAX, &o.pixels)) return std::string("Bad -s: '") + argv[k] + "'";
            o.has_scale = true;
        } else if (a == "-k" && need(1)) {
            if (!Number(argv[++k], 1, XYSYS_MAX, &o.system)) return std::string("Bad -k: '") + argv[k] + "'";
        } else if (a == "-m" && need(1)) {
            o.target = argv[++k];
            o.has_target = true;
        } else if (a == "-b" && need(4)) {
            bool ok = Number(argv[k + 1], 0, 32767, &o.bx) && Number(argv[k + 2], 0, 32767, &o.by) &&
                      Number(argv[k + 3], 1, 32767, &o.bw) && Number(argv[k + 4], 1, 32767, &o.bh);
            if (!ok) return "Bad -b: X Y W H are numbers, W and H at least 1";
            o.has_block = true;
            k += 4;
        } else if (a.size() > 1 && a[0] == '-') {
            return "Unrecognized option: '" + a + "'";
        } else {
            rest.push_back(a);
        }
    }
    if (rest.size() > 1) return "Too many arguments: '" + rest[1] + "'";
    if (!rest.empty()) o.dbname = rest[0];
    bool picture_only = !o.output.empty() || o.has_scale || o.has_block || o.has_target;
    if (o.serve && picture_only) return "--serve takes no picture options";
    if (!o.serve && o.listen != "127.0.0.1") return "--listen goes with --serve";
    return "";
}

// The database's name with ".png" in place of its extension.
std::string PictureName(const std::string& db) {
    size_t slash = db.rfind('/');
    size_t dot = db.rfind('.');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (dot == std::string::npos || dot <= base) return db + ".png";
    return db.substr(0, dot) + ".png";
}

std::string Folder(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int Fail(const std::string& line) {
    std::printf("%s\n", line.c_str());
    return 1;
}

// The picture goes to a new file beside the output and takes the output's
// name only once it is whole and on the disk, so no half-written picture
// ever stands under that name.
int DrawPicture(const Options& o, const std::string& dbname, const NameTables& names, const CoordSystems& xy,
                const HuntTarget* mark) {
    ReportUnfinishedMerge(dbname, stdout);
    OpenedMap m;
    if (!OpenMapFor(MapUse::tool_read, dbname, m)) return Fail(m.problem.empty() ? "Can't find file '" + dbname + "'" : m.problem);
    int bx = 0, by = 0, bw = m.h.XX, bh = m.h.YY;
    if (o.has_block) {
        if (o.bx + o.bw > m.h.XX || o.by + o.bh > m.h.YY)
            return Fail("Block " + std::to_string(o.bx) + " " + std::to_string(o.by) + " " + std::to_string(o.bw) +
                        " " + std::to_string(o.bh) + " is not inside the map of " + std::to_string(m.h.XX) + " x " +
                        std::to_string(m.h.YY) + " squares");
        bx = o.bx, by = o.by, bw = o.bw, bh = o.bh;
    }
    const std::string output = o.output.empty() ? PictureName(dbname) : o.output;
    if (SameFileByName(output.c_str(), dbname.c_str()))
        return Fail("Can't use '" + output + "' for the picture: it is the database");

    PictureLayout layout;
    layout.scale = o.has_scale ? Scale{o.pixels, 1} : DefaultScale(bw, bh);
    layout.x0 = bx;
    layout.y0 = by;
    layout.xy = &xy;
    layout.mark = mark;
    layout.mark_text = o.target;
    layout.threads = int(std::max(1u, std::min(16u, std::thread::hardware_concurrency())));

    std::string temp = Folder(output) + "/.drawgrid-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return Fail("Can't write '" + output + "': " + std::strerror(errno));
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    PictureResult result;
    std::string error;
    bool ok = WritePicture(FileArea(m.fd, m.h, bx, by, bw, bh), names, layout, fd, output, &result, &error);
    if (ok && fsync(fd) != 0) {
        ok = false;
        error = "Can't write '" + output + "': " + std::strerror(errno);
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        error = "Can't write '" + output + "': " + std::strerror(errno);
    }
    if (ok && rename(temp.c_str(), output.c_str()) != 0) {
        ok = false;
        error = "Can't write '" + output + "': " + std::strerror(errno);
    }
    if (!ok) {
        unlink(temp.c_str());
        return Fail(error);
    }
    std::string scale = layout.scale.block == 1
                            ? std::to_string(layout.scale.pixels) + (layout.scale.pixels == 1 ? " pixel" : " pixels")
                            : std::to_string(layout.scale.block) + " x " + std::to_string(layout.scale.block) +
                                  " squares a pixel";
    std::printf("%s: %d x %d pixels, %d x %d squares at %s\n", output.c_str(), result.width, result.height, bw, bh,
                scale.c_str());
    if (mark) std::printf("Total: %lld\n", static_cast<long long>(result.matches));
    return 0;
}

}  // namespace

int RunDrawgrid(int argc, char** argv) {
    if (AnswerAbout(argc, argv, "drawgrid", HelpUsage)) return 0;
    Options o;
    std::string complaint = ParseOptions(argc, argv, o);
    if (!complaint.empty()) return Usage(complaint);

    Settings settings;
    std::string dbname = "vxmap.dat";
    CoordSystems xy;
    LoadSetup(settings, dbname, xy);
    if (!o.dbname.empty()) dbname = o.dbname;
    if (o.system > std::max(1, xy.XYSYS_NO))
        return Usage("No XY system " + std::to_string(o.system) + ": setup.txt defines " + std::to_string(xy.XYSYS_NO));
    ActivateSystem(xy, o.system - 1);

    NameTables names;
    if (!LoadTerrain(names) || !LoadPlants(names)) return 1;
    HuntTables hunt;
    if (!ReadHuntTerrain("terrain.dat", hunt)) return Fail("Can't find file 'terrain.dat'");
    switch (ReadHuntPlants("plants.dat", hunt)) {
        case PlantsLoad::missing: return Fail("Can't find file 'plants.dat'");
        case PlantsLoad::too_many: return Fail("Error in plants.dat: Too many plant names");
        case PlantsLoad::ok: break;
    }
    HuntTarget target;
    if (o.has_target) {
        target = TargetCode(o.target, hunt);
        if (target.code < 1) {
            // A target huntgrid names nothing, or one it would not search for.
            if (target.code == 0) std::printf("Error - Unrecognized parameter: '%s'\n", o.target.c_str());
            return Usage("");
        }
    }
    std::string error;
    if (!LoadFaces(&error)) return Fail(error);

    if (o.serve) {
        ServeConfig c;
        c.dbname = dbname;
        c.address = o.listen;
        c.port = o.port;
        c.names = names;
        c.hunt = hunt;
        c.xy = xy;
        return Serve(c);
    }
    return DrawPicture(o, dbname, names, xy, o.has_target ? &target : nullptr);
}

}  // namespace vexmoor
