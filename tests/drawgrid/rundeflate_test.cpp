// The coder of literals and runs, read back by zlib's own inflate.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "rundeflate.h"

namespace vexmoor {

namespace {

// The raw deflate blocks inflated; false when zlib finds them damaged or
// finds bytes past the end of the stream.
bool InflateRaw(const std::vector<uint8_t>& blocks, size_t most, std::vector<uint8_t>* data, bool* ended) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    data->assign(most + 1, 0);
    z.next_in = const_cast<uint8_t*>(blocks.data());
    z.avail_in = uInt(blocks.size());
    z.next_out = data->data();
    z.avail_out = uInt(data->size());
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    data->resize(data->size() - z.avail_out);
    *ended = rc == Z_STREAM_END;
    const bool whole = z.avail_in == 0;
    inflateEnd(&z);
    return (rc == Z_OK || rc == Z_STREAM_END) && whole;
}

uint32_t Next(uint32_t& v) { return (v = v * 1103515245u + 12345u) >> 16; }

struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> data;
    int pixel;
};

// Data of each kind the coder meets, and the edges of its codes: nothing,
// one byte, one byte over and over (runs past the longest a run code
// takes), noise with no runs, runs that repeat a pixel of three or four
// bytes, and counts so uneven that Huffman's code would pass 15 bits.
std::vector<Case> Cases() {
    return {
        {"nothing", [] { return std::vector<uint8_t>{}; }, 1},
        {"one byte", [] { return std::vector<uint8_t>{42}; }, 1},
        {"one byte again", [] { return std::vector<uint8_t>(100000, 7); }, 1},
        {"one byte again, pixels of three", [] { return std::vector<uint8_t>(1000, 7); }, 3},
        {"noise",
         [] {
             std::vector<uint8_t> d(70000);
             uint32_t v = 1;
             for (uint8_t& b : d) b = uint8_t(Next(v));
             return d;
         },
         1},
        {"twenty colours with runs",
         [] {
             std::vector<uint8_t> d(131072);
             uint32_t v = 3;
             for (size_t k = 0; k < d.size(); k++) d[k] = Next(v) % 4 == 0 && k ? d[k - 1] : uint8_t(98 + Next(v) % 20);
             return d;
         },
         1},
        {"rows of pixels of three",
         [] {
             std::vector<uint8_t> d;
             for (int k = 0; k < 60000; k++) d.push_back(uint8_t(k / 3000 % 2 ? 0 : (k % 3) * 40 + k / 7000));
             return d;
         },
         3},
        {"rows of pixels of four",
         [] {
             std::vector<uint8_t> d;
             uint32_t v = 9;
             for (int k = 0; k < 20000; k++) {
                 const uint8_t pixel[4] = {uint8_t(Next(v)), 17, uint8_t(k / 500), 255};
                 for (int n = 1 + int(Next(v) % 9); n > 0; n--) d.insert(d.end(), pixel, pixel + 4);
             }
             return d;
         },
         4},
        {"codes that would pass 15 bits",
         [] {
             std::vector<uint8_t> d;
             uint64_t a = 1, b = 1;
             for (int s = 0; s < 26; s++) {
                 for (uint64_t k = 0; k < a; k++) d.push_back(uint8_t(s * 9));
                 const uint64_t c = a + b;
                 a = b;
                 b = c;
             }
             uint32_t v = 5;  // shuffled, so that runs do not hide the counts
             for (size_t k = d.size() - 1; k > 0; k--) std::swap(d[k], d[Next(v) % (k + 1)]);
             return d;
         },
         1},
    };
}

TEST(RunDeflate, EveryKindOfDataInflatesBackAsItWas) {
    for (const Case& c : Cases()) {
        const std::vector<uint8_t> data = c.data();
        for (bool last : {false, true}) {
            std::vector<uint8_t> blocks{0xAB};  // written after the byte before `at`, which stays
            const size_t end = DeflateRuns(data.data(), data.size(), c.pixel, last, blocks, 1);
            ASSERT_LE(end - 1, DeflateRunsBound(data.size())) << c.name;
            ASSERT_GE(blocks.size(), end) << c.name;
            EXPECT_EQ(blocks[0], 0xAB) << c.name;
            blocks.erase(blocks.begin() + std::ptrdiff_t(end), blocks.end());
            blocks.erase(blocks.begin());
            std::vector<uint8_t> back;
            bool ended = false;
            ASSERT_TRUE(InflateRaw(blocks, data.size(), &back, &ended)) << c.name << " last " << last;
            EXPECT_TRUE(back == data) << c.name << " last " << last;
            EXPECT_EQ(ended, last) << c.name;
            if (!last) {  // the empty stored block that ends it on a byte
                ASSERT_GE(blocks.size(), 4u);
                EXPECT_EQ(std::vector<uint8_t>(blocks.end() - 4, blocks.end()),
                          (std::vector<uint8_t>{0, 0, 0xff, 0xff}));
            }
        }
    }
}

// As a picture's parts go: each part's blocks after the last, into a
// buffer kept from part to part (and so longer than the blocks), then an
// end; a run never reaches back into the part before.
TEST(RunDeflate, PartsOneAfterAnotherAreOneStream) {
    std::vector<uint8_t> joined, stream, buffer;
    for (const Case& c : Cases()) {
        const std::vector<uint8_t> data = c.data();
        const size_t end = DeflateRuns(data.data(), data.size(), c.pixel, false, buffer, 0);
        stream.insert(stream.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(end));
        joined.insert(joined.end(), data.begin(), data.end());
    }
    const size_t end = DeflateRuns(nullptr, 0, 1, true, buffer, 0);
    stream.insert(stream.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(end));
    std::vector<uint8_t> back;
    bool ended = false;
    ASSERT_TRUE(InflateRaw(stream, joined.size(), &back, &ended));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(back == joined);
}

// Flat colour is what the coder is for: a picture's rows of runs come out
// far smaller than they went in, noise hardly larger.
TEST(RunDeflate, RunsShrinkAndNoiseHardlyGrows) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> flat(65536, 3);
    EXPECT_LT(DeflateRuns(flat.data(), flat.size(), 1, true, out, 0), size_t(600));
    std::vector<uint8_t> noise(65536);
    uint32_t v = 11;
    for (uint8_t& b : noise) b = uint8_t(Next(v));
    EXPECT_LT(DeflateRuns(noise.data(), noise.size(), 1, true, out, 0), noise.size() + noise.size() / 100);
}

}  // namespace

}  // namespace vexmoor
