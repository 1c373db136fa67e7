// loadgrid waiting for a map that another program replaces meanwhile, as
// retagsq renames its new copy over the older one it held.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "map_folder.h"
#include "maplock.h"

namespace vexmoor {

namespace {

// Held, then a new file renamed over its name, then released: the load
// lands in the map the name holds, the file that left stays as it was, and
// loadgrid says only once that it waited.
TEST(Loadgrid, ALoadThatWaitedLandsInTheFileTheNameNowHolds) {
    MapFolder dir({{"vxmap.dat", EmptyMap(20, 8)}, {"one.csv", HEADER + "7,7,Fo,,*,5,,\n"}});
    TempDir o;
    const int held = open((dir / "vxmap.dat").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(TryLockMap(held, MapLock::exclusive));
    const int left = open((dir / "vxmap.dat").c_str(), O_RDONLY | O_CLOEXEC);  // the file that will leave
    Started s = Start(dir.path, "loadgrid", {"one.csv", "vxmap.dat"}, o / "out", o / "err");
    const std::string waiting = "'vxmap.dat' is in use by another program: waiting\n";
    ASSERT_TRUE(Eventually([&] { return ReadFile(o / "err").find("waiting") != std::string::npos; }))
        << ReadFile(o / "err");
    std::string replacement = EmptyMap(20, 8);
    PutSquare(replacement, 1, 1, square{2, 0, {0, 0, 0}});
    WriteFile(dir / "new.dat", replacement);
    ASSERT_EQ(rename((dir / "new.dat").c_str(), (dir / "vxmap.dat").c_str()), 0);
    close(held);
    EXPECT_EQ(Wait(s), 0);
    EXPECT_EQ(ReadFile(o / "err"), waiting);
    EXPECT_EQ(ReadFile(o / "out"), "1 square changed in 'vxmap.dat' (1 listed)\n");
    PutSquare(replacement, 7, 7, square{1, SCOUTED, {5, 0, 0}});
    EXPECT_EQ(FirstDifference(dir.Read("vxmap.dat"), replacement), -1);
    uint8_t square_left[SQUARE_BYTES];
    ASSERT_EQ(pread(left, square_left, SQUARE_BYTES, SquareOffset(7, 7, 8)), SQUARE_BYTES);
    EXPECT_EQ(DecodeSquare(square_left), square{});
    close(left);
}

}  // namespace

}  // namespace vexmoor
