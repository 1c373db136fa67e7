#include "loadgrid.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "fileio.h"
#include "gitclone.h"
#include "gridargs.h"
#include "gridsetup.h"
#include "journalfile.h"
#include "mapaccess.h"
#include "mapfile.h"
#include "mergerecord.h"
#include "outputfile.h"
#include "sidefiles.h"
#include "squarelines.h"
#include "squarewriter.h"
#include "textform.h"
#include "workers.h"

namespace vexmoor {

namespace {

constexpr char PROGRAM[] = "loadgrid";
constexpr size_t HEAD_BYTES = 64 << 10;  // where the map line and the header are looked for first
constexpr int THREADS_MAX = 12;          // reading the text is work for the processor, not the memory

const About ABOUT{PROGRAM,
                  "Usage: loadgrid [-k N] [--new] [--exact] FILE DATABASE\n"
                  "Writes the squares listed in the CSV text FILE into DATABASE; the other\n"
                  "squares keep their value. Nothing is written unless every line of FILE is good.\n"
                  "\n"
                  "  -k N                   FILE's coordinates are in the N-th system of setup.txt\n"
                  "                         (default 1)\n"
                  "      --new              create DATABASE, of the size FILE's first line names\n"
                  "      --exact            empty every square that FILE does not list\n",
                  "See loadgrid(1).\n"};

// The one place where the database is opened for writing; false with a
// one-line reason naming it.
bool OpenForWriting(const std::string& db, OpenedMap& m, std::string* error) {
    // The records are read under the lock: a run that held the map has
    // removed its own by then.
    if (OpenMapFor(MapUse::tool_write, db, m, stderr)) {
        ReportMapWarnings(db, stderr);
        return true;
    }
    *error = m.error.empty() ? "Can't open '" + db + "': " + std::strerror(m.open_errno) : m.error;
    return false;
}

// Where the square lines of the text `fd` of `size` bytes begin, after the
// map line and the header: looked for at the text's beginning, or, when
// they lie further in, in the whole of it.
bool ReadHead(SquareLines& lines, int fd, const std::string& file, size_t size, size_t* from, long* line,
              std::string* error) {
    std::vector<uint8_t> start;
    for (size_t n = std::min(size, HEAD_BYTES);; n = size) {
        start.resize(n);
        errno = 0;
        if (ReadAt(fd, start.data(), n, 0) != n) return *error = Reason("Can't read", file, errno ? errno : EIO), false;
        CsvText head(std::string_view(reinterpret_cast<const char*>(start.data()), n));
        bool more = false;
        if (lines.Head(head, n == size, &more, error)) {
            *from = head.Offset(), *line = head.Line();
            return true;
        }
        if (!more) return *error = file + ", " + *error, false;
    }
}

// The bad lines, each with its number, up to the first few.
void ShowFaults(const std::string& file, const Faults& faults) {
    for (const auto& [line, what] : faults.shown)
        Complain(PROGRAM, file + ", line " + std::to_string(line) + ": " + what);
    if (faults.count > long(faults.shown.size()))
        Complain(PROGRAM,
                 file + ", and " + std::to_string(faults.count - long(faults.shown.size())) + " more bad lines");
}

// The squares written and flushed; false after the line that says why not.
bool WriteMapFlushed(const SquareText& text, const CheckedText& checked, const MapTarget& map, bool exact,
                     LoadCounts* counts) {
    std::string error;
    if (!WriteSquareText(text, checked, map, exact, UsableCores(THREADS_MAX), counts, &error)) {
        Complain(PROGRAM, error);
        return false;
    }
    if (FlushFile(map.fd)) return true;
    Complain(PROGRAM, Reason("Can't write", map.name, errno));
    return false;
}

// In place, under a record of its own (mergerecord.h) from before the first
// square to after the last one is on the disk: a stopped load is named by
// every program until it is run again.
bool LoadInPlace(const SquareText& text, const CheckedText& checked, OpenedMap& m, const MapTarget& map, bool exact,
                 const std::string& identity, LoadCounts* counts) {
    OwnRecord record;
    std::string error;
    if (!FindOwnRecord(map.name, identity, record, &error) ||
        (!record.found && !WriteOwnRecord(record, true, &error))) {
        Complain(PROGRAM, error);
        return false;
    }
    bool ok = WriteMapFlushed(text, checked, map, exact, counts);
    if (ok) RemoveOwnRecord(record);  // while the map is still locked
    if (!m.Close() && ok) {
        Complain(PROGRAM, Reason("Can't write", map.name, errno));
        ok = false;
    }
    return ok;
}

// A new map is made whole under a temporary name beside it and takes its
// name only once it is on the disk: a stopped or failed load leaves no map.
bool LoadNew(const SquareText& text, const CheckedText& checked, MapTarget map, LoadCounts* counts) {
    OutputFile out;
    std::string error;
    if (!out.Begin(map.name, &error)) {
        Complain(PROGRAM, error);
        return false;
    }
    if (!WriteEmptyMap(out.fd(), map.h.YY, map.h.XX)) {
        Complain(PROGRAM, Reason("Can't write", map.name, errno));
        return false;
    }
    map.fd = out.fd();
    if (!WriteMapFlushed(text, checked, map, false, counts)) return false;
    if (!out.FinishNew(&error)) {
        Complain(PROGRAM, error);
        return false;
    }
    return true;
}

// "3 squares changed in 'vxmap.dat' (2950 listed)": each square counted
// once however often it is listed; a new map counts the squares that are
// not empty.
std::string LoadedLine(const std::string& db, const MapHeader& h, bool create, bool exact, const LoadCounts& counts) {
    auto counted = [](long n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); };
    const std::string shown = SafeLine(db), listed = " (" + std::to_string(counts.listed) + " listed)";
    if (create)
        return "Database '" + shown + "' created, " + std::to_string(h.XX) + " x " + std::to_string(h.YY) +
               " squares, " + std::to_string(counts.changed) + " not empty" + listed;
    const std::string line = counted(counts.changed, " square", " squares") + " changed in '" + shown + "'" + listed;
    return exact ? line + ", " + counted(counts.emptied, " other", " others") + " emptied" : line;
}

int LoadText(const GridArgs& a, const GridSetup& g, FILE* file_text, const std::string& identity) {
    const std::string& file = a.names[0];
    const std::string& db = a.names[1];
    OpenedMap m;
    struct stat st;
    if (a.create && lstat(db.c_str(), &st) == 0) {
        Complain(PROGRAM, "Can't create '" + db + "': the file already exists");
        return 1;
    }
    std::string error;
    if (!a.create && !OpenForWriting(db, m, &error)) {
        Complain(PROGRAM, error);
        return 1;
    }
    SquareLines lines(g.names, g.xy, a.create, m.h);
    const int fd = fileno(file_text);
    size_t from = 0;
    long line = 0;
    if (fstat(fd, &st) != 0) error = Reason("Can't read", file, errno);
    if (!error.empty() || !ReadHead(lines, fd, file, size_t(st.st_size), &from, &line, &error)) {
        Complain(PROGRAM, error);
        return 1;
    }
    const SquareText text{lines, fd, file, from, size_t(st.st_size), line};
    // A new map is empty until the text is found good: then it is made.
    const MapTarget map{a.create ? -1 : m.fd, db, lines.Map(), a.create};
    const bool exact = a.exact && !a.create;  // a new map is empty but for what the text lists
    CheckedText checked;
    if (!CheckText(text, map, exact, UsableCores(THREADS_MAX), &checked, &error)) {
        Complain(PROGRAM, error);
        return 1;
    }
    if (checked.faults.count > 0) {
        ShowFaults(file, checked.faults);
        return 1;
    }
    LoadCounts counts;
    if (a.create ? !LoadNew(text, checked, map, &counts)
                 : !LoadInPlace(text, checked, m, map, exact, identity, &counts))
        return 1;
    std::printf("%s\n", LoadedLine(db, map.h, a.create, exact, counts).c_str());
    return 0;
}

}  // namespace

int RunLoadgrid(int argc, char** argv) {
    GridArgs a;
    const GridNames names{2, 2, "Missing the names FILE and DATABASE"};
    if (int status = ReadGridArgs(argc, argv, ABOUT, "kne", names, a); status >= 0) return status;
    GridSetup g;
    if (int status = LoadGridSetup(PROGRAM, a.k, g)) return status;
    const std::string& file = a.names[0];
    FILE* text = std::fopen(file.c_str(), "r");
    if (!text) {
        Complain(PROGRAM, "Can't open '" + file + "': " + std::strerror(errno));
        return 1;
    }
    // It is read whole and checked before anything is written.
    struct stat st;
    int status = 1;
    if (fstat(fileno(text), &st) != 0 || !S_ISREG(st.st_mode))
        Complain(PROGRAM, "'" + file + "' is not a regular file");
    else status = LoadText(a, g, text, RunIdentity(PROGRAM, argc, argv, {file, a.names[1]}));
    std::fclose(text);
    return status;
}

}  // namespace vexmoor
