#include "hunt.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "fileio.h"
#include "number.h"
#include "textfile.h"
#include "wide.h"

namespace {

constexpr size_t BLOCK_BYTES = size_t(1) << 20;  // a whole number of records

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

WIDE size_t FindItems(const uint8_t* p, size_t n, int16_t code, uint32_t* hits) {
    return FindRecords(p, n, ItemTest(code), hits);
}

WIDE size_t FindStructures(const uint8_t* p, size_t n, int16_t code, uint32_t* hits) {
    return FindRecords(p, n, StructureTest{uint64_t(code)}, hits);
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


bool SquareMatches(const uint8_t* record, HuntTarget target) {
    uint64_t v = Record(record);
    return target.mode == HuntMode::structure ? StructureTest{uint64_t(target.code)}(v) != 0
                                              : ItemTest(target.code)(v) != 0;
}

bool ScanMap(int fd, const MapHeader& h, HuntTarget target,
             const std::function<void(int column, int row)>& report) {
    constexpr size_t BLOCK_RECORDS = BLOCK_BYTES / SQUARE_BYTES;
    const int64_t records = int64_t{h.XX} * h.YY;
    IoBuffer block(BLOCK_BYTES);
    std::vector<uint32_t> hits(BLOCK_RECORDS);
    for (int64_t done = 0; done < records;) {
        size_t want = size_t(std::min<int64_t>(records - done, BLOCK_RECORDS)) * SQUARE_BYTES;
        off_t at = HEADER_BYTES + done * SQUARE_BYTES;
        uint8_t* data = block.At(at);
        size_t got = ReadAt(fd, data, want, at);
        size_t n = got / SQUARE_BYTES;
        size_t found = target.mode == HuntMode::structure ? FindStructures(data, n, target.code, hits.data())
                                                          : FindItems(data, n, target.code, hits.data());
        for (size_t k = 0; k < found; k++) {
            int64_t index = done + hits[k];
            report(int(index / h.YY), int(index % h.YY));
        }
        if (got < want) return false;
        done += int64_t(n);
    }
    return true;
}
