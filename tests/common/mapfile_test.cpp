#include <gtest/gtest.h>

#include "mapfile.h"
#include "run_program.h"

namespace {

struct TempDir {
    std::string path = MakeTempDir();
    ~TempDir() { RemoveTree(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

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

TEST(MapWindow, ReadAndWriteBackOnlyTheScreenWindow) {
    TempDir d;
    std::string err;
    ASSERT_TRUE(CreateMap(d / "m.dat", 40, 30, &err));
    MapWindow w;
    w.dbname = d / "m.dat";
    ASSERT_TRUE(ReadMap(w, 5, 7, WIN_COLS, WIN_ROWS));
    EXPECT_EQ(w.YY, 40);
    EXPECT_EQ(w.XX, 30);
    for (int i = 0; i < WIN_COLS; i++)
        for (int j = 0; j < WIN_ROWS; j++) w.mapwin[i][j] = square{uint8_t(i + 1), uint8_t(j), {1, 2, 3}};
    w.changed = true;
    ASSERT_TRUE(WriteMap(w, 5, 7, &err)) << err;
    EXPECT_FALSE(w.changed);

    std::string bytes = ReadFile(d / "m.dat");
    ASSERT_EQ(bytes.size(), size_t(MapFileSize(40, 30)));
    int written = 0;
    for (int x = 0; x < 30; x++)
        for (int y = 0; y < 40; y++) {
            square s = DecodeSquare(reinterpret_cast<const uint8_t*>(bytes.data()) + SquareOffset(x, y, 40));
            bool inside = x >= 5 && x < 5 + 13 && y >= 7 && y < 7 + 6;
            if (inside) {
                EXPECT_EQ(s.ter, x - 5 + 1);
                EXPECT_EQ(s.bui, y - 7);
                written++;
            } else {
                EXPECT_EQ(s.ter, 0) << x << "," << y;
            }
        }
    EXPECT_EQ(written, 78);
}

TEST(MapWindow, ReadPastTheEndKeepsCells) {
    TempDir d;
    std::string err;
    ASSERT_TRUE(CreateMap(d / "m.dat", 6, 13, &err));
    MapWindow w;
    w.dbname = d / "m.dat";
    w.mapwin[20][0].ter = 9;
    ASSERT_TRUE(ReadMap(w, 0, 0, WIN_COLS, WIN_ROWS));
    EXPECT_EQ(w.mapwin[20][0].ter, 9);  // column 20 lies past the file
    EXPECT_EQ(w.mapwin[0][0].ter, 0);
}

TEST(MapWindow, FailuresAreReportedAndKeepTheEdits) {
    MapWindow w;
    w.dbname = "/nonexistent-dir/m.dat";
    EXPECT_FALSE(ReadMap(w, 0, 0, 13, 6));
    w.changed = true;
    std::string err;
    EXPECT_FALSE(WriteMap(w, 0, 0, &err));
    EXPECT_TRUE(w.changed);
    EXPECT_EQ(err.find('\n'), std::string::npos);
    EXPECT_NE(err.find("m.dat"), std::string::npos);
}

TEST(MapWindow, WriteBackGoesOnlyIntoTheMapThatWasRead) {
    TempDir d;
    std::string err;
    ASSERT_TRUE(CreateMap(d / "m.dat", 6, 13, &err));
    MapWindow w;
    w.dbname = d / "m.dat";
    ASSERT_TRUE(ReadMap(w, 0, 0, 13, 6));
    w.mapwin[0][0].ter = 4;
    w.changed = true;
    ASSERT_TRUE(CreateMap(d / "m.dat", 20, 13, &err));  // replaced by a taller map meanwhile
    const std::string other = ReadFile(d / "m.dat");
    EXPECT_FALSE(WriteMap(w, 0, 0, &err));
    EXPECT_NE(err.find("13 x 20"), std::string::npos) << err;
    EXPECT_TRUE(w.changed);
    EXPECT_EQ(ReadFile(d / "m.dat"), other);

    w.dbname = "/dev/full";  // not a map file at all
    EXPECT_FALSE(WriteMap(w, 0, 0, &err));
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    EXPECT_TRUE(w.changed);
}

}  // namespace
