#include "huntgrid.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "fileio.h"
#include "number.h"
#include "square.h"
#include "textfile.h"

namespace {

constexpr size_t BLOCK_BYTES = size_t(4) << 20;  // a whole number of records

bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A count line: white space, an optional sign and digits, then the one
// character after the number (the line end) is taken too.
int ReadCount(FILE* f) {
    int c;
    do c = std::getc(f);
    while (IsSpace(c));
    std::string text;
    if (c == '-' || c == '+') {
        text.push_back(char(c));
        c = std::getc(f);
    }
    while (c >= '0' && c <= '9') {
        text.push_back(char(c));
        c = std::getc(f);
    }
    return DecimalValue(text);
}

void PrintUsage() {
    std::fputs("Usage:\n", stdout);
    std::fputs("huntgrid <creature/plant/structure> {<dbase name}>\n", stdout);
    std::fputs("Structures can be defined as in TERRAIN.DAT (for example HL, TR, etc.)\n", stdout);
    std::fputs("or by number (ie. !710) if there's one assigned to the structure.\n", stdout);
    std::fputs("Plants can be defined by their given name as in plants.dat (for example\n", stdout);
    std::fputs("pon, who), or - if they've only a number - then by that number (*33, *110)\n", stdout);
    std::fputs("Result is printed to the screen and into SEARCH.LST\n", stdout);
}

bool Matches(const uint8_t* p, HuntTarget target) {
    if (target.mode == HuntMode::structure) return (p[1] & 0x7F) == target.code;
    uint16_t code = uint16_t(target.code);
    return GetLE16(p + 2) == code || GetLE16(p + 4) == code || GetLE16(p + 6) == code;
}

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

bool ReadHuntTerrain(const char* path, HuntTables& t) {
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    std::string line;
    for (int i = ReadCount(f); i > 0 && ReadLine(f, line);) i--;
    int wanted = ReadCount(f);
    t.STRUCTURE = 0;
    while (t.STRUCTURE < wanted && t.STRUCTURE < HUNT_STRUCTURES && ReadLine(f, line)) {
        std::string_view abbr = std::string_view(line).substr(0, 2);
        CopyField(t.building[t.STRUCTURE++], 3, abbr.substr(0, abbr.find('\n')));
    }
    std::fclose(f);
    return true;
}

PlantsLoad ReadHuntPlants(const char* path, HuntTables& t) {
    FILE* f = std::fopen(path, "r");
    if (!f) return PlantsLoad::missing;
    // Every read counts, the one that finds the terminator or the end included.
    int reads = 0;
    std::string word;
    while (reads < HUNT_STUFF) {
        bool got = ReadWord(f, word);
        CopyField(t.stuff[reads++], 4, word);  // longer words are cut, as the editor cuts them
        if (!got || word[0] == '*') break;
    }
    std::fclose(f);
    if (reads == HUNT_STUFF) return PlantsLoad::too_many;
    t.STUFF_NO = reads - 1;
    return PlantsLoad::ok;
}

HuntTarget TargetCode(const std::string& arg, const HuntTables& t) {
    HuntTarget target;
    std::string_view rest = std::string_view(arg).substr(arg.empty() ? 0 : 1);
    if (arg[0] == '*') target.code = int16_t(STAR_MARK + DecimalValue(rest));
    else if (arg[0] == '!') target.code = int16_t(BANG_MARK + DecimalValue(rest));
    else if (int16_t n = DecimalValue(arg); n != 0) target.code = n;
    else {
        for (int k = 0; k < t.STUFF_NO; k++)
            if (arg == t.stuff[k]) target.code = int16_t(PLANT_BASE + k);
        if (target.code == 0) {
            target.mode = HuntMode::structure;
            for (int k = 0; k < t.STRUCTURE; k++)
                if (arg == t.building[k]) target.code = int16_t(k);
        }
    }
    return target;
}

int SearchMap(const std::string& dbname, HuntTarget target, const std::string& text,
              const ToolSetup& setup) {
    int status = 0;
    std::string first = "\rSearching for '" + text + "'...\n\n";
    std::fputs(first.c_str(), stdout);
    FILE* list = std::fopen("search.lst", "w");
    if (list) {
        std::setvbuf(list, nullptr, _IOFBF, 1 << 20);
        std::fputs(first.c_str(), list);
    } else {
        std::fputs("Can't create file search.lst\n", stdout);
        status = 1;
    }

    int fd = open(dbname.c_str(), O_RDONLY);
    bool read_ok = fd >= 0;
    int count = 0;
    if (fd < 0) {
        std::printf("Can't find file %s\n", dbname.c_str());
        status = 1;
    } else {
        uint8_t header[HEADER_BYTES];
        read_ok = ReadAll(fd, header, sizeof header) == sizeof header;
        MapHeader h = DecodeHeader(header);
        int64_t left = read_ok && h.XX > 0 && h.YY > 0 ? int64_t{h.XX} * h.YY : 0;
        std::vector<uint8_t> block(BLOCK_BYTES);
        int c = 0, r = 0;
        char shown[32];
        while (read_ok && left > 0) {
            size_t want = size_t(std::min<int64_t>(left, BLOCK_BYTES / SQUARE_BYTES)) * SQUARE_BYTES;
            size_t got = ReadAll(fd, block.data(), want);
            read_ok = got == want;
            for (size_t off = 0; off + SQUARE_BYTES <= got; off += SQUARE_BYTES) {
                if (Matches(block.data() + off, target)) {
                    int x = ShownColumn(setup, c), y = ShownRow(setup, r);
                    std::fwrite(shown, 1, FormatMatch(x, y, ' ', shown), stdout);
                    if (list) std::fwrite(shown, 1, FormatMatch(x, y, '\n', shown), list);
                    count++;
                }
                if (++r == h.YY) {
                    r = 0;
                    c++;
                }
            }
            left -= int64_t(want / SQUARE_BYTES);
        }
        close(fd);
    }

    if (fd >= 0 && !read_ok) {
        // A total over part of the map would pass for a whole answer.
        std::printf("\n\nError while reading '%s'\n", dbname.c_str());
        if (list) std::fprintf(list, "\nError while reading '%s'\n", dbname.c_str());
        status = 1;
    } else if (fd >= 0) {
        std::printf("\n\n Total: %d", count);
        if (list) std::fprintf(list, "\n Total: %d", count);
    }
    if (list && (std::ferror(list) | std::fclose(list))) {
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
        case PlantsLoad::missing:
            std::fputs("Can't find file 'plants.dat'\n", stdout);
            return 1;
        case PlantsLoad::too_many:
            std::fputs("Error in plants.dat: Too many plant names\n", stdout);
            return 1;
        case PlantsLoad::ok:
            break;
    }
    ToolSetup setup;
    ReadToolSetup("setup.txt", setup);
    std::string dbname = setup.dbname.empty() ? "vxmap.dat" : setup.dbname;

    HuntTarget target;
    bool unrecognized = false;
    if (argc > 1) {
        target = TargetCode(argv[1], tables);
        if (target.code == 0) {
            std::printf("Error - Unrecognized parameter: '%s'\n", argv[1]);
            unrecognized = true;
        }
    }
    if (argc > 2) dbname = argv[2];
    if (argc < 2 || target.code < 1) {
        PrintUsage();
        return unrecognized ? 1 : 0;
    }
    return SearchMap(dbname, target, argv[1], setup);
}
