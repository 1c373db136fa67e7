#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "mapaccess.h"
#include "mapfile.h"
#include "maplock.h"
#include "mapwindow.h"
#include "run_program.h"

namespace vexmoor {

namespace {

struct TempDir {
    std::string path = MakeTempDir();
    ~TempDir() { RemoveTree(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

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
    ASSERT_TRUE(WriteMap(w, 5, 7, nullptr, &err)) << err;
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
    EXPECT_FALSE(WriteMap(w, 0, 0, nullptr, &err));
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
    EXPECT_FALSE(WriteMap(w, 0, 0, nullptr, &err));
    EXPECT_NE(err.find("13 x 20"), std::string::npos) << err;
    EXPECT_TRUE(w.changed);
    EXPECT_EQ(ReadFile(d / "m.dat"), other);

    w.dbname = "/dev/full";  // not a map file at all
    EXPECT_FALSE(WriteMap(w, 0, 0, nullptr, &err));
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    EXPECT_TRUE(w.changed);
}

// A map whose every square differs, and squares written into it as another
// program would, straight into the file.
std::string VariedMap(int XX, int YY) {
    std::string db(size_t(MapFileSize(YY, XX)), '\0');
    auto* p = reinterpret_cast<uint8_t*>(db.data());
    EncodeHeader(MapHeader{int16_t(YY), int16_t(XX)}, p);
    for (int x = 0; x < XX; x++)
        for (int y = 0; y < YY; y++)
            EncodeSquare(square{uint8_t(x % 7), uint8_t(y % 5), {int16_t(x), int16_t(y), 0}},
                         p + SquareOffset(x, y, YY));
    return db;
}

void PutSquareIn(std::string& db, int x, int y, int YY, const square& s) {
    EncodeSquare(s, reinterpret_cast<uint8_t*>(db.data()) + SquareOffset(x, y, YY));
}

square SquareIn(const std::string& db, int x, int y, int YY) {
    return DecodeSquare(reinterpret_cast<const uint8_t*>(db.data()) + SquareOffset(x, y, YY));
}

bool Same(const square& a, const square& b) {
    uint8_t x[8], y[8];
    EncodeSquare(a, x);
    EncodeSquare(b, y);
    return memcmp(x, y, 8) == 0;
}

// Another program changes squares of the window while the user edits it:
// its changes stay unless the user edited the same square, which then ends
// as the user's and is named as replaced.
TEST(MapWindow, WriteBackWritesOnlyTheUsersEdits) {
    TempDir d;
    const int XX = 20, YY = 10;
    std::string start = VariedMap(XX, YY);
    WriteFile(d / "m.dat", start);
    const square mine{9, 1, {33, 0, 0}}, theirs{4, 2, {7, 7, 7}};
    struct Case {
        const char* what;
        bool overlap;  // the other program also changed the user's square (5, 3)
        size_t replaced;
    } cases[] = {{"apart", false, 0}, {"one square both", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(d / "m.dat", start);
        MapWindow w;
        w.dbname = d / "m.dat";
        ASSERT_TRUE(ReadMap(w, 2, 1, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
        w.mapwin[0][0] = mine;  // square (2, 1)
        w.mapwin[3][2] = mine;  // square (5, 3)
        w.changed = true;
        std::string file = ReadFile(d / "m.dat");
        PutSquareIn(file, 4, 1, YY, theirs);   // in the window, not edited
        PutSquareIn(file, 19, 9, YY, theirs);  // outside it
        if (c.overlap) PutSquareIn(file, 5, 3, YY, theirs);
        WriteFile(d / "m.dat", file);

        std::string err;
        std::vector<SquarePos> replaced;
        ASSERT_TRUE(WriteMap(w, 2, 1, &replaced, &err)) << err;
        EXPECT_FALSE(w.changed);
        ASSERT_EQ(replaced.size(), c.replaced);
        if (c.overlap) {
            EXPECT_EQ(replaced[0].x, 5);
            EXPECT_EQ(replaced[0].y, 3);
        }
        std::string want = file;
        PutSquareIn(want, 2, 1, YY, mine);
        PutSquareIn(want, 5, 3, YY, mine);
        EXPECT_EQ(ReadFile(d / "m.dat"), want);
        // The window now shows the file, the other program's squares too.
        for (int i = 0; i < SCREEN_COLS_SQ; i++)
            for (int j = 0; j < SCREEN_ROWS_SQ; j++) {
                EXPECT_TRUE(Same(w.mapwin[i][j], SquareIn(want, 2 + i, 1 + j, YY))) << i << "," << j;
                EXPECT_TRUE(Same(w.readwin[i][j], w.mapwin[i][j]));
            }
    }
}

// When nobody else touched the file, the bytes are those of writing the
// whole window; an edit undone by hand writes nothing.
TEST(MapWindow, AloneTheWriteBackEqualsTheWholeWindow) {
    TempDir d;
    const int XX = 20, YY = 10;
    WriteFile(d / "m.dat", VariedMap(XX, YY));
    MapWindow w;
    w.dbname = d / "m.dat";
    ASSERT_TRUE(ReadMap(w, 7, 4, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    w.mapwin[12][5] = square{3, 0x80, {-4, 1903, 2001}};
    square before = w.mapwin[1][1];
    w.mapwin[1][1] = square{};
    w.mapwin[1][1] = before;
    w.changed = true;
    std::string whole = ReadFile(d / "m.dat");
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int j = 0; j < SCREEN_ROWS_SQ; j++) PutSquareIn(whole, 7 + i, 4 + j, YY, w.mapwin[i][j]);
    std::string err;
    std::vector<SquarePos> replaced{{0, 0}};
    ASSERT_TRUE(WriteMap(w, 7, 4, &replaced, &err)) << err;
    EXPECT_EQ(ReadFile(d / "m.dat"), whole);
    EXPECT_TRUE(replaced.empty());
}

// A program that holds the map: the write-back waits about two seconds,
// then fails naming it, and the edits stay for the next try.
TEST(MapWindow, WriteBackGivesUpOnAHeldMapAndKeepsTheEdits) {
    TempDir d;
    WriteFile(d / "m.dat", VariedMap(13, 6));
    MapWindow w;
    w.dbname = d / "m.dat";
    ASSERT_TRUE(ReadMap(w, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    w.mapwin[2][2].ter = 11;
    w.changed = true;
    const std::string before = ReadFile(d / "m.dat");
    int reader = open((d / "m.dat").c_str(), O_RDONLY);
    ASSERT_TRUE(TryLockMap(reader, MapLock::shared));
    std::string err;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(WriteMap(w, 0, 0, nullptr, &err));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(EDITOR_LOCK_MS));
    EXPECT_EQ(err, "'" + (d / "m.dat") + "' is in use by another program");
    EXPECT_TRUE(w.changed);
    EXPECT_EQ(ReadFile(d / "m.dat"), before);
    close(reader);
    ASSERT_TRUE(WriteMap(w, 0, 0, nullptr, &err)) << err;
    EXPECT_EQ(SquareIn(ReadFile(d / "m.dat"), 2, 2, 6).ter, 11);
}

// The write-back waits for a program that holds the map and then renames a
// new file over its name (retagsq does): the user's edits land in the new
// file, compared with it as with any other program's change, and the window
// shows that file.
TEST(MapWindow, AWriteBackThatWaitedWritesIntoTheFileTheNameNowHolds) {
    TempDir d;
    const int YY = 6;
    WriteFile(d / "m.dat", VariedMap(13, YY));
    MapWindow w;
    w.dbname = d / "m.dat";
    ASSERT_TRUE(ReadMap(w, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    const square mine{11, 0, {1, 2, 3}};
    w.mapwin[2][2] = mine;  // the new file holds the old one's square here
    w.mapwin[4][1] = mine;  // and another program's here
    w.changed = true;
    const std::string before = ReadFile(d / "m.dat");
    std::string replacement = before;
    PutSquareIn(replacement, 4, 1, YY, square{3, 0, {0, 0, 0}});
    PutSquareIn(replacement, 9, 5, YY, square{5, 0, {0, 0, 0}});
    const int held = open((d / "m.dat").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(TryLockMap(held, MapLock::exclusive));
    struct stat old;
    ASSERT_EQ(fstat(held, &old), 0);
    const int left = open((d / "m.dat").c_str(), O_RDONLY | O_CLOEXEC);
    std::string err;
    bool written = false;
    std::vector<SquarePos> replaced;
    std::thread save([&] { written = WriteMap(w, 0, 0, &replaced, &err); });
    const bool waiting = Eventually([&] { return HoldsOpen(0, old, {held, left}); });
    WriteFile(d / "new.dat", replacement);
    EXPECT_EQ(rename((d / "new.dat").c_str(), (d / "m.dat").c_str()), 0);
    close(held);
    save.join();
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(written) << err;
    EXPECT_FALSE(w.changed);
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].x, 4);
    EXPECT_EQ(replaced[0].y, 1);
    std::string want = replacement;
    PutSquareIn(want, 2, 2, YY, mine);
    PutSquareIn(want, 4, 1, YY, mine);
    EXPECT_EQ(ReadFile(d / "m.dat"), want);
    EXPECT_TRUE(Same(w.mapwin[9][5], square{5, 0, {0, 0, 0}}));
    uint8_t square_left[SQUARE_BYTES];
    ASSERT_EQ(pread(left, square_left, SQUARE_BYTES, SquareOffset(2, 2, YY)), SQUARE_BYTES);
    EXPECT_TRUE(Same(DecodeSquare(square_left), SquareIn(before, 2, 2, YY)));
    close(left);
}

// A window is read under a shared lock: beside a program that writes the
// map it waits about two seconds, then reads what is there, since the
// write-back compares with what was read and so loses nothing.
TEST(MapWindow, ReadWaitsForAWriterThenReads) {
    TempDir d;
    WriteFile(d / "m.dat", VariedMap(13, 6));
    int writer = open((d / "m.dat").c_str(), O_RDWR);
    ASSERT_TRUE(TryLockMap(writer, MapLock::exclusive));
    MapWindow w;
    w.dbname = d / "m.dat";
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(ReadMap(w, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(EDITOR_LOCK_MS));
    EXPECT_TRUE(Same(w.mapwin[12][5], SquareIn(VariedMap(13, 6), 12, 5, 6)));
    close(writer);
}

}  // namespace

}  // namespace vexmoor
