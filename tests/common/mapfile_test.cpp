#include <gtest/gtest.h>

#include <cstring>

#include "mapfile.h"
#include "run_program.h"

namespace vexmoor {

namespace {

TEST(Square, OffsetsFollowTheColumnMajorRule) {
    EXPECT_EQ(SquareOffset(2, 5, 300), 4844);
    EXPECT_EQ(SquareOffset(0, 0, 6), 4);
    // Far squares of the largest map lie past 4 GiB: 32-bit arithmetic would wrap.
    EXPECT_EQ(SquareOffset(32766, 32766, 32767), 4 + 8 * (32766LL * 32767 + 32766));
    EXPECT_EQ(MapFileSize(32767, 32767), 8589410316LL);
}

TEST(Square, RecordBytesAreLittleEndian) {
    square s{3, 131, {12, -5, 2042}};
    uint8_t b[8];
    EncodeSquare(s, b);
    const uint8_t want[8] = {3, 131, 12, 0, 0xFB, 0xFF, 0xFA, 0x07};
    EXPECT_EQ(0, memcmp(b, want, 8));
    square back = DecodeSquare(b);
    EXPECT_EQ(back.ter, 3);
    EXPECT_EQ(back.bui, 131);
    EXPECT_EQ(back.item[1], -5);
    EXPECT_EQ(back.item[2], 2042);
}

TEST(Square, SplitItemTakesBangBeforeStar) {
    EXPECT_EQ(SplitItem(2042).mark, BANG_MARK);
    EXPECT_EQ(SplitItem(2042).rest, 42);
    EXPECT_EQ(SplitItem(1903).mark, STAR_MARK);
    EXPECT_EQ(SplitItem(1903).rest, 903);
    EXPECT_EQ(SplitItem(3005).rest, 1005);
    EXPECT_EQ(SplitItem(42).mark, 0);
}

TEST(CreateMap, WritesHeightThenWidthAndZeroRecords) {
    TempDir d;
    std::string err;
    ASSERT_TRUE(CreateMap(d / "m.dat", 300, 200, &err)) << err;
    std::string bytes = ReadFile(d / "m.dat");
    ASSERT_EQ(bytes.size(), 480004u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x2C\x01\xC8\x00", 4));
    EXPECT_EQ(bytes.find_first_not_of('\0', 4), std::string::npos);
}

TEST(CreateMap, FailedWriteLeavesNoFile) {
    std::string err;
    EXPECT_FALSE(CreateMap("/nonexistent-dir/m.dat", 6, 13, &err));
    EXPECT_NE(err.find("/nonexistent-dir/m.dat"), std::string::npos);
}

}  // namespace

}  // namespace vexmoor
