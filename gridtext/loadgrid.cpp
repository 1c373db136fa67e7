#include "loadgrid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli.h"
#include "fileio.h"
#include "gridargs.h"
#include "gridmap.h"
#include "gridsetup.h"
#include "mapfile.h"
#include "mergerecord.h"
#include "number.h"
#include "textform.h"

namespace vexmoor {

namespace {

constexpr char PROGRAM[] = "loadgrid";
constexpr int MIN_WIDTH = 13;  // mkgrid's smallest map: the editor's screen window
constexpr int MIN_HEIGHT = 6;
constexpr size_t MAP_LINE_MAX = 200;
constexpr size_t WRITE_BYTES = size_t(1) << 20;

const About ABOUT{
    PROGRAM,
    "Usage: loadgrid [-k N] [--new] FILE DATABASE\n"
    "Writes the squares listed in the CSV text FILE into DATABASE; the other\n"
    "squares keep their value. Nothing is written unless every line of FILE is good.\n"
    "\n"
    "  -k N                   FILE's coordinates are in the N-th system of setup.txt\n"
    "                         (default 1)\n"
    "      --new              create DATABASE, of the size FILE's first line names\n",
    "See loadgrid(1).\n"};

using PutFn = std::function<void(int x, int y, const square& s)>;

// One reading of the text. The map's size comes from the database, or with
// --new from the map line; either way every square is checked against it.
struct Pass {
    const TextForm& form;
    const CoordSystems& xy;
    bool create;
    MapHeader h{};   // in, or out when creating
    long squares = 0;
    std::string error{};  // "line N: what is wrong"

    // `what` quotes the file: it is shown as one safe line.
    bool Fail(long line, const std::string& what) {
        error = "line " + std::to_string(line) + ": " + SafeLine(what);
        return false;
    }

    bool MapLineOf(CsvReader& r) {
        std::string text, system;
        long line = 1;
        bool cut = false;
        if (!r.RawLine('#', MAP_LINE_MAX, &text, &line, &cut)) {
            if (create) return Fail(1, "no map line (\"# vexmoor map W x H, coordinates: ...\") to take the size from");
            return true;
        }
        int XX, YY;
        if (cut || !ReadMapLine(text, &XX, &YY, &system))
            return Fail(line, "not a map line (\"# vexmoor map W x H, coordinates: ...\")");
        const std::string ours = SystemText(xy.xysys[xy.xyactive]);
        if (system != ours)
            return Fail(line, "the text is in coordinates " + system + ", not in " + ours + " (see -k)");
        if (!create && (XX != h.XX || YY != h.YY))
            return Fail(line, "the text is of a map of " + std::to_string(XX) + " x " + std::to_string(YY) +
                                  " squares, the database of " + std::to_string(h.XX) + " x " + std::to_string(h.YY));
        if (create) {
            if (XX < MIN_WIDTH || YY < MIN_HEIGHT)
                return Fail(line, "a map of " + std::to_string(XX) + " x " + std::to_string(YY) +
                                      " squares is below the smallest, 13 x 6");
            h = MapHeader{int16_t(YY), int16_t(XX)};
        }
        return true;
    }

    bool Coordinate(const std::string& text, const char* what, long line, int* v) {
        if (DecimalWhole(text, v)) return true;
        return Fail(line, std::string(what) + " '" + text + "' is not a whole number");
    }

    bool Square(const std::vector<std::string>& f, long line, const PutFn& put) {
        if (f.size() != size_t(CSV_FIELDS))
            return Fail(line, std::to_string(f.size()) + " fields, not " + std::to_string(CSV_FIELDS));
        int X, Y;
        if (!Coordinate(f[0], "x", line, &X) || !Coordinate(f[1], "y", line, &Y)) return false;
        const int64_t x = int64_t{X} + xy.zerox, y = int64_t{Y} * xy.ydir + xy.zeroy;
        if (x < 0 || x >= h.XX || y < 0 || y >= h.YY)
            return Fail(line, "square " + f[0] + "," + f[1] + " lies outside the map of " + std::to_string(h.XX) +
                                  " x " + std::to_string(h.YY) + " squares");
        square s{};
        std::string why;
        uint8_t structure = 0;
        if (!form.ReadTerrain(f[2], &s.ter, &why) || !form.ReadStructure(f[3], &structure, &why))
            return Fail(line, why);
        if (!f[4].empty() && f[4] != "*") return Fail(line, "scouted '" + f[4] + "' is neither * nor empty");
        s.bui = uint8_t(structure | (f[4].empty() ? 0 : SCOUTED));
        for (int n = 0; n < 3; n++)
            if (!form.ReadItem(f[5 + n], &s.item[n], &why)) return Fail(line, why);
        put(int(x), int(y), s);
        squares++;
        return true;
    }

    bool Run(CsvReader& r, const PutFn& put) {
        squares = 0;
        if (!MapLineOf(r)) return false;
        std::vector<std::string> fields;
        long line = 0;
        std::string why;
        bool header = false;
        while (r.Next(fields, &line, &why)) {
            if (!why.empty()) return Fail(line, why);
            if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
            if (!header) {
                std::string joined;
                for (const std::string& f : fields) joined += (joined.empty() ? "" : ",") + f;
                if (joined != CSV_HEADER) return Fail(line, std::string("not the header line ") + CSV_HEADER);
                header = true;
                continue;
            }
            if (!Square(fields, line, put)) return false;
        }
        if (!header) return Fail(r.Line(), std::string("no header line ") + CSV_HEADER);
        return true;
    }
};

// Squares that follow one another in the file go out in one write; only the
// listed squares are ever written.
struct SquareWriter {
    int fd;
    int YY;
    std::vector<uint8_t> run{};
    int64_t start = 0;
    bool ok = true;
    int err = 0;

    void Put(int x, int y, const square& s) {
        int64_t at = SquareOffset(x, y, YY);
        if (!run.empty() && (at != start + int64_t(run.size()) || run.size() >= WRITE_BYTES)) Flush();
        if (run.empty()) start = at;
        run.resize(run.size() + SQUARE_BYTES);
        EncodeSquare(s, run.data() + run.size() - SQUARE_BYTES);
    }
    void Flush() {
        if (ok && !run.empty() && !WriteAt(fd, run.data(), run.size(), off_t(start))) ok = false, err = errno;
        run.clear();
    }
};

// The one place where the database is opened for writing.
bool OpenForWriting(const std::string& db, OpenedMap& m) {
    ReportUnfinishedMerge(db, stderr);
    if (OpenMapFor(MapUse::tool_write, db, m, stderr)) return true;
    Complain(PROGRAM, m.problem.empty() ? "Can't open '" + db + "': " + std::strerror(m.err) : m.problem);
    return false;
}

// The second reading: the checked squares into the open database, flushed.
bool WriteSquares(CsvReader& r, Pass& pass, const OpenedMap& m, const std::string& file, const std::string& db) {
    SquareWriter w{m.fd, m.h.YY};
    r.Rewind();
    bool read_ok = pass.Run(r, [&w](int x, int y, const square& s) { w.Put(x, y, s); });
    w.Flush();
    if (!read_ok) {
        Complain(PROGRAM, file + " changed while it was loaded, " + pass.error);
        return false;
    }
    if (w.ok && !FlushFile(m.fd)) w.ok = false, w.err = errno;
    if (!w.ok) Complain(PROGRAM, "Can't write '" + db + "': " + std::strerror(w.err));
    return w.ok;
}

int Load(const GridArgs& a, const GridSetup& g, FILE* text) {
    const std::string& file = a.names[0];
    const std::string& db = a.names[1];
    const TextForm form(g.names);
    Pass pass{form, g.xy, a.create};
    OpenedMap m;
    struct stat st;
    if (a.create && lstat(db.c_str(), &st) == 0) {
        Complain(PROGRAM, "Can't create '" + db + "': the file already exists");
        return 1;
    }
    if (!a.create) {
        if (!OpenForWriting(db, m)) return 1;
        pass.h = m.h;
    }
    CsvReader r(text);
    if (!pass.Run(r, [](int, int, const square&) {})) {
        Complain(PROGRAM, file + ", " + pass.error);
        return 1;
    }
    if (a.create) {
        std::string error;
        if (!CreateMap(db, pass.h.YY, pass.h.XX, &error, true)) {
            Complain(PROGRAM, error);
            return 1;
        }
        if (!OpenForWriting(db, m)) {
            unlink(db.c_str());
            return 1;
        }
    }
    bool ok = WriteSquares(r, pass, m, file, db);
    if (!m.Close() && ok) {
        Complain(PROGRAM, "Can't write '" + db + "': " + std::strerror(errno));
        ok = false;
    }
    if (ok && a.create && !FlushFolderOf(db)) {
        Complain(PROGRAM, "Can't flush the folder of '" + db + "': " + std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        if (a.create) unlink(db.c_str());  // a half-loaded new map must not look whole
        return 1;
    }
    if (a.create)
        std::printf("Database '%s' created, %d x %d squares, %ld squares written\n", db.c_str(), pass.h.XX,
                    pass.h.YY, pass.squares);
    else
        std::printf("%ld squares written into '%s'\n", pass.squares, db.c_str());
    return 0;
}

}  // namespace

int RunLoadgrid(int argc, char** argv) {
    GridArgs a;
    const GridNames names{2, 2, "Missing the names FILE and DATABASE"};
    if (int status = ReadGridArgs(argc, argv, ABOUT, "kn", names, a); status >= 0) return status;
    GridSetup g;
    if (int status = LoadGridSetup(PROGRAM, a.k, g)) return status;
    const std::string& file = a.names[0];
    FILE* text = std::fopen(file.c_str(), "r");
    if (!text) {
        Complain(PROGRAM, "Can't open '" + file + "': " + std::strerror(errno));
        return 1;
    }
    // It is read twice, checked before anything is written and then loaded.
    struct stat st;
    int status = 1;
    if (fstat(fileno(text), &st) != 0 || !S_ISREG(st.st_mode))
        Complain(PROGRAM, "'" + file + "' is not a regular file");
    else
        status = Load(a, g, text);
    std::fclose(text);
    return status;
}

}  // namespace vexmoor
