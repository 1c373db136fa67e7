/*
 * Compares two map databases and prints a line for each square of the compared block whose bytes
 * differ, then their number. RunDiffgrid reads the arguments and setup.txt and opens both maps;
 * Compare settles the block and turns the outcome into the exit status. CompareBlock lets ReadRuns
 * go through map A and, for each run it hands over, reads the same squares of map B itself. Lines
 * gather in a string and go to standard output in larger pieces.
 */
#include "diffgrid.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"
#include "fileio.h"
#include "gridargs.h"
#include "gridmap.h"
#include "gridsetup.h"
#include "textform.h"

namespace vexmoor {

namespace {

constexpr char PROGRAM[] = "diffgrid";
constexpr int SAME = 0, DIFFERENT = 1, TROUBLE = 2;
constexpr size_t OUT_BYTES = size_t(64) << 10;

const About ABOUT{PROGRAM,
                  "Usage: diffgrid [-k N] [-b X Y W H] A B\n"
                  "Lists the squares in which the map databases A and B differ. Status 0 when\n"
                  "they are the same, 1 when they differ, 2 on trouble.\n"
                  "\n"
                  "  -k N                   coordinates in the N-th system of setup.txt (default 1)\n"
                  "  -b X Y W H             only the W x H squares from X, Y in those coordinates\n",
                  "See diffgrid(1).\n"};

// Without this a field that was or became empty would leave one side of the arrow blank.
std::string Shown(const std::string& text) { return text.empty() ? "(empty)" : text; }

// "12,5: terrain Fo -> Me; item2 Oak -> (empty)".
std::string DiffLine(int X, int Y, const square& a, const square& b, const TextForm& form) {
    std::string line = std::to_string(X) + "," + std::to_string(Y) + ":";
    const char* sep = " ";
    // Compares the texts as shown, not the stored codes, and adds nothing when they are equal. The
    // separator is a space before the first field and "; " from then on.
    auto field = [&](const char* name, const std::string& from, const std::string& to) {
        if (from == to) return;
        line.append(sep).append(name).append(" ").append(Shown(from)).append(" -> ").append(Shown(to));
        sep = "; ";
    };
    field("terrain", form.Terrain(a.ter), form.Terrain(b.ter));
    field("structure", form.Structure(a.bui), form.Structure(b.bui));
    field("scouted", a.bui & SCOUTED ? "*" : "", b.bui & SCOUTED ? "*" : "");
    const char* items[3] = {"item1", "item2", "item3"};
    for (int n = 0; n < 3; n++) field(items[n], form.Item(a.item[n]), form.Item(b.item[n]));
    return line + "\n";
}

// The names are only pointed to, so the strings must outlive this struct.
struct Maps {
    const std::string *name_a, *name_b;
    OpenedMap a, b;
};

// The block's squares of both maps, compared run by run; false on a read error.
bool CompareBlock(const Maps& m, const Block& block, const GridSetup& g, long* differ) {
    const TextForm form(g.names);
    // Runs span columns only when the columns of both maps have one height:
    // otherwise the same rows lie at other places in the two files.
    const bool together = m.a.h.YY == m.b.h.YY;
    // Holds one run of map B, so a run handed to compare must not exceed RUN_SQUARES squares.
    IoBuffer other(size_t(RUN_SQUARES) * SQUARE_BYTES);
    std::string out;
    auto compare = [&](int x, int y, const uint8_t* ra, int n) {
        // The place is worked out with B's own column height, which may differ from A's.
        const int64_t at = SquareOffset(x, y, m.b.h.YY);
        uint8_t* rb = other.At(at);
        // A short read, as from a file cut off early, counts as a read error.
        if (ReadAt(m.b.fd, rb, size_t(n) * SQUARE_BYTES, off_t(at)) != size_t(n) * SQUARE_BYTES) return false;
        if (std::memcmp(ra, rb, size_t(n) * SQUARE_BYTES) == 0) return true;
        for (int k = 0; k < n; k++, y++) {
            // A run goes down a column and on at the top of the block's next one. With y0 = 0 and
            // h = 3, a run of two squares from (0, 2) reaches y = 3 at the second, which becomes
            // (1, 0). This must come before the comparison, since the skip of equal squares would
            // otherwise pass it by.
            if (y == block.y0 + block.h) y = block.y0, x++;
            if (std::memcmp(ra + k * SQUARE_BYTES, rb + k * SQUARE_BYTES, SQUARE_BYTES) == 0) continue;
            out += DiffLine(ShownX(g.xy, x), ShownY(g.xy, y), DecodeSquare(ra + k * SQUARE_BYTES),
                            DecodeSquare(rb + k * SQUARE_BYTES), form);
            ++*differ;
        }
        if (out.size() >= OUT_BYTES) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
        return true;
    };
    bool ok = ReadRuns(m.a.fd, m.a.h.YY, block, compare, together);
    // Written even after a read error, so the differences found up to then are still shown.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return ok;
}

int Compare(const GridArgs& a, const GridSetup& g, const Maps& m) {
    const int XX = std::min(m.a.h.XX, m.b.h.XX), YY = std::min(m.a.h.YY, m.b.h.YY);
    const bool sizes_differ = m.a.h.XX != m.b.h.XX || m.a.h.YY != m.b.h.YY;
    // By default the area both maps have, from square 0, 0. A block given with -b is checked
    // against the same limits, so that no square is asked for that one map lacks.
    Block block{0, 0, XX, YY};
    std::string error;
    if (a.block && !ShownBlock(g.xy, a.X, a.Y, a.W, a.H, XX, YY, &block, &error)) {
        Complain(PROGRAM, error);
        return TROUBLE;
    }
    if (sizes_differ)
        std::printf("The maps differ in size: '%s' is %d x %d squares, '%s' is %d x %d; compared over %d x %d\n",
                    SafeLine(*m.name_a).c_str(), m.a.h.XX, m.a.h.YY, SafeLine(*m.name_b).c_str(), m.b.h.XX, m.b.h.YY,
                    XX, YY);
    long differ = 0;
    if (!CompareBlock(m, block, g, &differ)) {
        Complain(PROGRAM, "Error while reading '" + *m.name_a + "' or '" + *m.name_b + "'");
        return TROUBLE;
    }
    std::printf("%ld squares differ\n", differ);
    // The results of the earlier writes are not looked at one by one: a failure stays in the
    // stream's error flag, and the flush brings out what is still buffered.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Complain(PROGRAM, "Can't write standard output");
        return TROUBLE;
    }
    // Maps of different size count as different even when the shared squares are all equal.
    return differ > 0 || sizes_differ ? DIFFERENT : SAME;
}

}  // namespace

int RunDiffgrid(int argc, char** argv) {
    GridArgs a;
    // A usage error is trouble too: 2, as always.
    const GridNames names{2, 2, "Missing the names of the databases A and B"};
    // A status of 0 or more ends the program here; a negative one means go on.
    if (int status = ReadGridArgs(argc, argv, ABOUT, "kb", names, a); status >= 0) return status;
    GridSetup g;
    if (LoadGridSetup(PROGRAM, a.k, g) != 0) return TROUBLE;
    Maps m{&a.names[0], &a.names[1], {}, {}};
    std::string error;
    // Map B is opened only if A could be, so the message is about the first failure.
    if (!OpenForReading(a.names[0], m.a, &error) || !OpenForReading(a.names[1], m.b, &error)) {
        Complain(PROGRAM, error);
        return TROUBLE;
    }
    return Compare(a, g, m);
}

}  // namespace vexmoor
