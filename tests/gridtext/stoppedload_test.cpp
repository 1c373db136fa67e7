// The text tools stopped at moments of chance: a load in place that has
// written a square has its record, named by the next program, and running
// it again finishes it and removes the record; a stopped --new leaves no map
// under its name, and running it again makes it; a stopped dump leaves no
// cut text.
#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "map_folder.h"

namespace vexmoor {

namespace {

struct Stopped {
    bool killed;
    long micros;  // how long the run had
};

// Runs loadgrid with `args` in `dir`, killed after a moment of chance below `most` microseconds.
Stopped RunKilled(const MapFolder& dir, const std::vector<std::string>& args, unsigned most, std::mt19937& chance,
                  const std::string& out) {
    const long micros = long(chance() % most);
    Started s = Start(dir.path, "loadgrid", args, out);
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    kill(s.pid, SIGKILL);
    return {Wait(s) == 128 + SIGKILL, micros};
}

unsigned Span(const MapFolder& dir, const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dir.Run("loadgrid", args).status, 0);
    return unsigned(
               std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() *
               12 / 10) +
           1;
}

TEST(StoppedLoad, InPlaceIsFoundAndFinishedByRunningItAgain) {
    const std::string src = RandomMap(400, 400), empty = EmptyMap(400, 400);
    MapFolder dir({{"src.dat", src}, {"t.dat", empty}});
    ASSERT_EQ(dir.Run("dumpgrid", {"-o", "text.csv", "src.dat"}).status, 0);
    const std::vector<std::string> args{"text.csv", "t.dat"};
    const unsigned most = Span(dir, args);
    ASSERT_EQ(FirstDifference(dir.Read("t.dat"), src), -1);
    TempDir o;
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 chance(seed);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        WriteFile(dir / "t.dat", empty);
        Stopped s = RunKilled(dir, args, most, chance, o / "out");
        const bool recorded = !RecordsIn(dir.path).empty();
        if (s.killed && !recorded) {  // not begun, or stopped after its last step
            const std::string now = dir.Read("t.dat");
            EXPECT_TRUE(now == empty || now == src) << "after " << s.micros << " us";
        }
        if (!s.killed) {
            EXPECT_FALSE(recorded);
        }
        RunResult dump = dir.Run("dumpgrid", {"-o", "now.csv", "t.dat"});
        const std::string note =
            "'t.dat' holds an unfinished load (loadgrid text.csv t.dat): run it again to finish it\n";
        EXPECT_EQ(dump.err, recorded ? note : "");
        RunResult again = dir.Run("loadgrid", args);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err, recorded ? note : "");
        EXPECT_EQ(FirstDifference(dir.Read("t.dat"), src), -1);
        EXPECT_TRUE(RecordsIn(dir.path).empty());
    }
}

TEST(StoppedLoad, NewLeavesNoMapUnderItsNameAndRunsAgain) {
    const std::string src = RandomMap(400, 400);
    MapFolder dir({{"src.dat", src}});
    ASSERT_EQ(dir.Run("dumpgrid", {"-o", "text.csv", "src.dat"}).status, 0);
    const std::vector<std::string> args{"--new", "text.csv", "new.dat"};
    const unsigned most = Span(dir, args);
    ASSERT_EQ(FirstDifference(dir.Read("new.dat"), src), -1);
    TempDir o;
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 chance(seed);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        ASSERT_EQ(unlink((dir / "new.dat").c_str()), 0);
        Stopped s = RunKilled(dir, args, most, chance, o / "out");
        if (s.killed) {
            if (dir.Exists("new.dat")) EXPECT_EQ(FirstDifference(dir.Read("new.dat"), src), -1);
            else EXPECT_EQ(dir.Run("loadgrid", args).status, 0);
        }
        EXPECT_EQ(FirstDifference(dir.Read("new.dat"), src), -1);
        EXPECT_TRUE(RecordsIn(dir.path).empty());
    }
}

// A dump stopped at any moment leaves the older text or the whole new one
// under the name, never a cut one.
TEST(StoppedLoad, ADumpStoppedLeavesTheOlderTextOrTheWholeNewOne) {
    MapFolder dir({{"src.dat", RandomMap(400, 400)}});
    const std::vector<std::string> args{"-o", "text.csv", "src.dat"};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(dir.Run("dumpgrid", args).status, 0);
    const unsigned most =
        unsigned(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() *
            12 / 10) +
        1;
    const std::string whole = dir.Read("text.csv"), older = GRID_LINE + HEADER;
    TempDir o;
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 chance(seed);
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        WriteFile(dir / "text.csv", older);
        Started s = Start(dir.path, "dumpgrid", args, o / "out");
        std::this_thread::sleep_for(std::chrono::microseconds(chance() % most));
        kill(s.pid, SIGKILL);
        Wait(s);
        const std::string now = dir.Read("text.csv");
        EXPECT_TRUE(now == older || now == whole) << now.size() << " bytes";
    }
}

}  // namespace

}  // namespace vexmoor
