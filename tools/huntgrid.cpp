#include "huntgrid.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "fileio.h"
#include "mapcheck.h"
#include "number.h"
#include "square.h"
#include "textfile.h"

namespace {

constexpr size_t BLOCK_BYTES = size_t(1) << 20;  // a whole number of records

constexpr size_t OUT_BYTES = size_t(64) << 10;

bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A count line: white space, an optional sign and digits, then the one
// character after the number (the line end) is taken too.
int ReadCount(FILE* f) {
    int c;
    do c = TextGetc(f);
    while (IsSpace(c));
    std::string text;
    if (c == '-' || c == '+') {
        text.push_back(char(c));
        c = TextGetc(f);
    }
    while (c >= '0' && c <= '9') {
        text.push_back(char(c));
        c = TextGetc(f);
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

// A record as one 64-bit word: terrain in the low byte, then the structure
// byte and the three item words.
uint64_t Record(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Matches of one target, tested by arithmetic alone (nonzero for a match)
// so that runs of records are scanned many at a time.
struct ItemTest {
    uint64_t pattern;  // the code in the three item words
    explicit ItemTest(int16_t code) : pattern(uint16_t(code) * 0x0001000100010000ULL) {}
    uint64_t operator()(uint64_t v) const {
        // A 16-bit word of x is zero where an item equals the code; the low
        // word (terrain and structure) is forced nonzero.
        uint64_t x = (v ^ pattern) | 0xFFFF;
        return (x - 0x0001000100010001ULL) & ~x & 0x8000800080008000ULL;
    }
};

struct StructureTest {
    uint64_t code;
    uint64_t operator()(uint64_t v) const {
        uint64_t y = ((v >> 8) & 0x7F) ^ code;  // the scouted bit ignored
        return (y - 1) >> 63;                   // 1 just when y is 0
    }
};

// Where the processor has wider vector units, the scans are also built for
// them and the widest one is chosen when the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define WIDE_SCAN [[gnu::target_clones("avx2", "default")]]
#else
#define WIDE_SCAN
#endif

// Puts the indices of the matching records among the n at p into hits;
// returns how many there are.
template <class Test>
size_t FindRecords(const uint8_t* p, size_t n, Test test, uint32_t* hits) {
    constexpr size_t GROUP = 32;
    size_t found = 0, k = 0;
    for (; k + GROUP <= n; k += GROUP) {
        uint64_t any = 0;
        for (size_t j = 0; j < GROUP; j++) any |= test(Record(p + (k + j) * SQUARE_BYTES));
        if (!any) continue;
        for (size_t j = 0; j < GROUP; j++)
            if (test(Record(p + (k + j) * SQUARE_BYTES))) hits[found++] = uint32_t(k + j);
    }
    for (; k < n; k++)
        if (test(Record(p + k * SQUARE_BYTES))) hits[found++] = uint32_t(k);
    return found;
}

WIDE_SCAN size_t FindItems(const uint8_t* p, size_t n, int16_t code, uint32_t* hits) {
    return FindRecords(p, n, ItemTest(code), hits);
}

WIDE_SCAN size_t FindStructures(const uint8_t* p, size_t n, int16_t code, uint32_t* hits) {
    return FindRecords(p, n, StructureTest{uint64_t(code)}, hits);
}

// Scans `records` squares of a map `height` rows high from the descriptor's
// position, calling report(column, row) for each match in file order. False
// when the file ends early or cannot be read.
template <class Report>
bool ScanMap(int fd, int height, int64_t records, HuntTarget target, Report report) {
    constexpr size_t BLOCK_RECORDS = BLOCK_BYTES / SQUARE_BYTES;
    IoBuffer block(BLOCK_BYTES);
    std::vector<uint32_t> hits(BLOCK_RECORDS);
    for (int64_t done = 0; done < records;) {
        size_t want = size_t(std::min<int64_t>(records - done, BLOCK_RECORDS)) * SQUARE_BYTES;
        size_t got = ReadAll(fd, block.At(HEADER_BYTES), want);
        size_t n = got / SQUARE_BYTES;
        size_t found = target.mode == HuntMode::structure
                           ? FindStructures(block.At(HEADER_BYTES), n, target.code, hits.data())
                           : FindItems(block.At(HEADER_BYTES), n, target.code, hits.data());
        for (size_t k = 0; k < found; k++) {
            int64_t at = done + hits[k];
            report(int(at / height), int(at % height));
        }
        if (got < want) return false;
        done += int64_t(n);
    }
    return true;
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
    for (int i = ReadCount(f); i > 0 && ReadTextLine(f, line);) i--;
    int wanted = ReadCount(f);
    t.STRUCTURE = 0;
    while (t.STRUCTURE < wanted && t.STRUCTURE < HUNT_STRUCTURES && ReadTextLine(f, line)) {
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
    // Emptying search.lst must never empty the database; the matches then
    // go to the screen only.
    FILE* list = nullptr;
    if (SameFileByName("search.lst", dbname.c_str())) {
        std::printf("Can't use search.lst: it is the database '%s'\n", dbname.c_str());
        status = 1;
    } else if ((list = std::fopen("search.lst", "w"))) {
        std::setvbuf(list, nullptr, _IOFBF, 1 << 20);
        std::fputs(first.c_str(), list);
    } else {
        std::fputs("Can't create file search.lst\n", stdout);
        status = 1;
    }

    // A damaged file, a directory, a device or a FIFO gets one line naming it.
    OpenedMap m;
    bool opened = OpenMap(dbname, O_RDONLY, m);
    int fd = m.fd;
    bool read_ok = opened;
    int count = 0;
    if (!opened) {
        if (m.problem.empty()) std::printf("Can't find file %s\n", dbname.c_str());
        else std::printf("%s\n", m.problem.c_str());
        status = 1;
    } else {
        MapHeader h = m.h;
        int64_t left = int64_t{h.XX} * h.YY;
        lseek(fd, HEADER_BYTES, SEEK_SET);
        // Matches gather in two texts that go out in large writes.
        std::string screen, file;
        auto flush = [&] {
            std::fwrite(screen.data(), 1, screen.size(), stdout);
            if (list) std::fwrite(file.data(), 1, file.size(), list);
            screen.clear();
            file.clear();
        };
        auto report = [&](int c, int row) {
            char shown[32];
            int x = ShownColumn(setup, c), y = ShownRow(setup, row);
            screen.append(shown, FormatMatch(x, y, ' ', shown));
            file.append(shown, FormatMatch(x, y, '\n', shown));
            if (screen.size() >= OUT_BYTES) flush();
            count++;
        };
        read_ok = read_ok && ScanMap(fd, h.YY, left, target, report);
        flush();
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
