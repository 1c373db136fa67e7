#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "fileio.h"
#include "maplock.h"
#include "mergerecord.h"
#include "run_program.h"
#include "stdfiles.h"

namespace vexmoor {

namespace {

int OpenRw(const std::string& name) { return open(name.c_str(), O_RDWR | O_CREAT, 0644); }

// Two open files of one name conflict like two programs do: that is the lock
// kind that stays with the open file.
TEST(MapLocks, SharedLocksMeetExclusiveOnesRefused) {
    TempDir d;
    const std::string f = d / "D.dat";
    struct Case {
        MapLock held, wanted;
        bool granted;
    } cases[] = {
        {MapLock::shared, MapLock::shared, true},
        {MapLock::shared, MapLock::exclusive, false},
        {MapLock::exclusive, MapLock::shared, false},
        {MapLock::exclusive, MapLock::exclusive, false},
    };
    for (const Case& c : cases) {
        int a = OpenRw(f), b = OpenRw(f);
        ASSERT_TRUE(TryLockMap(a, c.held));
        EXPECT_EQ(TryLockMap(b, c.wanted), c.granted) << int(c.held) << " " << int(c.wanted);
        close(a);
        // Closing the holder's file releases its lock.
        EXPECT_TRUE(TryLockMap(b, MapLock::exclusive));
        close(b);
    }
}

TEST(MapLocks, ClosingAnotherDescriptorOfTheFileKeepsTheLock) {
    TempDir d;
    const std::string f = d / "D.dat";
    int held = OpenRw(f);
    ASSERT_TRUE(TryLockMap(held, MapLock::exclusive));
    close(OpenRw(f));  // a plain open and close, as any library call might do
    pid_t child = fork();
    if (child == 0) {
        int fd = open(f.c_str(), O_RDONLY);
        _exit(TryLockMap(fd, MapLock::shared) ? 0 : 7);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 7);
    close(held);
}

TEST(MapLocks, BoundedWaitGivesUpNamingTheFile) {
    TempDir d;
    const std::string f = d / "D.dat";
    int held = OpenRw(f), mine = OpenRw(f);
    ASSERT_TRUE(TryLockMap(held, MapLock::exclusive));
    std::string error;
    EXPECT_FALSE(LockMapWithin(mine, MapLock::shared, 100, "D.dat", &error));
    EXPECT_EQ(error, "'D.dat' is in use by another program");
    // Released during the wait: granted.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        close(held);
    });
    EXPECT_TRUE(LockMapWithin(mine, MapLock::exclusive, 5000, "D.dat", &error));
    release.join();
    close(mine);
}

TEST(MapLocks, ToolsSayOnceThatTheyWaitThenGetTheLock) {
    TempDir d;
    const std::string f = d / "D.dat";
    int held = OpenRw(f), mine = OpenRw(f);
    ASSERT_TRUE(TryLockMap(held, MapLock::shared));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        close(held);
    });
    testing::internal::CaptureStdout();
    bool locked = LockMapWaiting(mine, MapLock::exclusive, "D.dat", stdout);
    std::string out = testing::internal::GetCapturedStdout();
    release.join();
    EXPECT_TRUE(locked);
    EXPECT_EQ(out, "'D.dat' is in use by another program: waiting\n");
    close(mine);
    // Free at once: nothing is said.
    int other = OpenRw(f);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LockMapWaiting(other, MapLock::shared, "D.dat", stdout));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    close(other);
}

TEST(StandardFiles, ClosedOnesBecomeDevNullBeforeAnythingElse) {
    pid_t child = fork();
    if (child == 0) {
        close(0);
        close(2);
        OpenStandardFiles();
        int next = open("/dev/null", O_RDONLY);  // the program's first own file
        struct stat in, err, null;
        stat("/dev/null", &null);
        bool ok = fstat(0, &in) == 0 && fstat(2, &err) == 0 && in.st_rdev == null.st_rdev &&
                  err.st_rdev == null.st_rdev && next > 2;
        _exit(ok ? 0 : 9);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MergeRecord, WrittenReadAsTheLineAndRemoved) {
    TempDir d;
    const std::string db = d / "vxmap.dat";
    EXPECT_EQ(UnfinishedMergeLine(db), "");
    std::string error;
    ASSERT_TRUE(WriteMergeRecord(db, "mergeblk a.dat vxmap.dat 0 0 10 10 40 30", &error)) << error;
    std::string text = ReadFile(db + ".merging");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(text, std::string(cwd) + "\nmergeblk a.dat vxmap.dat 0 0 10 10 40 30\n");
    EXPECT_EQ(text, MergeRecordText("mergeblk a.dat vxmap.dat 0 0 10 10 40 30"));
    EXPECT_EQ(UnfinishedMergeLine(db), "'" + db +
                                           "' holds an unfinished merge (mergeblk a.dat vxmap.dat 0 0 10 10 40 30): "
                                           "run it again to finish it");
    EXPECT_TRUE(RemoveMergeRecord(db));
    EXPECT_EQ(UnfinishedMergeLine(db), "");
    EXPECT_TRUE(RemoveMergeRecord(db));  // none left is what was wanted

    // A record written by hand: its control codes never reach the terminal.
    WriteFile(db + ".merging", "/x\nmergeblk \x1b]0;owned\x07 \xc2\x9b" "2J b.dat\r\n");
    EXPECT_EQ(UnfinishedMergeLine(db), "'" + db + "' holds an unfinished merge (mergeblk ?]0;owned? ?2J b.dat?): "
                                                  "run it again to finish it");
}

TEST(MergeRecord, CommandLineIsTypedAgainAsIs) {
    const char* plain[] = {"mergeblk", "a.dat", "../maps/vx-1.dat", "0", "-3", "over"};
    EXPECT_EQ(CommandLineText(6, const_cast<char**>(plain)), "mergeblk a.dat ../maps/vx-1.dat 0 -3 over");
    const char* odd[] = {"mergeblk", "my map.dat", "it's", "", "$x;rm"};
    EXPECT_EQ(CommandLineText(5, const_cast<char**>(odd)), "mergeblk 'my map.dat' 'it'\\''s' '' '$x;rm'");
}

TEST(Flush, FilesFoldersAndPipes) {
    TempDir d;
    int fd = OpenRw(d / "f");
    EXPECT_TRUE(FlushFile(fd));
    close(fd);
    EXPECT_TRUE(FlushFolderOf(d / "f"));
    EXPECT_FALSE(FlushFolderOf(d / "missing/f"));
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    EXPECT_TRUE(FlushFile(p[1]));  // nothing to flush is no failure
    close(p[0]);
    close(p[1]);
    EXPECT_FALSE(FlushFile(-1));
}

}  // namespace

}  // namespace vexmoor
