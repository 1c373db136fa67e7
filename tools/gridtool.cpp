/*
 * Holds the steps the grid tools take before and while they read a map. ReadGridArgs gives the
 * system number that LoadGridSetup activates, and ShownBlock uses that active system to turn shown
 * coordinates into a block of database squares. OpenForReading yields the descriptor from which
 * ReadRuns passes the block's records to a callback. Failures come back as false; some are already
 * reported on standard error, others leave the message to the caller.
 */
#include "gridtool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "fileio.h"
#include "mergerecord.h"
#include "settings.h"

namespace vexmoor {

void Complain(const char* program, const std::string& text) {
    // Flushing first keeps earlier output ahead of the complaint when both go to the same place.
    std::fflush(stdout);
    std::string line = std::string(program) + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool LoadGridSetup(const char* program, int k, GridSetup& g) {
    LoadSetup(g.settings, g.dbname, g.xy);
    const int systems = std::max(g.xy.XYSYS_NO, 1);  // with none defined, slot 0 holds 0, 0, down
    if (k < 1 || k > systems) {
        Complain(program, "setup.txt has no coordinate system " + std::to_string(k) + " (it has " +
                              std::to_string(g.xy.XYSYS_NO) + ")");
        return false;
    }
    ActivateSystem(g.xy, k - 1);
    // The readers name what is wrong on standard output, which carries
    // dumpgrid's text, some of them after a blank line: their message goes
    // to standard error as one line.
    FILE* said = std::tmpfile();
    // Text already buffered must leave before descriptor 1 is switched, or it would end up in the
    // temporary file.
    std::fflush(stdout);
    int saved = said ? dup(STDOUT_FILENO) : -1;
    if (saved < 0) {
        Complain(program, std::string("Can't read the name tables: ") + std::strerror(errno));
        if (said) std::fclose(said);
        return false;
    }
    dup2(fileno(said), STDOUT_FILENO);
    bool ok = LoadPlants(g.names) && LoadTerrain(g.names);
    // The readers' messages may still be in stdio's buffer; without this flush they would come out
    // on the real standard output after the switch back.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    if (!ok) {
        std::string text;
        // Descriptor 1 shared its file position with `said`, which therefore stands at the end of
        // the messages.
        std::rewind(said);
        for (int c; (c = std::fgetc(said)) != EOF;) text.push_back(char(c));
        size_t first = text.find_first_not_of('\n'), last = text.find_last_not_of('\n');
        text = first == std::string::npos ? "" : text.substr(first, last - first + 1) + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    std::fclose(said);
    return ok;
}

bool StrictInt(std::string_view text, int* value) {
    const char* end = text.data() + text.size();
    // from_chars accepts no leading space or plus sign, and reports 2147483648 as out of range.
    // For "12x" it stops at the x, so p differs from end; *value is then already 12, so it counts
    // only on true.
    auto [p, ec] = std::from_chars(text.data(), end, *value);
    return !text.empty() && ec == std::errc() && p == end;
}

bool ReadGridArgs(int argc, char** argv, std::string_view options, GridArgs& a) {
    auto takes = [&](char c) { return options.find(c) != std::string_view::npos; };
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        // Takes the next argument whatever it begins with, so negative coordinates such as -b -5 3
        // 10 10 are read as numbers and not as options.
        auto number = [&](int* v) { return ++i < argc && StrictInt(argv[i], v); };
        if (arg == "-k" && takes('k')) {
            if (!number(&a.k)) return false;
        } else if (arg == "-b" && takes('b')) {
            a.block = true;
            if (!number(&a.X) || !number(&a.Y) || !number(&a.W) || !number(&a.H)) return false;
        } else if (arg == "--all" && takes('a')) {
            a.all = true;
        } else if (arg == "--new" && takes('n')) {
            a.create = true;
        } else if (arg == "-o" && takes('o')) {
            if (++i == argc) return false;
            a.out = argv[i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Reached also by known options this program does not take. A lone "-" is too short
            // for this test and counts as a name.
            return false;
        } else {
            a.names.emplace_back(arg);
        }
    }
    return true;
}

bool ShownBlock(const CoordSystems& xy, int X, int Y, int W, int H, int XX, int YY, Block* b, std::string* why) {
    // 64 bits: shown coordinates and sizes of any int give no overflow here.
    int64_t x0 = int64_t{X} + xy.zerox, y0 = int64_t{Y} * xy.ydir + xy.zeroy;
    // The last shown row. With ydir -1 and zeroy 100, Y 5 and H 3 give y0 = 95 and y1 = 93, which
    // the swap turns into rows 93 to 95.
    int64_t y1 = (int64_t{Y} + H - 1) * xy.ydir + xy.zeroy;
    if (y1 < y0) std::swap(y0, y1);
    if (W < 1 || H < 1 || x0 < 0 || y0 < 0 || x0 + W > XX || y1 >= YY) {
        *why = "the block " + std::to_string(X) + " " + std::to_string(Y) + " " + std::to_string(W) + " " +
               std::to_string(H) + " does not lie within the map of " + std::to_string(XX) + " x " +
               std::to_string(YY) + " squares";
        return false;
    }
    *b = Block{int(x0), int(y0), W, H};
    return true;
}

bool OpenForReading(const char* program, const std::string& name, OpenedMap& m) {
    ReportUnfinishedMerge(name, stderr);
    // Standard output may carry the map's text: the notice goes to standard error.
    if (OpenMapFor(MapUse::tool_read, name, m, stderr)) return true;
    // m.problem, when set, is the complete message; otherwise the error number in m.err explains
    // the failure.
    Complain(program, m.problem.empty() ? "Can't open '" + name + "': " + std::strerror(m.err) : m.problem);
    return false;
}

bool ReadRuns(int fd, int YY, const Block& b, const RunFn& f, bool span) {
    // One buffer serves every run, so the callback must use the records before it returns.
    IoBuffer buffer(size_t(RUN_SQUARES) * SQUARE_BYTES);
    // Whole columns follow one another in the file: one run may span them.
    const bool whole = span && b.y0 == 0 && b.h == YY;
    const int64_t squares = whole ? int64_t{b.w} * b.h : b.h;
    // A block of whole columns is read as a single stretch, so this loop then runs once.
    for (int x = b.x0; x < b.x0 + (whole ? 1 : b.w); x++) {
        for (int64_t done = 0; done < squares;) {
            int n = int(std::min(squares - done, RUN_SQUARES));
            // Finds the run's first square from the squares done. With 300 rows and 131072 squares
            // done, it is row 272 of the block's column 436, counted from 0.
            int cx = whole ? int(b.x0 + done / YY) : x;
            int cy = whole ? int(done % YY) : int(b.y0 + done);
            int64_t at = SquareOffset(cx, cy, YY);
            uint8_t* data = buffer.At(at);
            size_t want = size_t(n) * SQUARE_BYTES;
            if (ReadAt(fd, data, want, off_t(at)) != want) return false;
            if (!f(cx, cy, data, n)) return false;
            done += n;
        }
    }
    return true;
}

}  // namespace vexmoor
