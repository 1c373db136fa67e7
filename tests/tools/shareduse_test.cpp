// Several programs on one map: the tools' locks, the record of a merge under
// way, and a merge run again after it was stopped.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "mapbytes.h"
#include "maplock.h"
#include "mergerecord.h"
#include "mergerule.h"
#include "run_program.h"

namespace vexmoor {

namespace {

const std::string MERGE_BANNER = "\r\nVexmoor map copy program for ORVANE\n";

// What huntgrid reads besides the map.
void PutFileCopy(const std::string& dir) {
    WriteFile(dir + "/terrain.dat", "1\ngr g ;grass\n1\nNO ;none\n");
    WriteFile(dir + "/plants.dat", "pon\n*end\n");
}

// The record a run of mergeblk with `args` in `dir` writes.
std::string RecordFor(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> words{BinPath("mergeblk")};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    return dir + "\n" + CommandLineText(int(argv.size()), argv.data()) + "\n";
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string Waiting(const std::string& name) { return "'" + name + "' is in use by another program: waiting\n"; }

// A tool meets a file another program holds: it says so once and waits.
// Ctrl-C then stops it with nothing written; once the file is free it runs.
TEST(SharedUse, ToolsWaitForALockedFileAndCtrlCStopsThemCleanly) {
    std::string a = MapBytes(20, 10, [](int x, int y) { return Varied(uint32_t(x * 10 + y)); });
    std::string b = MapBytes(20, 10, [](int x, int y) { return Varied(uint32_t(x * 10 + y + 77)); });
    struct Case {
        std::vector<std::string> args;
        const char* held;  // the file the test holds
        MapLock lock;
        std::string done;  // the end of the output of a run that ends well
    } cases[] = {
        {{"mergeblk", "a.dat", "b.dat", "0", "0", "0", "0", "20", "10", "over"},
         "b.dat",
         MapLock::shared,
         "Database 'b.dat' have been overwritten successfully.\n"},
        {{"mergeblk", "a.dat", "b.dat", "0", "0", "0", "0", "20", "10", "over"},
         "a.dat",
         MapLock::exclusive,
         "Database 'b.dat' have been overwritten successfully.\n"},
        {{"retagsq", "a.dat", "b.dat", "conv"}, "a.dat", MapLock::exclusive, Waiting("a.dat")},
        {{"retagsq", "a.dat", "b.dat", "conv"}, "b.dat", MapLock::shared, Waiting("b.dat")},
        {{"huntgrid", "3", "a.dat"}, "a.dat", MapLock::exclusive, " Total: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " with " + c.held);
        for (bool interrupt : {true, false}) {
            TempDir d, o;
            WriteFile(d / "a.dat", a);
            WriteFile(d / "b.dat", b);
            WriteFile(d / "conv.vxl", "3 4\n*\n");
            PutFileCopy(d.path);
            int held = open((d / c.held).c_str(), O_RDWR | O_CLOEXEC);  // not shared with the tool
            ASSERT_TRUE(TryLockMap(held, c.lock));
            Started s = Start(d.path, c.args[0], {c.args.begin() + 1, c.args.end()}, o / "out");
            ASSERT_TRUE(Eventually([&] { return ReadFile(s.out).find(Waiting(c.held)) != std::string::npos; }))
                << ReadFile(s.out);
            if (interrupt) {
                kill(s.pid, SIGINT);
                EXPECT_EQ(Wait(s), 128 + SIGINT);
                EXPECT_TRUE(ReadFile(d / "a.dat") == a);
                EXPECT_TRUE(ReadFile(d / "b.dat") == b);
                EXPECT_FALSE(Exists(d / "error.lst"));
                EXPECT_FALSE(Exists(d / "search.lst"));
                EXPECT_TRUE(RecordsIn(d.path).empty());
                close(held);
            } else {
                close(held);
                EXPECT_EQ(Wait(s), 0);
                std::string out = ReadFile(s.out);
                EXPECT_EQ(out.find(Waiting(c.held)), out.rfind(Waiting(c.held))) << "said once";
                EXPECT_NE(out.find(c.done), std::string::npos) << out;
                if (c.args[0] != "huntgrid") {
                    EXPECT_FALSE(ReadFile(d / "b.dat") == b);
                }
            }
        }
    }
}

TEST(SharedUse, ReadersShareAFile) {
    TempDir d, o;
    WriteFile(d / "a.dat", EmptyMap(13, 6));
    PutFileCopy(d.path);
    int held = open((d / "a.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(TryLockMap(held, MapLock::shared));
    Started s = Start(d.path, "huntgrid", {"3", "a.dat"}, o / "out");
    EXPECT_EQ(Wait(s), 0);
    EXPECT_EQ(ReadFile(s.out).find("in use"), std::string::npos);
    close(held);
}

// Squares of a merge in either order, for checking two runs at once.
std::string MergedInto(std::string dst, const std::string& src, int w, int h) {
    for (int x = 0; x < w; x++)
        for (int y = 0; y < h; y++) {
            square out = SquareAt(dst, x, y);
            MergeSquare(SquareAt(src, x, y), out, false);
            PutSquare(dst, x, y, out);
        }
    return dst;
}

// Two merges into one destination at the same moment: the lock puts one
// after the other, so every square holds both.
TEST(SharedUse, TwoMergesAtOnceBothLand) {
    const int W = 1024, H = 1024;
    std::string dst = EmptyMap(W, H);
    std::string one = MapBytes(W, H, [](int x, int y) { return square{1, 0, {int16_t(1 + (x + y) % 7), 0, 0}}; });
    std::string two = MapBytes(W, H, [](int x, int) { return square{0, 2, {int16_t(20 + x % 5), 0, 0}}; });
    TempDir d, o;
    WriteFile(d / "one.dat", one);
    WriteFile(d / "two.dat", two);
    WriteFile(d / "dst.dat", dst);
    // Both start while the destination is held, then race for it.
    int held = open((d / "dst.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(TryLockMap(held, MapLock::shared));
    std::vector<std::string> numbers{"0", "0", "0", "0", std::to_string(W), std::to_string(H)};
    std::vector<std::string> a1{"one.dat", "dst.dat"}, a2{"two.dat", "dst.dat"};
    a1.insert(a1.end(), numbers.begin(), numbers.end());
    a2.insert(a2.end(), numbers.begin(), numbers.end());
    Started s1 = Start(d.path, "mergeblk", a1, o / "out1");
    Started s2 = Start(d.path, "mergeblk", a2, o / "out2");
    ASSERT_TRUE(Eventually([&] {
        return ReadFile(s1.out).find(Waiting("dst.dat")) != std::string::npos &&
               ReadFile(s2.out).find(Waiting("dst.dat")) != std::string::npos;
    }));
    close(held);
    EXPECT_EQ(Wait(s1), 0);
    EXPECT_EQ(Wait(s2), 0);
    std::string got = ReadFile(d / "dst.dat");
    bool first_one = got == MergedInto(MergedInto(dst, one, W, H), two, W, H);
    bool first_two = got == MergedInto(MergedInto(dst, two, W, H), one, W, H);
    EXPECT_TRUE(first_one || first_two);
    EXPECT_TRUE(RecordsIn(d.path).empty());
}

// Merges in opposite directions between two files, both started while the
// files are held: each takes its two locks in the same order as the other
// (both wait for the same file first), so neither can hold one file while
// it waits for the other's.
TEST(SharedUse, OppositeMergesAtOnceBothFinish) {
    TempDir d, o;
    WriteFile(d / "a.dat", MapBytes(20, 10, [](int x, int y) { return Varied(uint32_t(x * 10 + y)); }));
    WriteFile(d / "b.dat", MapBytes(20, 10, [](int x, int y) { return Varied(uint32_t(x * 10 + y + 5)); }));
    int held_a = open((d / "a.dat").c_str(), O_RDWR | O_CLOEXEC);
    int held_b = open((d / "b.dat").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(TryLockMap(held_a, MapLock::exclusive));
    ASSERT_TRUE(TryLockMap(held_b, MapLock::exclusive));
    Started ab = Start(d.path, "mergeblk", {"a.dat", "b.dat", "0", "0", "0", "0", "20", "10"}, o / "ab");
    Started ba = Start(d.path, "mergeblk", {"b.dat", "a.dat", "0", "0", "0", "0", "20", "10"}, o / "ba");
    std::string first_ab, first_ba;
    ASSERT_TRUE(Eventually([&] {
        first_ab = ReadFile(ab.out);
        first_ba = ReadFile(ba.out);
        return first_ab.find("waiting") != std::string::npos && first_ba.find("waiting") != std::string::npos;
    }));
    EXPECT_EQ(first_ab.substr(MERGE_BANNER.size()), first_ba.substr(MERGE_BANNER.size()));
    close(held_a);
    close(held_b);
    EXPECT_EQ(Wait(ab), 0) << ReadFile(ab.out);
    EXPECT_EQ(Wait(ba), 0) << ReadFile(ba.out);
}

// A merge killed part-way leaves its record: the next programs say so, and
// the same command again gives the bytes of an uninterrupted run and removes
// the record.
TEST(SharedUse, KilledMergeIsFoundAndFinishedByRunningItAgain) {
    const int W = 1024, H = 1024;
    std::string src = MapBytes(W, H, [](int x, int y) { return Varied(uint32_t(x * 3 + y * 5)); });
    std::string dst = MapBytes(W, H, [](int x, int y) { return Varied(uint32_t(x * 7 + y)); });
    const std::vector<std::string> args{"a.dat", "vxmap.dat", "0", "0", "0", "0", "1024", "1024"};

    TempDir whole, d, o;
    for (const TempDir* t : {&whole, &d}) {
        WriteFile(*t / "a.dat", src);
        WriteFile(*t / "vxmap.dat", dst);
        PutFileCopy(t->path);
    }
    RunResult once = RunProgramIn(whole.path, "mergeblk", args);
    ASSERT_EQ(once.status, 0);

    Started s = Start(d.path, "mergeblk", args, o / "out");
    ASSERT_TRUE(Eventually([&] { return !RecordsIn(d.path).empty(); }));
    kill(s.pid, SIGKILL);
    Wait(s);
    std::string command = "mergeblk a.dat vxmap.dat 0 0 0 0 1024 1024";
    std::string note = "'vxmap.dat' holds an unfinished merge (" + command + "): run it again to finish it\n";
    RunResult hunt = RunProgramIn(d.path, "huntgrid", {"3", "vxmap.dat"});
    EXPECT_EQ(hunt.out.find("\rSearching for '3'...\n\n" + note), hunt.out.find("\rSearching")) << hunt.out;
    EXPECT_NE(hunt.out.find(note), std::string::npos);

    RunResult again = RunProgramIn(d.path, "mergeblk", args);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out.substr(0, MERGE_BANNER.size() + note.size()), MERGE_BANNER + note);
    EXPECT_EQ(FirstDifference(ReadFile(d / "vxmap.dat"), ReadFile(whole / "vxmap.dat")), -1);
    EXPECT_EQ(FirstDifference(ReadFile(d / "error.lst"), ReadFile(whole / "error.lst")), -1);
    EXPECT_TRUE(RecordsIn(d.path).empty());
    RunResult later = RunProgramIn(d.path, "huntgrid", {"3", "vxmap.dat"});
    EXPECT_EQ(later.out.find("unfinished"), std::string::npos);
}

// A run stopped after any number of columns, run again, leaves what one
// uninterrupted run leaves, in each mode: the stopped state is made here by
// the same merge over the first columns, with the record left beside it.
TEST(SharedUse, MergeRunAgainAfterAStopEqualsOneRun) {
    const int W = 40, H = 30;
    std::string src = MapBytes(W, H, [](int x, int y) {
        square s = Varied(uint32_t(x * 31 + y));
        if ((x + y) % 9 == 0) s.bui |= 0x40;  // the reserved bit, dropped by a merge
        if ((x * y) % 11 == 1) s.item[2] = int16_t(-5 - x);
        return s;
    });
    std::string dst = MapBytes(W, H, [](int x, int y) {
        square s = Varied(uint32_t(x * 13 + y * 3));
        if ((x + 2 * y) % 7 == 0) s = square{0, 0, {int16_t(1000 + y % 40), int16_t(y % 40), 0}};  // c + 1000, c
        if ((x + y) % 5 == 0) s.item[0] = 0;  // a gap before the other items
        return s;
    });
    for (const char* mode : {"", "over", "crck"}) {
        for (int stopped_after : {0, 7, 23}) {
            SCOPED_TRACE(std::string(mode) + " after " + std::to_string(stopped_after));
            auto args = [&](int width) {
                std::vector<std::string> v{"a.dat", "vxmap.dat", "3", "2", "5", "0", std::to_string(width), "28"};
                if (*mode) v.push_back(mode);
                return v;
            };
            TempDir whole, d;
            for (const TempDir* t : {&whole, &d}) {
                WriteFile(*t / "a.dat", src);
                WriteFile(*t / "vxmap.dat", dst);
            }
            RunResult once = RunProgramIn(whole.path, "mergeblk", args(34));
            ASSERT_EQ(once.status, 0);
            if (stopped_after > 0) {
                ASSERT_EQ(RunProgramIn(d.path, "mergeblk", args(stopped_after)).status, 0);
            }
            std::vector<std::string> full = args(34);
            WriteFile(d / "vxmap.dat.merging", RecordFor(d.path, full));
            RunResult again = RunProgramIn(d.path, "mergeblk", full);
            EXPECT_EQ(again.status, 0);
            EXPECT_NE(again.out.find("holds an unfinished merge"), std::string::npos);
            EXPECT_EQ(again.out.substr(again.out.find('\n', MERGE_BANNER.size()) + 1),
                      once.out.substr(MERGE_BANNER.size()));
            EXPECT_EQ(FirstDifference(ReadFile(d / "vxmap.dat"), ReadFile(whole / "vxmap.dat")), -1);
            EXPECT_EQ(ReadFile(d / "error.lst"), ReadFile(whole / "error.lst"));
            EXPECT_TRUE(RecordsIn(d.path).empty());
        }
    }
}

// A block merged onto itself within one file has changed its own source
// when it stopped: running it again would not finish it, so it is refused.
// A record of another command is kept: that merge is still unfinished.
TEST(SharedUse, RecordsThatARunAgainCannotFinishOrDoesNotOwn) {
    std::string db = MapBytes(20, 10, [](int x, int y) { return Varied(uint32_t(x * 10 + y)); });
    TempDir d;
    WriteFile(d / "m.dat", db);
    const std::vector<std::string> args{"m.dat", "m.dat", "0", "0", "2", "1", "10", "5", "over"};
    const std::string record = RecordFor(d.path, args);
    WriteFile(d / "m.dat.merging", record);
    RunResult r = RunProgramIn(d.path, "mergeblk", args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("'m.dat' holds an unfinished merge of a block onto itself, which running it again cannot "
                         "finish: restore the database from its backup\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(ReadFile(d / "m.dat") == db);
    EXPECT_EQ(ReadFile(d / "m.dat.merging"), record);

    const std::string other = d.path + "\nmergeblk x.dat m.dat 0 0 0 0 1 1\n";
    WriteFile(d / "m.dat.merging", other);
    r = RunProgramIn(d.path, "mergeblk", {"m.dat", "m.dat", "0", "0", "10", "5", "10", "5", "over"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(d / "m.dat.merging"), other);
    EXPECT_EQ(RecordsIn(d.path), std::vector<std::string>{d / "m.dat.merging"});
}

// A block onto itself within one file, stopped before its first write (its
// record says so), is simply run again; one that may have written is refused.
TEST(SharedUse, SelfOverlappingMergeStoppedBeforeWritingRunsAgain) {
    std::string db = MapBytes(20, 10, [](int x, int y) { return Varied(uint32_t(x * 10 + y)); });
    TempDir whole, d;
    WriteFile(whole / "m.dat", db);
    const std::vector<std::string> args{"m.dat", "m.dat", "0", "0", "2", "1", "10", "5", "over"};
    ASSERT_EQ(RunProgramIn(whole.path, "mergeblk", args).status, 0);
    char real[4096];
    ASSERT_NE(realpath(d.path.c_str(), real), nullptr);
    const std::string identity =
        std::string(real) + "\nmergeblk m.dat m.dat 0 0 2 1 10 5 over\n" + real + "/m.dat\n" + real + "/m.dat\n";
    for (bool written : {false, true}) {
        SCOPED_TRACE(written ? "written" : "not written");
        WriteFile(d / "m.dat", db);
        OwnRecord r;
        std::string error;
        ASSERT_TRUE(FindOwnRecord(d / "m.dat", identity, r, &error)) << error;
        ASSERT_TRUE(WriteOwnRecord(r, written, &error)) << error;
        RunResult again = RunProgramIn(d.path, "mergeblk", args);
        EXPECT_EQ(again.status, written ? 1 : 0) << again.out;
        if (written) {
            EXPECT_NE(again.out.find("which running it again cannot finish"), std::string::npos) << again.out;
            EXPECT_TRUE(ReadFile(d / "m.dat") == db);
            EXPECT_EQ(RecordsIn(d.path), std::vector<std::string>{r.path});
        } else {
            EXPECT_TRUE(ReadFile(d / "m.dat") == ReadFile(whole / "m.dat"));
            EXPECT_TRUE(RecordsIn(d.path).empty());
        }
    }
}

// The command of a record: its second line.
std::string CommandOf(const std::string& record) {
    std::string text = ReadFile(record);
    size_t start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}

bool HasRecordOf(const std::string& dir, const std::string& command) {
    for (const std::string& r : RecordsIn(dir))
        if (CommandOf(r) == command) return true;
    return false;
}

size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
}

// Two merges of other blocks into one map, each killed at a moment of
// chance, beside a record of a third command: a run that has changed a
// square has its own record, every record is named by the next run, and
// running each again finishes both and leaves only the third's record.
TEST(SharedUse, TwoKilledMergesBesideAForeignRecordAreEachFoundAndFinished) {
    const int W = 1024, H = 1024;
    const std::string src = MapBytes(W, H, [](int x, int y) { return Varied(uint32_t(x * 3 + y * 5)); });
    const std::string dst = MapBytes(W, H, [](int x, int y) { return Varied(uint32_t(x * 7 + y)); });
    const std::vector<std::string> a{"a.dat", "t.dat", "0", "0", "0", "0", "512", "1024"};
    const std::vector<std::string> b{"a.dat", "t.dat", "512", "0", "512", "0", "512", "1024"};
    const std::string command_a = "mergeblk a.dat t.dat 0 0 0 0 512 1024";
    const std::string command_b = "mergeblk a.dat t.dat 512 0 512 0 512 1024";
    const std::string foreign = "/elsewhere\nmergeblk x.dat t.dat 0 0 0 0 1 1\n";
    TempDir whole;
    WriteFile(whole / "a.dat", src);
    WriteFile(whole / "t.dat", dst);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunProgramIn(whole.path, "mergeblk", a).status, 0);
    ASSERT_EQ(RunProgramIn(whole.path, "mergeblk", b).status, 0);
    // The moments of the kills span a run, its start and its end included.
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const unsigned most = unsigned(span.count() * 6 / 10) + 1;
    const std::string merged = ReadFile(whole / "t.dat");

    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 chance(seed);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        TempDir d, o;
        WriteFile(d / "a.dat", src);
        WriteFile(d / "t.dat", dst);
        WriteFile(d / "t.dat.merging", foreign);
        PutFileCopy(d.path);
        for (const auto* run : {&a, &b}) {
            const std::string before = ReadFile(d / "t.dat");
            Started s = Start(d.path, "mergeblk", *run, o / "out");
            std::this_thread::sleep_for(std::chrono::microseconds(chance() % most));
            kill(s.pid, SIGKILL);
            const bool killed = Wait(s) == 128 + SIGKILL;
            const std::string& command = run == &a ? command_a : command_b;
            if (killed && !HasRecordOf(d.path, command)) {  // not begun, or stopped after its last step
                // The run's block is whole columns: one stretch of the file.
                const size_t from = HEADER_BYTES + (run == &a ? 0 : 512u * H * SQUARE_BYTES),
                             n = 512u * H * SQUARE_BYTES;
                const std::string done = before.substr(0, from) + merged.substr(from, n) + before.substr(from + n);
                const std::string now = ReadFile(d / "t.dat");
                EXPECT_TRUE(now == before || now == done) << command;
            }
        }
        const bool left_a = HasRecordOf(d.path, command_a), left_b = HasRecordOf(d.path, command_b);
        RunResult again_a = RunProgramIn(d.path, "mergeblk", a);
        EXPECT_EQ(again_a.status, 0) << again_a.out;
        EXPECT_EQ(Count(again_a.out, "holds an unfinished merge"), 1u + left_a + left_b) << again_a.out;
        EXPECT_EQ(Count(again_a.out, "(" + command_b + ")"), size_t(left_b)) << again_a.out;
        RunResult hunt = RunProgramIn(d.path, "huntgrid", {"3", "t.dat"});
        EXPECT_EQ(Count(hunt.out, "holds an unfinished merge"), 1u + left_b) << hunt.out;
        RunResult again_b = RunProgramIn(d.path, "mergeblk", b);
        EXPECT_EQ(again_b.status, 0) << again_b.out;
        EXPECT_EQ(FirstDifference(ReadFile(d / "t.dat"), merged), -1);
        EXPECT_EQ(RecordsIn(d.path), std::vector<std::string>{d / "t.dat.merging"});
        EXPECT_EQ(ReadFile(d / "t.dat.merging"), foreign);
    }
}

// A merge through a symbolic link in another folder or through a hard
// link, stopped by a write that fails, is named by programs that open the
// map by its own name, and its record goes once it is run again; a record
// that is a FIFO is named and never waited on.
TEST(SharedUse, RecordsAreFoundThroughLinksAndAFifoNeverStallsAnyone) {
    const std::string src = MapBytes(400, 400, [](int x, int y) { return Varied(uint32_t(x * 400 + y)); });
    const std::string dst = EmptyMap(400, 400);
    for (const char* name : {"other/sym.dat", "hard.dat"}) {
        SCOPED_TRACE(name);
        TempDir d;
        WriteFile(d / "a.dat", src);
        WriteFile(d / "vxmap.dat", dst);
        PutFileCopy(d.path);
        ASSERT_EQ(mkdir((d / "other").c_str(), 0777), 0);
        ASSERT_EQ(symlink("../vxmap.dat", (d / "other/sym.dat").c_str()), 0);
        ASSERT_EQ(link((d / "vxmap.dat").c_str(), (d / "hard.dat").c_str()), 0);
        const std::vector<std::string> args{"a.dat", name, "0", "0", "0", "0", "400", "400"};
        {
            FileSizeLimit limit(src.size() / 2);
            ASSERT_EQ(RunProgramIn(d.path, "mergeblk", args).status, 1);
        }
        const std::string note = "holds an unfinished merge (mergeblk a.dat " + std::string(name) + " 0 0 0 0 400 400)";
        for (const std::vector<std::string>& reader : {std::vector<std::string>{"huntgrid", "3", "vxmap.dat"},
                                                       std::vector<std::string>{"dumpgrid", "vxmap.dat"}}) {
            RunResult r = RunProgramIn(d.path, reader[0], {reader.begin() + 1, reader.end()});
            EXPECT_NE((r.out + r.err).find("'vxmap.dat' " + note), std::string::npos) << reader[0] << r.out << r.err;
        }
        RunResult again = RunProgramIn(d.path, "mergeblk", args);
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_NE(again.out.find(note), std::string::npos) << again.out;
        EXPECT_TRUE(RecordsIn(d.path).empty());
        EXPECT_TRUE(RecordsIn(d / "other").empty());
    }
    TempDir d;
    WriteFile(d / "a.dat", src);
    WriteFile(d / "vxmap.dat", dst);
    PutFileCopy(d.path);
    ASSERT_EQ(mkfifo((d / "vxmap.dat.merging").c_str(), 0666), 0);
    const std::string line =
        "'vxmap.dat' holds an unfinished merge: its record '" + d.path + "/vxmap.dat.merging' is not a regular file\n";
    RunResult merge =
        RunProgramIn(d.path, "mergeblk", {"a.dat", "vxmap.dat", "0", "0", "0", "0", "400", "400"}, "", 20);
    EXPECT_EQ(merge.status, 0) << merge.out;
    EXPECT_EQ(merge.out.substr(MERGE_BANNER.size(), line.size()), line);
    RunResult hunt = RunProgramIn(d.path, "huntgrid", {"3", "vxmap.dat"}, "", 20);
    EXPECT_NE(hunt.out.find(line), std::string::npos) << hunt.out;
    EXPECT_EQ(RecordsIn(d.path), std::vector<std::string>{d / "vxmap.dat.merging"});
}

// The record is the command, not the path to the program: a merge stopped
// when run by its full path is finished, and its record removed, by the
// same command run through another path to the program.
TEST(SharedUse, ARecordIsTheCommandWhateverThePathToTheProgram) {
    const std::string src = MapBytes(400, 400, [](int x, int y) { return Varied(uint32_t(x * 400 + y)); });
    TempDir d, bin, whole;
    WriteFile(d / "a.dat", src);
    WriteFile(d / "b.dat", EmptyMap(400, 400));
    WriteFile(whole / "a.dat", src);
    WriteFile(whole / "b.dat", EmptyMap(400, 400));
    const std::vector<std::string> args{"a.dat", "b.dat", "0", "0", "0", "0", "400", "400"};
    ASSERT_EQ(RunProgramIn(whole.path, "mergeblk", args).status, 0);
    {
        FileSizeLimit limit(src.size() / 2);
        ASSERT_EQ(RunProgramIn(d.path, "mergeblk", args).status, 1);
    }
    ASSERT_EQ(RecordsIn(d.path).size(), 1u);
    EXPECT_EQ(CommandOf(RecordsIn(d.path)[0]), "mergeblk a.dat b.dat 0 0 0 0 400 400");
    ASSERT_EQ(symlink(BinPath("mergeblk").c_str(), (bin / "mergeblk").c_str()), 0);
    const std::string again = "cd " + d.path + " && PATH=" + bin.path + " mergeblk a.dat b.dat 0 0 0 0 400 400 >out";
    ASSERT_EQ(std::system(again.c_str()), 0) << ReadFile(d / "out");
    EXPECT_NE(ReadFile(d / "out").find("holds an unfinished merge (mergeblk a.dat b.dat"), std::string::npos);
    EXPECT_TRUE(RecordsIn(d.path).empty());
    EXPECT_EQ(FirstDifference(ReadFile(d / "b.dat"), ReadFile(whole / "b.dat")), -1);
}

}  // namespace

}  // namespace vexmoor
