#include "retagsq.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cli.h"
#include "fileio.h"
#include "mapaccess.h"
#include "number.h"
#include "outputfile.h"
#include "sidefiles.h"
#include "square.h"
#include "textfile.h"
#include "workers.h"

namespace vexmoor {

namespace {

constexpr size_t BLOCK_BYTES = size_t(1024) << 10;  // a whole number of records

void PrintRetagsqUsage(const char* program) {
    std::printf("Usage: %s <source> <dest> <conversion list>\n", SafeLine(program).c_str());
    std::fputs("  <source>    : the map data you want to convert\n", stdout);
    std::fputs("  <dest>      : the file you want to convert to\n", stdout);
    std::fputs("  <conv.list> : description of conversion items\n", stdout);
}

// Reads the list up to a '*' line or the end of the file; a last line without
// a line end is a pair too. False when it holds more pairs than allowed.
bool ReadList(FILE* f, std::vector<CodePair>& pairs) {
    std::string line;
    while (ReadTextLine(f, line) && line[0] != '*') {
        if (pairs.size() == MAX_PAIRS) return false;
        pairs.push_back(ReadPair(line));
    }
    return true;
}

// The older copy, held under an exclusive lock until the new one has taken
// its name, so that a program still reading or writing it finishes first.
// Nothing is held when there is none (or it cannot be opened: the new one is
// written all the same).
OpenedMap HoldOlder(const char* name) {
    OpenedMap older;
    struct stat st;
    // A device or a FIFO is written through, never replaced: none is held.
    if (stat(name, &st) == 0 && S_ISREG(st.st_mode) && OpenMapFor(MapUse::tool_replace, name, older) && !older.locked)
        older.Close();
    return older;
}

enum class Failure { none, read, write };

// The item slots of n squares, each through the table. A square is taken as
// one word, so that nothing written through the bytes makes the compiler
// fetch the table or the count again.
void ConvertItems(uint8_t* p, size_t n, const int16_t* table) {
    for (size_t k = 0; k < n; k++, p += SQUARE_BYTES) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        uint64_t out = (v & 0xFFFF) | uint64_t(uint16_t(table[(v >> 16) & 0xFFFF])) << 16 |
                       uint64_t(uint16_t(table[(v >> 32) & 0xFFFF])) << 32 | uint64_t(uint16_t(table[v >> 48])) << 48;
        if constexpr (std::endian::native == std::endian::big) out = __builtin_bswap64(out);
        std::memcpy(p, &out, sizeof out);
    }
}

// Header unchanged, then XX x YY squares with their item slots converted:
// the next block is read while one is converted and the one before it
// written.
Failure Convert(int in, int out, const std::vector<int16_t>& table) {
    uint8_t header[HEADER_BYTES];
    if (ReadAll(in, header, sizeof header) != sizeof header) return Failure::read;
    if (!WriteAll(out, header, sizeof header)) return Failure::write;
    MapHeader h = DecodeHeader(header);
    const int64_t records = h.XX > 0 && h.YY > 0 ? int64_t{h.XX} * h.YY : 0;
    constexpr int64_t PER_BLOCK = BLOCK_BYTES / SQUARE_BYTES;
    IoBuffer blocks[3] = {IoBuffer(BLOCK_BYTES), IoBuffer(BLOCK_BYTES), IoBuffer(BLOCK_BYTES)};
    auto bytes = [&](int k) { return size_t(std::min(PER_BLOCK, records - k * PER_BLOCK)) * SQUARE_BYTES; };
    bool read_failed = false;
    auto read = [&](int k, int slot) {
        read_failed = ReadAll(in, blocks[slot].At(HEADER_BYTES), bytes(k)) != bytes(k);
        return !read_failed;
    };
    auto convert = [&](int k, int slot) {
        ConvertItems(blocks[slot].At(HEADER_BYTES), bytes(k) / SQUARE_BYTES, table.data());
        return true;
    };
    auto write = [&](int k, int slot) { return WriteAll(out, blocks[slot].At(HEADER_BYTES), bytes(k)); };
    if (RunPipeline(int((records + PER_BLOCK - 1) / PER_BLOCK), read, convert, write)) return Failure::none;
    return read_failed ? Failure::read : Failure::write;
}

}  // namespace

CodePair ReadPair(const std::string& line) {
    size_t used = 0;
    CodePair p{DecimalPrefix(line, &used), 0};
    if (used > 0) p.dest = DecimalPrefix(std::string_view(line).substr(used));
    return p;
}

std::vector<int16_t> ConversionTable(const std::vector<CodePair>& pairs) {
    std::vector<int16_t> table(65536);
    for (size_t code = 0; code < table.size(); code++) table[code] = int16_t(uint16_t(code));
    // Filled from the last pair back, so that the first pair naming a code wins.
    for (size_t k = pairs.size(); k-- > 0;) table[uint16_t(pairs[k].source)] = pairs[k].dest;
    return table;
}

int RunRetagsq(int argc, char** argv) {
    std::fputs("\n\nDatabase conversion program v1.0 for ORVANE (Vexmoor Mapper)\n", stdout);
    if (argc < 4) {
        PrintRetagsqUsage(argv[0]);
        return 1;
    }
    const char* source = argv[1];
    const char* dest = argv[2];
    std::string list_name = argv[3];
    if (list_name.find('.') == std::string::npos) list_name += ".vxl";
    FILE* list = std::fopen(list_name.c_str(), "r");
    if (!list) {
        std::printf("can't open '%s'\n", SafeLine(argv[3]).c_str());
        return 1;
    }
    std::vector<CodePair> pairs;
    bool list_fits = ReadList(list, pairs);
    std::fclose(list);
    if (!list_fits) {
        std::printf("Error in '%s': more than 1000 pairs\n", SafeLine(list_name).c_str());
        return 1;
    }

    // A damaged file, a directory, a device or a FIFO gets one line naming it.
    OpenedMap m;
    if (!OpenMapFor(MapUse::tool_read, source, m)) {
        if (m.error.empty()) std::printf("can't open '%s'\n", SafeLine(source).c_str());
        else std::printf("%s\n", SafeLine(m.error).c_str());
        return 1;
    }
    int in = m.fd;
    ReportMapWarnings(source, stdout);
    if (std::string_view(dest) != source) {
        ReportMapWarnings(dest, stdout);
    }
    // Emptying the destination would destroy the source before it is read.
    struct stat s, d;
    if (fstat(in, &s) == 0 && stat(dest, &d) == 0 && s.st_dev == d.st_dev && s.st_ino == d.st_ino) {
        std::printf("Error: '%s' and '%s' are the same file\n", SafeLine(source).c_str(), SafeLine(dest).c_str());
        return 1;
    }
    // Written whole under a temporary name and renamed over the older copy
    // (outputfile.h): a failure leaves that as it was.
    OpenedMap older = HoldOlder(dest);
    OutputFile out;
    std::string error;
    if (!out.Begin(dest, &error)) {
        older.Close();
        std::fputs("disk full\n", stdout);
        return 1;
    }
    Failure f = Convert(in, out.fd(), ConversionTable(pairs));
    m.Close();
    if (f == Failure::none && !out.Finish(&error)) f = Failure::write;
    older.Close();
    if (f == Failure::none) return 0;
    if (f == Failure::read) std::printf("Error while reading '%s'\n", SafeLine(source).c_str());
    else std::printf("Error while writing '%s'\n", SafeLine(dest).c_str());
    return 1;
}

}  // namespace vexmoor
