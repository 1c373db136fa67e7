#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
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

// Where the file system reserves blocks that read as zeros without being
// written (it reports them as a hole), only the header's page is data: the
// zero records are never written.
TEST(CreateMap, ReservesTheRecordsInsteadOfWritingZeros) {
    TempDir d;
    {
        int probe = open((d / "probe").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(probe, 0);
        bool holes = fallocate(probe, 0, 0, 1 << 20) == 0 && lseek(probe, 0, SEEK_DATA) < 0 && errno == ENXIO;
        close(probe);
        if (!holes) GTEST_SKIP() << "the file system here does not keep reserved blocks unwritten";
    }
    // Also over an old file of the name, which is emptied first.
    std::string old(1 << 22, 'x');
    WriteFile(d / "old.dat", old);
    for (const char* name : {"m.dat", "old.dat"}) {
        std::string err;
        ASSERT_TRUE(CreateMap(d / name, 1000, 1000, &err, false)) << err;
        int fd = open((d / name).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        errno = 0;
        EXPECT_EQ(lseek(fd, 4096, SEEK_DATA), -1) << name;
        EXPECT_EQ(errno, ENXIO) << name;
        close(fd);
        std::string bytes = ReadFile(d / name);
        ASSERT_EQ(bytes.size(), 8000004u) << name;
        EXPECT_EQ(bytes.substr(0, 4), std::string("\xE8\x03\xE8\x03", 4));
        EXPECT_EQ(bytes.find_first_not_of('\0', 4), std::string::npos) << name;
    }
}

TEST(CreateMap, FailedWriteLeavesNoFile) {
    std::string err;
    EXPECT_FALSE(CreateMap("/nonexistent-dir/m.dat", 6, 13, &err));
    EXPECT_NE(err.find("/nonexistent-dir/m.dat"), std::string::npos);
}

}  // namespace

}  // namespace vexmoor
