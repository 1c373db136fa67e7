#include "rundeflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vexmoor {

namespace {

constexpr int END_OF_BLOCK = 256, LENGTH_CODES = 29, LITLEN_CODES = 257 + LENGTH_CODES;
constexpr int CODELEN_CODES = 19, CODE_BITS_MAX = 15, CODELEN_BITS_MAX = 7;
constexpr int DIST_CODES_MAX = RUN_PIXEL_MAX;  // distances 1 to 4: codes 0 to 3, no extra bits
constexpr size_t RUN_MIN = 3, RUN_MAX = 258;
constexpr size_t HEAD_BYTES_MAX = 640;  // a block's head, its end and the empty stored block, with room to spare

// A run length's code, and the extra bits after it.
struct LengthCode {
    uint16_t symbol = 0;
    uint8_t extra_bits = 0;
    uint8_t extra = 0;
};

struct LengthCodes {
    LengthCode of[RUN_MAX + 1];
    constexpr LengthCodes() {
        constexpr uint16_t base[LENGTH_CODES] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        constexpr uint8_t extra[LENGTH_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (size_t len = RUN_MIN; len <= RUN_MAX; len++) {
            int k = LENGTH_CODES - 1;
            while (base[k] > len) k--;
            of[len] = LengthCode{uint16_t(257 + k), extra[k], uint8_t(len - base[k])};
        }
    }
};
constexpr LengthCodes LENGTHS;

// The order in which a block's head gives the code lengths' own lengths.
constexpr uint8_t CODELEN_ORDER[CODELEN_CODES] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Lengths of a complete prefix code of at most `limit` bits for symbols of
// these counts (0: not used), the more frequent the shorter; at least two
// symbols get a code (n is at least 2).
void CodeLengths(const uint32_t* counts, int n, int limit, uint8_t* lengths) {
    // Each symbol's count above its number, so that a sort orders them by
    // count, then by number.
    uint64_t leaves[LITLEN_CODES];
    int m = 0;
    for (int s = 0; s < n; s++)
        if (counts[s]) leaves[m++] = uint64_t(counts[s]) << 32 | uint32_t(s);
    for (int s = 0; m < 2; s++)
        if (!counts[s]) leaves[m++] = uint32_t(s);
    std::sort(leaves, leaves + m);
    // Huffman's tree: the two lightest of the leaves and the nodes made so
    // far, which are made in order of weight, become a node.
    uint64_t weight[2 * LITLEN_CODES];
    int parent[2 * LITLEN_CODES], depth[2 * LITLEN_CODES];
    for (int k = 0; k < m; k++) weight[k] = leaves[k] >> 32;
    int leaf = 0, node = m;
    for (int made = m; made < 2 * m - 1; made++) {
        auto lightest = [&] { return leaf < m && (node >= made || weight[leaf] <= weight[node]) ? leaf++ : node++; };
        const int a = lightest(), b = lightest();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
    }
    depth[2 * m - 2] = 0;
    for (int k = 2 * m - 3; k >= 0; k--) depth[k] = depth[parent[k]] + 1;
    // Codes past the limit come up to it; then codes at the limit go one
    // longer each, by splitting a shorter one, until the code fits again.
    uint32_t at_length[CODE_BITS_MAX + 1] = {};
    for (int k = 0; k < m; k++) at_length[std::min(depth[k], limit)]++;
    uint32_t room = 0;
    for (int len = 1; len <= limit; len++) room += at_length[len] << (limit - len);
    for (; room > (1u << limit); room--) {
        at_length[limit]--;
        for (int len = limit - 1; len > 0; len--)
            if (at_length[len]) {
                at_length[len]--;
                at_length[len + 1] += 2;
                break;
            }
    }
    std::fill(lengths, lengths + n, uint8_t(0));
    int k = 0;  // the least frequent take the longest
    for (int len = limit; len > 0; len--)
        for (uint32_t c = 0; c < at_length[len]; c++) lengths[uint32_t(leaves[k++])] = uint8_t(len);
}

// Each byte with its bits in the other order.
struct Reversed {
    uint8_t of[256];
    constexpr Reversed() : of{} {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++) of[b] = uint8_t(of[b] | ((b >> k) & 1) << (7 - k));
    }
};
constexpr Reversed REVERSED;

// The canonical codes of these lengths, bits reversed, as they go out
// first bit first.
void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
    uint16_t at_length[CODE_BITS_MAX + 1] = {}, next[CODE_BITS_MAX + 1] = {};
    for (int s = 0; s < n; s++) at_length[lengths[s]]++;
    at_length[0] = 0;
    uint16_t code = 0;
    for (int len = 1; len <= CODE_BITS_MAX; len++) next[len] = code = uint16_t((code + at_length[len - 1]) << 1);
    for (int s = 0; s < n; s++) {
        const int len = lengths[s];
        const uint16_t c = len ? next[len]++ : 0;
        codes[s] = uint16_t((REVERSED.of[c & 0xff] << 8 | REVERSED.of[c >> 8]) >> (16 - len));
    }
}

// Bits into bytes, first bit lowest. After each Flush fewer than 8 bits
// wait, so up to 56 may be put before the next; a Flush stores 8 bytes,
// which the output has room for.
struct BitWriter {
    uint8_t* at;
    uint64_t bits = 0;
    int count = 0;
    void Put(uint32_t value, int n) {
        bits |= uint64_t(value) << count;
        count += n;
    }
    void Flush() {
        if constexpr (std::endian::native == std::endian::little) std::memcpy(at, &bits, 8);
        else
            for (int k = 0; k < 8; k++) at[k] = uint8_t(bits >> (8 * k));
        at += count >> 3;
        bits >>= count & ~7;
        count &= 7;
    }
    void Align() {
        Flush();
        at += count > 0;
        bits = 0;
        count = 0;
    }
};

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;  // p[0] lowest
}

// The top bit of each byte of x that is zero.
uint64_t ZeroBytes(uint64_t x) {
    constexpr uint64_t LOW7 = 0x7f7f7f7f7f7f7f7full;
    return ~(((x & LOW7) + LOW7) | x) & ~LOW7;
}

// How many bytes from p repeat those from q, at most `most`.
size_t SameBytes(const uint8_t* p, const uint8_t* q, size_t most) {
    size_t k = 0;
    for (; k + 8 <= most; k += 8)
        if (const uint64_t d = Load64(p + k) ^ Load64(q + k)) return k + size_t(std::countr_zero(d)) / 8;
    while (k < most && p[k] == q[k]) k++;
    return k;
}

// A run: `length` bytes from `at` that repeat those `distance` before.
struct Run {
    uint32_t at;
    uint16_t length, distance;
};

// The run at i, the longer of those 1 and `pixel` back (of two as long the
// nearer); its length is below RUN_MIN when there is none.
Run RunAt(const uint8_t* data, size_t i, size_t n, size_t pixel) {
    const size_t most = std::min(RUN_MAX, n - i);
    Run r{uint32_t(i), 0, 1};
    if (i >= 1 && data[i] == data[i - 1]) r.length = uint16_t(SameBytes(data + i, data + i - 1, most));
    if (pixel > 1 && i >= pixel && r.length < most && data[i] == data[i - pixel]) {
        const size_t other = SameBytes(data + i, data + i - pixel, most);
        if (other > r.length) r.length = uint16_t(other), r.distance = uint16_t(pixel);
    }
    return r;
}

// Whether a run may begin at one of the six bytes from i: the first of
// them that begins three repeating the bytes 1 or `pixel` back, else 6.
size_t FirstRunStart(const uint8_t* data, size_t i, size_t pixel) {
    const uint64_t here = Load64(data + i);
    uint64_t z = ZeroBytes(here ^ Load64(data + i - 1));
    uint64_t starts = z & z >> 8 & z >> 16;
    if (pixel > 1) {
        z = ZeroBytes(here ^ Load64(data + i - pixel));
        starts |= z & z >> 8 & z >> 16;
    }
    return starts ? size_t(std::countr_zero(starts)) / 8 : 6;
}

// The data's runs, in order, and the counts of its literals (the bytes
// outside the runs) and of the runs' codes.
struct Parsed {
    std::vector<Run>& runs;
    uint32_t litlen[LITLEN_CODES] = {};
    uint32_t dist[DIST_CODES_MAX] = {};
    uint32_t literals[4][256] = {};  // apart, so that a byte repeated does not wait on its own count
};

void CountLiterals(const uint8_t* p, size_t n, uint32_t (&counts)[4][256]) {
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        counts[0][p[k]]++;
        counts[1][p[k + 1]]++;
        counts[2][p[k + 2]]++;
        counts[3][p[k + 3]]++;
    }
    for (; k < n; k++) counts[0][p[k]]++;
}

void Parse(const uint8_t* data, size_t n, size_t pixel, Parsed& p) {
    p.runs.clear();
    size_t literals = 0;  // where the literals since the last run begin
    for (size_t i = 0; i < n;) {
        if (i >= pixel && i + 8 <= n) {
            const size_t skip = FirstRunStart(data, i, pixel);
            if (skip == 6) {
                i += 6;
                continue;
            }
            i += skip;
        }
        const Run r = RunAt(data, i, n, pixel);
        if (r.length < RUN_MIN) {
            i++;
            continue;
        }
        p.runs.push_back(r);
        p.litlen[LENGTHS.of[r.length].symbol]++;
        p.dist[r.distance - 1]++;
        CountLiterals(data + literals, i - literals, p.literals);
        i += r.length;
        literals = i;
    }
    CountLiterals(data + literals, n - literals, p.literals);
    for (int b = 0; b < 256; b++)
        p.litlen[b] = p.literals[0][b] + p.literals[1][b] + p.literals[2][b] + p.literals[3][b];
}

struct Codes {
    uint8_t litlen_len[LITLEN_CODES], dist_len[DIST_CODES_MAX];
    uint16_t litlen[LITLEN_CODES], dist[DIST_CODES_MAX];
    int nlit = 257, ndist = 2;
};

void PutLiterals(BitWriter& out, const Codes& c, const uint8_t* p, size_t n) {
    size_t k = 0;
    for (; k + 3 <= n; k += 3) {  // at most 45 bits
        out.Put(c.litlen[p[k]], c.litlen_len[p[k]]);
        out.Put(c.litlen[p[k + 1]], c.litlen_len[p[k + 1]]);
        out.Put(c.litlen[p[k + 2]], c.litlen_len[p[k + 2]]);
        out.Flush();
    }
    for (; k < n; k++) {
        out.Put(c.litlen[p[k]], c.litlen_len[p[k]]);
        out.Flush();
    }
}

void PutRun(BitWriter& out, const Codes& c, const Run& r) {
    const LengthCode& l = LENGTHS.of[r.length];
    out.Put(c.litlen[l.symbol], c.litlen_len[l.symbol]);
    out.Put(l.extra, l.extra_bits);
    out.Put(c.dist[r.distance - 1], c.dist_len[r.distance - 1]);
    out.Flush();
}

// The block's head: its kind, then the code lengths of both codes,
// themselves run-length coded (16: the last length again 3-6 times, 17 and
// 18: zeros 3-10 and 11-138 times) by a code whose lengths come first.
void PutHead(BitWriter& out, const Codes& c, bool last) {
    uint8_t lengths[LITLEN_CODES + DIST_CODES_MAX];
    const int total = c.nlit + c.ndist;
    std::copy(c.litlen_len, c.litlen_len + c.nlit, lengths);
    std::copy(c.dist_len, c.dist_len + c.ndist, lengths + c.nlit);
    struct Item {
        uint8_t symbol, extra;
    };
    Item items[LITLEN_CODES + DIST_CODES_MAX];
    int nitems = 0;
    uint32_t counts[CODELEN_CODES] = {};
    auto add = [&](int symbol, int extra) {
        items[nitems++] = Item{uint8_t(symbol), uint8_t(extra)};
        counts[symbol]++;
    };
    for (int k = 0; k < total;) {
        const int v = lengths[k];
        int run = 1;
        while (k + run < total && lengths[k + run] == v) run++;
        k += run;
        if (v == 0) {
            for (; run >= 11; run -= std::min(run, 138)) add(18, std::min(run, 138) - 11);
            if (run >= 3) {
                add(17, run - 3);
                run = 0;
            }
        } else {
            add(v, 0);
            run--;
            for (; run >= 3; run -= std::min(run, 6)) add(16, std::min(run, 6) - 3);
        }
        for (; run > 0; run--) add(v, 0);
    }
    uint8_t cl_len[CODELEN_CODES];
    uint16_t cl_code[CODELEN_CODES];
    CodeLengths(counts, CODELEN_CODES, CODELEN_BITS_MAX, cl_len);
    CanonicalCodes(cl_len, CODELEN_CODES, cl_code);
    int nclen = CODELEN_CODES;
    while (nclen > 4 && cl_len[CODELEN_ORDER[nclen - 1]] == 0) nclen--;
    out.Put(last ? 1 : 0, 1);
    out.Put(2, 2);  // Huffman codes of its own
    out.Put(uint32_t(c.nlit - 257), 5);
    out.Put(uint32_t(c.ndist - 1), 5);
    out.Put(uint32_t(nclen - 4), 4);
    out.Flush();
    for (int k = 0; k < nclen; k++) {
        out.Put(cl_len[CODELEN_ORDER[k]], 3);
        out.Flush();
    }
    static constexpr int EXTRA_BITS[CODELEN_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    for (int k = 0; k < nitems; k++) {
        out.Put(cl_code[items[k].symbol], cl_len[items[k].symbol]);
        out.Put(items[k].extra, EXTRA_BITS[items[k].symbol]);
        out.Flush();
    }
}

}  // namespace

size_t DeflateRunsBound(size_t n) { return n * 2 + HEAD_BYTES_MAX; }

size_t DeflateRuns(const uint8_t* data, size_t n, int pixel, bool last, std::vector<uint8_t>& out, size_t at) {
    const size_t px = size_t(std::clamp(pixel, 1, RUN_PIXEL_MAX));
    thread_local std::vector<Run> runs;  // kept from call to call
    Parsed parsed{runs};
    Parse(data, n, px, parsed);
    parsed.litlen[END_OF_BLOCK] = 1;
    Codes c;
    CodeLengths(parsed.litlen, LITLEN_CODES, CODE_BITS_MAX, c.litlen_len);
    c.nlit = LITLEN_CODES;
    while (c.nlit > 257 && c.litlen_len[c.nlit - 1] == 0) c.nlit--;
    c.ndist = std::max<int>(2, int(px));
    CodeLengths(parsed.dist, c.ndist, CODE_BITS_MAX, c.dist_len);
    CanonicalCodes(c.litlen_len, c.nlit, c.litlen);
    CanonicalCodes(c.dist_len, c.ndist, c.dist);

    if (out.size() < at + DeflateRunsBound(n)) out.resize(at + DeflateRunsBound(n));
    BitWriter bits{out.data() + at};
    PutHead(bits, c, last);
    size_t from = 0;
    for (const Run& r : runs) {
        PutLiterals(bits, c, data + from, r.at - from);
        PutRun(bits, c, r);
        from = r.at + r.length;
    }
    PutLiterals(bits, c, data + from, n - from);
    bits.Put(c.litlen[END_OF_BLOCK], c.litlen_len[END_OF_BLOCK]);
    if (!last) bits.Put(0, 3);  // an empty stored block, not the last
    bits.Align();
    if (!last) {
        static constexpr uint8_t EMPTY[4] = {0x00, 0x00, 0xff, 0xff};
        std::memcpy(bits.at, EMPTY, 4);
        bits.at += 4;
    }
    return size_t(bits.at - out.data());
}

}  // namespace vexmoor
