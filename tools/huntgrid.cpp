#include "huntgrid.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "cli.h"
#include "fileio.h"
#include "mapaccess.h"
#include "outputfile.h"
#include "sidefiles.h"
#include "square.h"

namespace vexmoor {

namespace {

constexpr size_t OUT_BYTES = size_t(64) << 10;

// What the program says when its command line is short.
constexpr char USAGE[] =
    "Usage:\n"
    "huntgrid <creature/plant/structure> {<dbase name}>\n"
    "Structures can be defined as in TERRAIN.DAT (for example HL, TR, etc.)\n"
    "or by number (ie. !710) if there's one assigned to the structure.\n"
    "Plants can be defined by their given name as in plants.dat (for example\n"
    "pon, who), or - if they've only a number - then by that number (*33, *110)\n"
    "Result is printed to the screen and into SEARCH.LST\n";

// "(x y)" followed by `end`.
size_t FormatMatch(int x, int y, char end, char* out) {
    size_t n = 0;
    out[n++] = '(';
    n += FormatInt(x, out + n);
    out[n++] = ' ';
    n += FormatInt(y, out + n);
    out[n++] = ')';
    out[n++] = end;
    return n;
}

}  // namespace

int SearchMap(const std::string& dbname, HuntTarget target, const std::string& text, const ToolSetup& setup) {
    int status = 0;
    // The name may come from setup.txt: one safe line wherever it is quoted.
    const std::string shown = SafeLine(dbname);
    std::string first = "\rSearching for '" + SafeLine(text) + "'...\n\n";
    std::fputs(first.c_str(), stdout);
    // Opened first, so that a search stopped while it waits for the map
    // leaves search.lst as it was.
    OpenedMap m;
    bool opened = OpenMapFor(MapUse::tool_read, dbname, m);
    // Emptying search.lst must never empty the database; the matches then
    // go to the screen only.
    // It takes its name whole at the end (outputfile.h).
    OutputFile list_file;
    std::string error;
    FILE* list = nullptr;
    if (SameFileByName("search.lst", dbname.c_str())) {
        std::printf("Can't use search.lst: it is the database '%s'\n", shown.c_str());
        status = 1;
    } else if (list_file.Begin("search.lst", &error) && (list = list_file.Stream())) {
        std::setvbuf(list, nullptr, _IOFBF, 1 << 20);
        std::fputs(first.c_str(), list);
    } else {
        std::fputs("Can't create file search.lst\n", stdout);
        status = 1;
    }

    // A damaged file, a directory, a device or a FIFO gets one line naming it.
    if (opened) {
        ReportMapWarnings(dbname, stdout);
    }
    int fd = m.fd;
    bool read_ok = opened;
    int count = 0;
    if (!opened) {
        if (m.error.empty()) std::printf("Can't find file %s\n", shown.c_str());
        else std::printf("%s\n", SafeLine(m.error).c_str());
        status = 1;
    } else {
        // Matches gather in two texts that go out in large writes.
        std::string screen, file;
        auto flush = [&] {
            std::fwrite(screen.data(), 1, screen.size(), stdout);
            if (list) std::fwrite(file.data(), 1, file.size(), list);
            screen.clear();
            file.clear();
        };
        auto report = [&](int c, int row) {
            // Formatted once: the file's form ends in a line end instead.
            char shown[32];
            size_t n = FormatMatch(ShownColumn(setup, c), ShownRow(setup, row), ' ', shown);
            screen.append(shown, n);
            file.append(shown, n - 1).push_back('\n');
            if (screen.size() >= OUT_BYTES) flush();
            count++;
        };
        read_ok = read_ok && ScanMap(fd, m.h, target, report);
        flush();
        m.Close();
    }

    if (fd >= 0 && !read_ok) {
        // A total over part of the map would pass for a whole answer.
        std::printf("\n\nError while reading '%s'\n", shown.c_str());
        if (list) std::fprintf(list, "\nError while reading '%s'\n", shown.c_str());
        status = 1;
    } else if (fd >= 0) {
        std::printf("\n\n Total: %d", count);
        if (list) std::fprintf(list, "\n Total: %d", count);
    }
    if (list && !list_file.Finish(&error)) {
        std::fputs("\nError while writing search.lst\n", stdout);
        status = 1;
    }
    return status;
}

int RunHuntgrid(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
    std::fputs("\r\nVexmoor search program for ORVANE\n", stdout);
    HuntTables tables;
    if (!ReadHuntTerrain("terrain.dat", tables)) {
        std::fputs("Can't find file 'terrain.dat'\n", stdout);
        return 1;
    }
    switch (ReadHuntPlants("plants.dat", tables)) {
    case PlantsLoad::missing: std::fputs("Can't find file 'plants.dat'\n", stdout); return 1;
    case PlantsLoad::too_many: std::fputs("Error in plants.dat: Too many plant names\n", stdout); return 1;
    case PlantsLoad::ok: break;
    }
    ToolSetup setup;
    ReadToolSetup("setup.txt", setup);
    std::string dbname = setup.dbname.empty() ? "vxmap.dat" : setup.dbname;

    HuntTarget target;
    bool unrecognized = false;
    if (argc > 1) {
        target = TargetCode(argv[1], tables);
        if (target.code == 0) {
            std::printf("Error - Unrecognized parameter: '%s'\n", SafeLine(argv[1]).c_str());
            unrecognized = true;
        }
    }
    if (argc > 2) dbname = argv[2];
    if (argc < 2 || target.code < 1) {
        std::fputs(USAGE, stdout);
        return unrecognized ? 1 : 0;
    }
    return SearchMap(dbname, target, argv[1], setup);
}

}  // namespace vexmoor
