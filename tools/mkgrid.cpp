#include "mkgrid.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli.h"
#include "mapfile.h"
#include "number.h"
#include "sidefiles.h"

namespace vexmoor {

namespace {

constexpr int MIN_WIDTH = 13;  // the editor's screen window
constexpr int MIN_HEIGHT = 6;

// What the program says when its command line is short.
constexpr char USAGE[] =
    "Usage: mkgrid <database filename to create> <width> <height>\n"
    "width must be at least 13, height at least 6.\n"
    "Example: mkgrid vxmap.dat 200 300 creates a database of 200x300 squares\n\n";

}  // namespace

int RunMkgrid(int argc, char** argv) {
    std::fputs("\r\nVexmoor database generator for ORVANE\n", stdout);
    int args = argc - 1;
    int16_t width = 0, height = 0;
    bool fits = true;
    if (args >= 2) fits = DecimalPrefixFits(argv[2], &width);
    if (args >= 3) fits = fits && DecimalPrefixFits(argv[3], &height);
    if (args != 3 || !fits || width < MIN_WIDTH || height < MIN_HEIGHT) {
        std::fputs(USAGE, stdout);
        return 1;
    }
    const char* name = argv[1];
    // Any entry of that name counts, also one that cannot be read: it is never overwritten.
    struct stat st;
    if (lstat(name, &st) == 0) {
        std::printf("Error: '%s' file already exists\n", SafeLine(name).c_str());
        return 1;
    }
    ReportMapWarnings(name, stdout);
    std::printf("Creating database '%s'...\n", SafeLine(name).c_str());
    std::fflush(stdout);
    std::string error;
    if (!CreateMap(name, height, width, &error, true)) {
        std::fputs("Error while creating database (possibly disk full)\n", stdout);
        return 1;
    }
    std::fputs("Database successfully created\n", stdout);
    return 0;
}

}  // namespace vexmoor
