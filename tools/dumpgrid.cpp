/*
 * Writes a map, or a block of it, as CSV text to standard output or a file. RunDumpgrid reads the
 * arguments, the setup and the name tables, opens the database and hands it to Dump, which settles
 * the block and the target. DumpSquares then formats the squares that ReadRuns delivers straight
 * into Output's buffer. A failed write is remembered in Output and reported only after the reading
 * ends.
 */
#include "dumpgrid.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "about.h"
#include "fileio.h"
#include "gridtool.h"
#include "textform.h"

namespace {

constexpr char PROGRAM[] = "dumpgrid";
constexpr size_t OUT_BYTES = size_t(1) << 20;

void Usage(FILE* f) {
    std::fputs("Usage: dumpgrid [-k N] [-b X Y W H] [--all] [-o FILE] [database]\n", f);
    std::fputs("Writes the map's squares as CSV text, those that are not empty or with --all every one,\n", f);
    std::fputs("in coordinate system N of setup.txt (default the first), only the W x H squares from\n", f);
    std::fputs("X, Y with -b, to standard output or FILE.\n", f);
}

void HelpUsage() { Usage(stdout); }

// Text gathered into large writes.
struct Output {
    int fd;
    // With at most OUT_BYTES used, a line of LINE_MAX bytes still fits behind them, so one test
    // before each line is enough.
    std::vector<char> buf = std::vector<char>(OUT_BYTES + TextForm::LINE_MAX);
    size_t used = 0;
    bool ok = true;
    int err = 0;  // of the first failed write
    // After a failed write the later text is dropped: err keeps the first cause, and used still
    // returns to 0 so that the buffer cannot overrun while the reading goes on.
    void Flush() {
        if (ok && !WriteAll(fd, reinterpret_cast<const uint8_t*>(buf.data()), used)) ok = false, err = errno;
        used = 0;
    }
    void Put(const std::string& text) {
        std::memcpy(Room(text.size()), text.data(), text.size());
        used += text.size();
    }
    // Flushing frees no more than the whole buffer, so n must not exceed its size.
    char* Room(size_t n) {
        if (used + n > buf.size()) Flush();
        return buf.data() + used;
    }
};

// The lines of the block's squares; false when the database could not be read.
bool DumpSquares(int fd, const MapHeader& h, const Block& b, const GridArgs& a, const GridSetup& g,
                 Output& out) {
    const TextForm form(g.names);
    std::vector<FieldSlot> rows;
    // Each row number recurs in every column, so its text is made once here; the x text is remade
    // only when the column changes.
    for (int y = b.y0; y < b.y0 + b.h; y++) rows.push_back(NumberSlot(ShownY(g.xy, y)));
    int column = -1;
    FieldSlot xs{};
    return ReadRuns(fd, h.YY, b, [&](int x, int y, const uint8_t* records, int n) {
        for (int k = 0; k < n; k++, y++, records += SQUARE_BYTES) {
            // A run may continue into the next column. In a block of rows 0 to 99, the square
            // after row 99 of column 4 is row 0 of column 5.
            if (y == b.y0 + b.h) y = b.y0, x++;
            static const uint8_t empty[SQUARE_BYTES] = {};
            if (!a.all && std::memcmp(records, empty, SQUARE_BYTES) == 0) continue;
            if (x != column) xs = NumberSlot(ShownX(g.xy, column = x));
            if (out.used > OUT_BYTES) out.Flush();
            char* p = out.buf.data() + out.used;
            out.used = size_t(form.WriteLine(p, xs, rows[size_t(y - b.y0)], DecodeSquare(records)) - out.buf.data());
        }
    });
}

int Dump(const GridArgs& a, const GridSetup& g, const std::string& db, const OpenedMap& m) {
    // The whole map, unless -b replaces it below.
    Block b{0, 0, m.h.XX, m.h.YY};
    std::string why;
    if (a.block && !ShownBlock(g.xy, a.X, a.Y, a.W, a.H, m.h.XX, m.h.YY, &b, &why)) {
        Complain(PROGRAM, why);
        return 1;
    }
    const std::string target = a.out ? "'" + std::string(a.out) + "'" : "standard output";
    int fd = STDOUT_FILENO;
    if (a.out) {
        // Emptying the output must never empty the map.
        if (SameFileByName(a.out, db.c_str())) {
            Complain(PROGRAM, "Can't write '" + std::string(a.out) + "': it is the database '" + db + "'");
            return 1;
        }
        fd = open(a.out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            Complain(PROGRAM, "Can't create " + target + ": " + std::strerror(errno));
            return 1;
        }
    }
    Output out{fd};
    out.Put(MapLine(m.h.XX, m.h.YY, g.xy.xysys[g.xy.xyactive]) + "\n" + CSV_HEADER + "\n");
    bool read_ok = DumpSquares(m.fd, m.h, b, a, g, out);
    out.Flush();
    // A file named on the command line is on the disk before the status says so.
    if (a.out && out.ok && fsync(fd) != 0) out.ok = false, out.err = errno;
    // The file is closed even after an earlier failure, but an error from close counts only when
    // there was none before it.
    if (a.out && close(fd) != 0 && out.ok) out.ok = false, out.err = errno;
    if (!read_ok) {
        Complain(PROGRAM, "Error while reading '" + db + "'");
        return 1;
    }
    if (!out.ok) {
        Complain(PROGRAM, "Can't write " + target + ": " + std::strerror(out.err));
        return 1;
    }
    return 0;
}

}  // namespace

int RunDumpgrid(int argc, char** argv) {
    if (AnswerAbout(argc, argv, PROGRAM, HelpUsage)) return 0;
    GridArgs a;
    // The letters leave out n, so --new is refused like an unknown option.
    if (!ReadGridArgs(argc, argv, "kbao", a) || a.names.size() > 1) {
        Usage(stderr);
        return 1;
    }
    GridSetup g;
    if (!LoadGridSetup(PROGRAM, a.k, g)) return 1;
    const std::string db = a.names.empty() ? g.dbname : a.names[0];
    OpenedMap m;
    if (!OpenForReading(PROGRAM, db, m)) return 1;
    int status = Dump(a, g, db, m);
    // Dump only borrows the descriptor; it is closed here whatever the status.
    close(m.fd);
    return status;
}
