#include "dumpgrid.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli.h"
#include "fileio.h"
#include "gridargs.h"
#include "gridmap.h"
#include "gridsetup.h"
#include "mergerecord.h"
#include "outputfile.h"
#include "textform.h"
#include "workers.h"

namespace vexmoor {

namespace {

constexpr char PROGRAM[] = "dumpgrid";
constexpr int FORMAT_THREADS = 6;          // at most
constexpr int PARALLEL_SQUARES = 1 << 14;  // fewer are formatted by one thread

const About ABOUT{PROGRAM,
                  "Usage: dumpgrid [-k N] [-b X Y W H] [--all] [-o FILE] [--textconv] [DATABASE]\n"
                  "Writes the squares of the map DATABASE (else setup.txt's DBAS file, else\n"
                  "vxmap.dat) that are not empty as CSV text, one line a square, to standard\n"
                  "output.\n"
                  "\n"
                  "  -k N                   coordinates in the N-th system of setup.txt (default 1)\n"
                  "  -b X Y W H             only the W x H squares from X, Y in those coordinates\n"
                  "      --all              every square, the empty ones too\n"
                  "  -o FILE                write the text to FILE\n"
                  "      --textconv         as git's textconv: a map that cannot be read is one\n"
                  "                         comment line that says why, and the status is 0\n",
                  "See dumpgrid(1).\n"};

// Where the text goes, and the first failure writing it.
struct Output {
    int fd;
    bool ok = true;
    int err = 0;
    void Write(const char* p, size_t n) {
        if (ok && !WriteAll(fd, reinterpret_cast<const uint8_t*>(p), n)) ok = false, err = errno;
    }
};

// Formats the lines of n squares from (x, y) on, down the block's columns.
struct Piece {
    const TextForm* form;
    const std::vector<FieldSlot>* rows;  // shown y of the block's rows
    const Block* b;
    const CoordSystems* xy;
    bool all;
    int x = 0, y = 0, n = 0;
    const uint8_t* records = nullptr;
    std::vector<char> text{};
    size_t used = 0;

    bool Format() {
        text.resize(size_t(n) * TextForm::LINE_BYTES);
        char* p = text.data();
        FieldSlot xs = CoordinateSlot(ShownX(*xy, x));
        const uint8_t* r = records;
        for (int k = 0, cx = x, cy = y; k < n; k++, cy++, r += SQUARE_BYTES) {
            if (cy == b->y0 + b->h) {
                cy = b->y0;
                xs = CoordinateSlot(ShownX(*xy, ++cx));
            }
            uint64_t bytes;
            std::memcpy(&bytes, r, sizeof bytes);
            if (bytes == 0 && !all) continue;
            p = form->WriteLine(p, xs, (*rows)[size_t(cy - b->y0)], r);
        }
        used = size_t(p - text.data());
        return true;
    }
};

// The lines of the block's squares; false when the database could not be
// read or the text written. Formatting the text is the work here, so a run's squares are shared
// out among threads, and their texts written in order.
bool DumpSquares(int fd, const MapHeader& h, const Block& b, const GridArgs& a, const GridSetup& g, Output& out) {
    const TextForm form(g.names);
    std::vector<FieldSlot> rows;
    for (int y = b.y0; y < b.y0 + b.h; y++) rows.push_back(CoordinateSlot(ShownY(g.xy, y)));
    const int threads = UsableCores(FORMAT_THREADS);
    std::vector<Piece> pieces(size_t(threads), Piece{&form, &rows, &b, &g.xy, a.all});
    return ReadRuns(fd, h.YY, b, [&](int x, int y, const uint8_t* records, int n) {
        const int share = n < PARALLEL_SQUARES ? n : (n + threads - 1) / threads;
        int pieces_used = 0;
        for (int done = 0; done < n; done += share) {
            Piece& p = pieces[size_t(pieces_used)];
            // Where square `done` of the run lies in the block.
            const int64_t row = int64_t{y - b.y0} + done;
            p.x = int(x + row / b.h);
            p.y = int(b.y0 + row % b.h);
            p.n = std::min(share, n - done);
            p.records = records + size_t(done) * SQUARE_BYTES;
            pieces_used++;
        }
        RunJobs(pieces_used, threads, [&pieces](int k) { return pieces[size_t(k)].Format(); });
        for (int k = 0; k < pieces_used; k++) out.Write(pieces[size_t(k)].text.data(), pieces[size_t(k)].used);
        return out.ok;
    });
}

// A map that cannot be read: the reason on standard error and status 1; as
// git's textconv, one comment line of the text and status 0, so that a
// damaged map in the history shows as such and `git log -p` goes on. The
// line names the map by its file name, not by the path of git's copy.
int Unreadable(const GridArgs& a, const std::string& db, std::string error) {
    if (!a.textconv) {
        Complain(PROGRAM, error);
        return 1;
    }
    const std::string quoted = "'" + db + "'";
    if (const size_t at = error.find(quoted); at != std::string::npos)
        error.replace(at, quoted.size(), "'" + BaseOf(db) + "'");
    const std::string line = "# " + SafeLine(error) + "\n";
    return WriteAll(STDOUT_FILENO, reinterpret_cast<const uint8_t*>(line.data()), line.size()) ? 0 : 1;
}

int Dump(const GridArgs& a, const GridSetup& g, const std::string& db, const OpenedMap& m) {
    Block b{0, 0, m.h.XX, m.h.YY};
    std::string error;
    if (a.block && !ShownBlock(g.xy, a.X, a.Y, a.W, a.H, m.h.XX, m.h.YY, &b, &error)) {
        Complain(PROGRAM, error);
        return 1;
    }
    const std::string target = a.out ? "'" + std::string(a.out) + "'" : "standard output";
    int fd = STDOUT_FILENO;
    OutputFile file;
    if (a.out) {
        // Emptying the output must never empty the map.
        if (SameFileByName(a.out, db.c_str())) {
            Complain(PROGRAM, "Can't write '" + std::string(a.out) + "': it is the database '" + db + "'");
            return 1;
        }
        if (!file.Begin(a.out, &error)) {
            Complain(PROGRAM, "Can't create " + target + ": " + std::strerror(errno));
            return 1;
        }
        fd = file.fd();
    }
    Output out{fd};
    const std::string head = MapLine(m.h.XX, m.h.YY, g.xy.xysys[g.xy.xyactive]) + "\n" + CSV_HEADER + "\n";
    out.Write(head.data(), head.size());
    bool read_ok = DumpSquares(m.fd, m.h, b, a, g, out);
    // A file named on the command line is whole and on the disk, under its
    // name, before the status says so; else the older file stays as it was.
    if (a.out && out.ok && read_ok && !file.Finish(&error)) out.ok = false, out.err = errno;
    if (!out.ok) {
        Complain(PROGRAM, "Can't write " + target + ": " + std::strerror(out.err));
        return 1;
    }
    if (!read_ok) return Unreadable(a, db, "Error while reading '" + db + "'");
    return 0;
}

}  // namespace

int RunDumpgrid(int argc, char** argv) {
    GridArgs a;
    if (int status = ReadGridArgs(argc, argv, ABOUT, "kbaot", {0, 1}, a); status >= 0) return status;
    GridSetup g;
    if (int status = LoadGridSetup(PROGRAM, a.k, g)) return status;
    const std::string db = a.names.empty() ? g.dbname : a.names[0];
    OpenedMap m;
    std::string error;
    if (!OpenForReading(db, m, &error)) return Unreadable(a, db, error);
    return Dump(a, g, db, m);
}

}  // namespace vexmoor
