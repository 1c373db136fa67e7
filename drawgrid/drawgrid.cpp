/*
 * Turns a command line into one of two runs: a picture of a map written to a file, or the live map
 * served to the browser. RunDrawgrid() reads the options, then the setup, the terrain and plant
 * tables and the faces, which come before either run, and branches at the end. Failures come back
 * as the exit status that UsageError() or FailedRun() gives. The options that take several words
 * share getopt's global `optind` with the option reader, so words are used up in command-line
 * order. DrawPicture() checks the block against the opened map and finishes the output file after
 * the whole picture is in it.
 */
#include "drawgrid.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "cp437.h"
#include "fileio.h"
#include "gitclone.h"
#include "mapaccess.h"
#include "mapsource.h"
#include "number.h"
#include "outputfile.h"
#include "picture.h"
#include "server.h"
#include "settings.h"
#include "sidefiles.h"
#include "text.h"
#include "workers.h"

namespace vexmoor {

namespace {

constexpr char PROGRAM[] = "drawgrid";

// The limits in this text are typed by hand: "1 to 64" repeats PIXELS_MAX, so a change of one
// needs a change of the other.
const About ABOUT{PROGRAM,
                  "Usage: drawgrid [-o FILE] [-s PIXELS] [-b X Y W H] [-k N] [-m TARGET]\n"
                  "                [--colors map] [--scouted] [DATABASE]\n"
                  "  or:  drawgrid --serve [PORT] [--listen ADDRESS] [--token-file FILE]\n"
                  "                [--tls CERT KEY] [--edit] [DATABASE]\n"
                  "Draws the map DATABASE (else setup.txt's DBAS file, else vxmap.dat) as a PNG\n"
                  "picture, or serves it to the browser as a live map at http://127.0.0.1:PORT/.\n"
                  "\n"
                  "  -o FILE                write the picture to FILE (default: the database's\n"
                  "                         name with .png)\n"
                  "  -s PIXELS              draw a square PIXELS wide and high, 1 to 64\n"
                  "  -b X Y W H             draw only the W x H squares from column X, row Y\n"
                  "                         (database coordinates)\n"
                  "  -k N                   label in the N-th XY system of setup.txt\n"
                  "  -m TARGET              ring the squares huntgrid would find for TARGET\n"
                  "      --colors map       each terrain in a colour of its own, apart for\n"
                  "                         colour-blind eyes (--colors screen: the editor's)\n"
                  "      --scouted          the players' map: squares not scouted drawn blank\n"
                  "      --serve [PORT]     serve the live map (on a free port without PORT)\n"
                  "      --listen ADDRESS   listen on ADDRESS instead of 127.0.0.1; every\n"
                  "                         request then needs a token of the addresses printed\n"
                  "      --token-file FILE  the tokens (lines: edit, read or players, and a\n"
                  "                         token) instead of new ones at each start\n"
                  "      --tls CERT KEY     serve over TLS with the PEM certificate and key\n"
                  "      --edit             let the pages change squares and blocks (the map\n"
                  "                         is only shown without it)\n",
                  "See drawgrid(1).\n"};

constexpr int PIXELS_MAX = 64;
// Values from 256 up can't collide with the short options, whose codes are characters, so one
// switch handles both kinds.
constexpr int SERVE = 256, LISTEN = 257, COLORS = 258, SCOUTED_ONLY = 259, TOKEN_FILE = 260, TLS = 261,
              EDIT = 262;  // long options only

struct Options {
    std::string output, dbname, target;
    bool serve = false, has_target = false, has_block = false, has_scale = false, has_colors = false;
    bool scouted = false, has_listen = false, edit = false;
    // Empty means not given. TakeDrawgridOption() refuses empty words for these three, so they
    // need no flags of their own.
    std::string token_file, tls_cert, tls_key;
    Colors colors = Colors::screen;
    // `pixels` counts only when has_scale is set, and the block below only with has_block.
    // `system` starts from 1, as -k does.
    int pixels = 0, system = 1;
    int bx = 0, by = 0, bw = 0, bh = 0;
    int port = 0;
    std::string listen = "127.0.0.1";
};

// A whole number from `lo` to `hi`. It passes through 16 bits, so a limit above 32767 could never
// be reached. *value keeps its old content when the text is refused.
bool Number(const char* text, int lo, int hi, int* value) {
    int16_t v;
    if (!DecimalWhole(text, &v) || v < lo || v > hi) return false;
    *value = v;
    return true;
}

// A port: digits only, 0 to 65535.
bool Port(const char* text, int* port) { return DecimalDigits(text, port) && *port <= 65535; }

// One option into `o`; false with what is wrong with it.
bool TakeDrawgridOption(int argc, char** argv, int option, const char* arg, Options& o, std::string* error) {
    // `arg` is null for an option without a value, and a std::string must not be made from null.
    const std::string word = arg ? arg : "";
    // Cleared first, because an empty message is what counts as success at the end.
    error->clear();
    switch (option) {
    case SERVE:
        // The port is optional: --serve=PORT, or the next word when it
        // is a port (getopt takes an optional value only after '=').
        o.serve = true;
        if (arg && !Port(arg, &o.port)) *error = "Bad --serve: '" + word + "'";
        else if (!arg && optind < argc && Port(argv[optind], &o.port)) optind++;
        break;
    case LISTEN:
        o.listen = word;
        o.has_listen = true;
        break;
    case TOKEN_FILE:
        o.token_file = word;
        if (word.empty()) *error = "Bad --token-file ''";
        break;
    case TLS: {
        std::vector<const char*> rest;
        // MoreWords() has to come first: rest[0] is there to look at only once it has succeeded.
        // getopt itself hands over just CERT.
        if (!MoreWords(argc, argv, 1, &rest) || word.empty() || !*rest[0]) {
            *error = "Bad --tls: CERT KEY are two files";
            break;
        }
        o.tls_cert = word;
        o.tls_key = rest[0];
        break;
    }
    case SCOUTED_ONLY: o.scouted = true; break;
    case EDIT: o.edit = true; break;
    case 'o':
        o.output = word;
        if (o.output.empty()) *error = "Bad output name ''";
        break;
    case 's':
        o.has_scale = true;
        if (!Number(arg, 1, PIXELS_MAX, &o.pixels)) *error = "Bad -s: '" + word + "'";
        break;
    case 'k':
        // Only the range is checked here. Whether setup.txt has that many systems is known later,
        // in RunDrawgrid().
        if (!Number(arg, 1, XYSYS_MAX, &o.system)) *error = "Bad -k: '" + word + "'";
        break;
    case COLORS:
        if (word != "screen" && word != "map") {
            *error = "Bad --colors: '" + word + "' (screen or map)";
            break;
        }
        o.colors = word == "map" ? Colors::map : Colors::screen;
        o.has_colors = true;
        break;
    case 'm':
        o.target = word;
        o.has_target = true;
        break;
    case 'b': {
        // Four numbers: getopt gives the first, the other three follow it.
        std::vector<const char*> rest;
        // The order of the && matters: MoreWords() fills `rest` before its words are read. Whether
        // the block fits is left to DrawPicture(), where the size of the map is known.
        bool ok = MoreWords(argc, argv, 3, &rest) && Number(arg, 0, 32767, &o.bx) && Number(rest[0], 0, 32767, &o.by) &&
                  Number(rest[1], 1, 32767, &o.bw) && Number(rest[2], 1, 32767, &o.bh);
        o.has_block = true;
        if (!ok) *error = "Bad -b: X Y W H are numbers, W and H at least 1";
        break;
    }
    }
    return error->empty();
}

// -1 when the command line is good, else the status to end with.
int ReadCommandLine(int argc, char** argv, Options& o) {
    // getopt_long() knows the end of the table by the all-zero entry, so that one must stay last.
    // An optional_argument gives a null `arg` when the value is a separate word, which is why
    // SERVE looks at the next word itself.
    static const option longs[] = {{"serve", optional_argument, nullptr, SERVE},
                                   {"listen", required_argument, nullptr, LISTEN},
                                   {"colors", required_argument, nullptr, COLORS},
                                   {"scouted", no_argument, nullptr, SCOUTED_ONLY},
                                   {"token-file", required_argument, nullptr, TOKEN_FILE},
                                   {"tls", required_argument, nullptr, TLS},
                                   {"edit", no_argument, nullptr, EDIT},
                                   {}};
    std::vector<std::string> rest;
    // argc and argv go along with each option because --serve, --tls and -b take further words. A
    // status of 0 or more means the program ends here.
    int status = ReadOptions(
        argc, argv, ABOUT, "o:s:k:m:b:", longs,
        [&](int option, const char* arg, std::string* error) {
            return TakeDrawgridOption(argc, argv, option, arg, o, error);
        },
        &rest);
    if (status >= 0) return status;
    if (rest.size() > 1) return UsageError(PROGRAM, "Too many arguments: '" + rest[1] + "'");
    if (!rest.empty()) o.dbname = rest[0];
    // -k is left out of this list: the coordinate system is used by the served map as well.
    bool picture_only = !o.output.empty() || o.has_scale || o.has_block || o.has_target || o.has_colors || o.scouted;
    if (o.serve && picture_only) return UsageError(PROGRAM, "--serve takes no picture options");
    if (!o.serve && o.has_listen) return UsageError(PROGRAM, "--listen goes with --serve");
    if (!o.serve && !o.token_file.empty()) return UsageError(PROGRAM, "--token-file goes with --serve");
    if (!o.serve && !o.tls_cert.empty()) return UsageError(PROGRAM, "--tls goes with --serve");
    if (!o.serve && o.edit) return UsageError(PROGRAM, "--edit goes with --serve");
    return -1;
}

// The whole of `from` into `to`, which is read by whoever is at its end.
bool CopyOut(int from, int to, const std::string& name, std::string* error) {
    std::vector<uint8_t> buf(1 << 20);
    for (off_t at = 0;;) {
        // ReadAt() gives 0 both at the end and on an error, so errno is cleared before each read
        // to tell the two apart.
        errno = 0;
        size_t n = ReadAt(from, buf.data(), buf.size(), at);
        if (n == 0 && errno != 0) {
            *error = Reason("Can't write", name, errno);
            return false;
        }
        if (n == 0) return true;
        if (!WriteAll(to, buf.data(), n)) {
            *error = Reason("Can't write", name, errno);
            return false;
        }
        // Moves on by what was read, not by the size of the buffer, so a short read leaves no gap.
        at += off_t(n);
    }
}

// The picture goes out whole or not at all (outputfile.h): no half-written
// picture ever stands under the output's name.
int DrawPicture(const Options& o, const std::string& dbname, const NameTables& names, const CoordSystems& xy,
                const HuntTarget* mark) {
    // Notices go with the errors, apart from the picture's line.
    ReportMapWarnings(dbname, stderr);
    OpenedMap m;
    // An empty m.error is told as a file that can't be found; other failures bring their own text.
    if (!OpenMapFor(MapUse::tool_read, dbname, m, stderr))
        return FailedRun(PROGRAM, m.error.empty() ? "Can't find file '" + dbname + "'" : m.error);
    int bx = 0, by = 0, bw = m.h.XX, bh = m.h.YY;
    if (o.has_block) {
        // The block may touch the far edge: on a map 100 wide, X 90 with W 10 ends at 100 and
        // passes, while W 11 gives 101 and is refused. Each number is at most 32767, so the sums
        // fit an int.
        if (o.bx + o.bw > m.h.XX || o.by + o.bh > m.h.YY)
            return FailedRun(PROGRAM, "Block " + std::to_string(o.bx) + " " + std::to_string(o.by) + " " +
                                          std::to_string(o.bw) + " " + std::to_string(o.bh) +
                                          " is not inside the map of " + std::to_string(m.h.XX) + " x " +
                                          std::to_string(m.h.YY) + " squares");
        bx = o.bx, by = o.by, bw = o.bw, bh = o.bh;
    }
    const std::string output = o.output.empty() ? PictureName(dbname) : o.output;
    // Asked before Begin(), so that a -o naming the database is refused before the output is
    // started.
    if (SameFileByName(output.c_str(), dbname.c_str()))
        return FailedRun(PROGRAM, "Can't use '" + output + "' for the picture: it is the database");

    PictureLayout layout;
    // Without -s the scale is worked out from the part that is drawn, not from the whole map.
    layout.scale = o.has_scale ? Scale{o.pixels, 1} : DefaultScale(bw, bh);
    layout.x0 = bx;
    layout.y0 = by;
    // `xy` and `mark` are borrowed: the caller's objects must live until WritePicture() is done
    // with the layout.
    layout.xy = &xy;
    layout.mark = mark;
    layout.mark_text = o.target;
    layout.colors = o.colors;
    layout.threads = UsableCores(PICTURE_THREADS);

    OutputFile file;
    std::string error;
    if (!file.Begin(output, &error)) return FailedRun(PROGRAM, error);
    PictureResult result;
    // The picture is written where it can be gone back over: a device or a
    // FIFO gets it from memory once it is whole.
    const int work = file.Through() ? memfd_create("drawgrid", MFD_CLOEXEC) : file.fd();
    if (work < 0) return FailedRun(PROGRAM, Reason("Can't write", output, errno));
    MapArea area = FileArea(m.fd, m.h, bx, by, bw, bh);
    // ScoutedArea() takes the plain area over, so WritePicture() is handed one area either way.
    if (o.scouted) area = ScoutedArea(std::move(area));
    // Each step runs only when the one before it succeeded, and Finish() comes last, so a picture
    // that failed half way is not finished. The copy is left out when `work` is the output itself.
    bool ok = WritePicture(area, names, layout, work, output, &result, &error) &&
              (work == file.fd() || CopyOut(work, file.fd(), output, &error)) && file.Finish(&error);
    // Only the memory file is closed here; the other descriptor belongs to `file`.
    if (work != file.fd()) close(work);
    if (!ok) return FailedRun(PROGRAM, error);
    // A block of 1 means whole pixels for each square, told as "8 pixels"; a block of 4 is told as
    // "4 x 4 squares a pixel".
    std::string scale =
        layout.scale.block == 1
            ? std::to_string(layout.scale.pixels) + (layout.scale.pixels == 1 ? " pixel" : " pixels")
            : std::to_string(layout.scale.block) + " x " + std::to_string(layout.scale.block) + " squares a pixel";
    std::printf("%s: %d x %d pixels, %d x %d squares at %s\n", SafeLine(output).c_str(), result.width, result.height,
                bw, bh, scale.c_str());
    // Depends on -m being given, not on the count, so a search without matches still prints a
    // total of 0.
    if (mark) std::printf("Total: %lld\n", static_cast<long long>(result.matches));
    return 0;
}

}  // namespace

int RunDrawgrid(int argc, char** argv) {
    Options o;
    if (int status = ReadCommandLine(argc, argv, o); status >= 0) return status;

    Settings settings;
    std::string dbname = "vxmap.dat";
    CoordSystems xy;
    // The order sets which name wins: the built-in one may be replaced by setup.txt, and a
    // DATABASE on the command line replaces either.
    LoadSetup(settings, dbname, xy);
    if (!o.dbname.empty()) dbname = o.dbname;
    // System 1 is accepted even when setup.txt has none, since it is the default. With three
    // systems, -k 3 passes and -k 4 is refused.
    if (o.system > std::max(1, xy.XYSYS_NO))
        return UsageError(PROGRAM, "setup.txt has no coordinate system " + std::to_string(o.system) + " (it has " +
                                       std::to_string(xy.XYSYS_NO) + ")");
    // -k counts from 1 and the table from 0, so -k 3 activates index 2.
    ActivateSystem(xy, o.system - 1);

    // huntgrid's reading first: a missing file is told here, in this
    // program's words.
    HuntTables hunt;
    if (!ReadHuntTerrain("terrain.dat", hunt)) return FailedRun(PROGRAM, "Can't find file 'terrain.dat'");
    switch (ReadHuntPlants("plants.dat", hunt)) {
    case PlantsLoad::missing: return FailedRun(PROGRAM, "Can't find file 'plants.dat'");
    case PlantsLoad::too_many: return FailedRun(PROGRAM, "Error in plants.dat: Too many plant names");
    case PlantsLoad::ok: break;
    }
    NameTables names;
    std::string error;
    // The || stops at the first table that fails, so `error` tells about that one.
    if (!LoadTerrain(names, &error) || !LoadPlants(names, &error)) return FailedRun(PROGRAM, LineOf(error));
    HuntTarget target;
    if (o.has_target) {
        // Needs the hunt tables loaded above, since the target's code is looked up in them.
        target = TargetCode(o.target, hunt);
        // A target huntgrid names nothing (0), or one it would not search for.
        if (target.code < 1)
            return UsageError(PROGRAM, "Bad -m: '" + o.target + "' names nothing huntgrid searches for");
    }
    if (!LoadFaces(&error)) return FailedRun(PROGRAM, error);

    if (o.serve) {
        ServeConfig c;
        c.dbname = dbname;
        c.address = o.listen;
        c.port = o.port;
        c.tokens = o.has_listen || !o.token_file.empty();
        c.token_file = o.token_file;
        c.tls_cert = o.tls_cert;
        c.tls_key = o.tls_key;
        c.edit = o.edit;
        c.names = names;
        c.hunt = hunt;
        c.xy = xy;
        return Serve(c);
    }
    // `target` lives here for the whole call, so its address can be lent. Null means no squares
    // are ringed and no total is printed.
    return DrawPicture(o, dbname, names, xy, o.has_target ? &target : nullptr);
}

}  // namespace vexmoor
