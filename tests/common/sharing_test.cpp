/*
 * Checks what programs working on the same map rely on: file locks, standard descriptors, records
 * of unfinished merges and flushing to disk. The lock tests open one file several times, since
 * each open counts as a separate holder. A merge record is looked up by the run's identity,
 * written, found again by a later lookup and at last removed, and the warning lines are compared
 * along the way. Child processes are used where a test must close standard files, change user or
 * act as another program, and they report through their exit status or a pipe.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fileio.h"
#include "maplock.h"
#include "mergerecord.h"
#include "run_program.h"
#include "sidefiles.h"
#include "stdfiles.h"

namespace vexmoor {

namespace {

// Each call makes a new open file, even for the same name, which is why two results can conflict
// within one process. The caller closes the descriptor.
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

// Classic POSIX record locks vanish as soon as the process closes any descriptor of the file. This
// test fails if the map lock is ever changed to that kind.
TEST(MapLocks, ClosingAnotherDescriptorOfTheFileKeepsTheLock) {
    TempDir d;
    const std::string f = d / "D.dat";
    int held = OpenRw(f);
    ASSERT_TRUE(TryLockMap(held, MapLock::exclusive));
    close(OpenRw(f));  // a plain open and close, as any library call might do
    pid_t child = fork();
    if (child == 0) {
        // The inherited descriptor shares the parent's open file and so its lock; only a fresh
        // open competes with it. Exit status 7 means refused, the wanted result.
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
        // The delay lets the call below start waiting first, and it is far shorter than that
        // call's limit of 5000 ms.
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
        // Long enough for the other side to find the lock taken and print its message before the
        // release.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        close(held);
    });
    testing::internal::CaptureStdout();
    bool locked = LockMapWaiting(mine, MapLock::exclusive, "D.dat", stdout);
    // Capturing ends before the checks, so that a failure message goes to the real output.
    std::string out = testing::internal::GetCapturedStdout();
    release.join();
    EXPECT_TRUE(locked);
    EXPECT_EQ(out, "'D.dat' is in use by another program: waiting\n");
    // This descriptor still holds the exclusive lock; left open, it would keep the shared lock
    // below waiting.
    close(mine);
    // Free at once: nothing is said.
    int other = OpenRw(f);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LockMapWaiting(other, MapLock::shared, "D.dat", stdout));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    close(other);
}

// Runs in a child because closing descriptors 0 and 2 would take them from the test program
// itself.
TEST(StandardFiles, ClosedOnesBecomeDevNullBeforeAnythingElse) {
    pid_t child = fork();
    if (child == 0) {
        close(0);
        close(2);
        OpenStandardFiles();
        // open returns the lowest free number, so this would be 0 or 2 if either had been left
        // closed, and later output to standard error could land in the program's own file.
        int next = open("/dev/null", O_RDONLY);  // the program's first own file
        struct stat in, err, null;
        stat("/dev/null", &null);
        // st_rdev identifies the device behind a special file, so equal values mean that the
        // descriptor is /dev/null.
        bool ok = fstat(0, &in) == 0 && fstat(2, &err) == 0 && in.st_rdev == null.st_rdev &&
                  err.st_rdev == null.st_rdev && next > 2;
        _exit(ok ? 0 : 9);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The expected warning for a record with a readable command; it must match the program's wording
// exactly.
std::string Note(const std::string& db, const std::string& command) {
    return "'" + db + "' holds an unfinished merge (" + command + "): run it again to finish it";
}

// The casts only fit the usual main signature. The list has no closing null pointer, so the count
// alone marks its end.
std::string Identity(const char* program, std::vector<const char*> argv, const std::vector<std::string>& files) {
    return RunIdentity(program, int(argv.size()), const_cast<char**>(argv.data()), files);
}

// Each run keeps its own record, found by its command whatever the
// program's path, and removes only its own.
TEST(MergeRecord, EachRunHasItsOwnRecordFoundByItsCommand) {
    TempDir d;
    const std::string db = d / "vxmap.dat";
    WriteFile(db, "map");
    WriteFile(d / "a.dat", "map");
    EXPECT_EQ(UnfinishedMergeLine(db), "");
    const std::string id =
        Identity("mergeblk", {"/usr/bin/mergeblk", "a.dat", db.c_str(), "0", "0", "10", "10"}, {d / "a.dat", db});
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char real[4096];
    // The identity holds resolved paths, while the temporary folder's own path may run through a
    // symbolic link.
    ASSERT_NE(realpath(d.path.c_str(), real), nullptr);
    // The layout is the working directory, the command line with the program's folder removed,
    // then one resolved path per line for each file. The arguments themselves stay as typed.
    EXPECT_EQ(id,
              std::string(cwd) + "\nmergeblk a.dat " + db + " 0 0 10 10\n" + real + "/a.dat\n" + real + "/vxmap.dat\n");
    EXPECT_EQ(id, Identity("mergeblk", {"mergeblk", "a.dat", db.c_str(), "0", "0", "10", "10"}, {d / "a.dat", db}));

    OwnRecord one, two;
    std::string error;
    // The lookup also fills in the path when no record is found, and the write below uses it.
    ASSERT_TRUE(FindOwnRecord(db, id, one, &error)) << error;
    EXPECT_FALSE(one.found);
    // Opening a FIFO for writing blocks until a reader comes, so a writer that simply opened this
    // name would hang.
    ASSERT_EQ(mkfifo((one.path + ".new").c_str(), 0666), 0);  // never opened, never waited on
    ASSERT_TRUE(WriteOwnRecord(one, false, &error)) << error;
    EXPECT_EQ(ReadFile(one.path), id + "written: no\n");
    // Only the numbers differ from the first command, yet that must be enough for a separate
    // record.
    const std::string other = Identity("mergeblk", {"mergeblk", "a.dat", db.c_str(), "5", "5", "1", "1"}, {db});
    ASSERT_TRUE(FindOwnRecord(db, other, two, &error)) << error;
    EXPECT_FALSE(two.found);
    ASSERT_TRUE(WriteOwnRecord(two, true, &error)) << error;
    EXPECT_NE(one.path, two.path);
    EXPECT_EQ(UnfinishedMergeLines(db).size(), 2u);

    OwnRecord again;
    ASSERT_TRUE(FindOwnRecord(db, id, again, &error)) << error;
    EXPECT_TRUE(again.found);
    EXPECT_FALSE(again.written);
    EXPECT_EQ(again.path, one.path);
    EXPECT_TRUE(RemoveOwnRecord(again));
    EXPECT_EQ(UnfinishedMergeLines(db), std::vector<std::string>{Note(db, "mergeblk a.dat " + db + " 5 5 1 1")});
    EXPECT_TRUE(RemoveOwnRecord(two));
    EXPECT_TRUE(RemoveOwnRecord(two));  // none left is what was wanted
    EXPECT_EQ(UnfinishedMergeLine(db), "");
}

// Every name of the map finds its records: a symbolic link (the record
// lies beside the real path) and a hard link in the same folder.
TEST(MergeRecord, FoundThroughSymbolicAndHardLinks) {
    TempDir d;
    const std::string db = d / "vxmap.dat";
    WriteFile(db, "map");
    ASSERT_EQ(mkdir((d / "other").c_str(), 0777), 0);
    // The target is relative to the link's own folder, so it leads from "other" back to the map.
    ASSERT_EQ(symlink("../vxmap.dat", (d / "other/sym.dat").c_str()), 0);
    ASSERT_EQ(link(db.c_str(), (d / "hard.dat").c_str()), 0);
    for (const std::string& written_as : {d / "other/sym.dat", d / "hard.dat"}) {
        SCOPED_TRACE(written_as);
        OwnRecord r;
        std::string error;
        ASSERT_TRUE(FindOwnRecord(written_as, Identity("mergeblk", {"mergeblk", "x"}, {written_as}), r, &error));
        ASSERT_TRUE(WriteOwnRecord(r, true, &error)) << error;
        // The record is written through one name and looked up through all three; the warning
        // repeats the name asked for, not the one used for writing.
        for (const std::string& name : {db, d / "other/sym.dat", d / "hard.dat"})
            EXPECT_EQ(UnfinishedMergeLine(name), Note(name, "mergeblk x")) << name;
        EXPECT_TRUE(RemoveOwnRecord(r));
        EXPECT_EQ(UnfinishedMergeLine(db), "");
    }
}

// Records written by others: each counts, is never waited on, and what it
// says reaches the terminal without its control codes.
TEST(MergeRecord, ForeignRecordsCountAndAreShownSafely) {
    TempDir d;
    const std::string db = d / "vxmap.dat";
    WriteFile(db, "map");
    const std::string older = db + ".merging";
    // The literal is split because a hex escape takes in every hex digit after it: "\x9b2" would
    // be read as one escape. C2 9B is a single control character in UTF-8 and gives one question
    // mark, a lone 9B gives another, and the accented letter passes unchanged.
    WriteFile(older,
              "/x\nmergeblk \x1b]0;owned\x07 \xc2\x9b"
              "2J \x9b \xc3\xa9 b.dat\r\n");
    EXPECT_EQ(UnfinishedMergeLine(db), Note(db, "mergeblk ?]0;owned? ?2J ? \xc3\xa9 b.dat?"));
    WriteFile(older, "");
    EXPECT_EQ(UnfinishedMergeLine(db), "'" + db + "' holds an unfinished merge: its record '" + older + "' is empty");
    // The length is given because the text contains a zero byte, which would otherwise end it.
    // There is no second line, where the command would stand.
    WriteFile(older, std::string("\x7f\x00\xff binary", 10));
    EXPECT_EQ(UnfinishedMergeLine(db),
              "'" + db + "' holds an unfinished merge: its record '" + older + "' names no command");
    unlink(older.c_str());
    ASSERT_EQ(mkfifo(older.c_str(), 0666), 0);
    EXPECT_EQ(UnfinishedMergeLine(db),
              "'" + db + "' holds an unfinished merge: its record '" + older + "' is not a regular file");
    unlink(older.c_str());
    // The target is a regular file, so the expected answer shows that the link itself is judged
    // and not followed.
    ASSERT_EQ(symlink("/etc/passwd", older.c_str()), 0);
    EXPECT_EQ(UnfinishedMergeLine(db),
              "'" + db + "' holds an unfinished merge: its record '" + older + "' is not a regular file");
    unlink(older.c_str());
    WriteFile(older, "/x\nmergeblk a b\n");
    chmod(older.c_str(), 0);
    const std::string unreadable =
        "'" + db + "' holds an unfinished merge: its record '" + older + "' cannot be read (Permission denied)";
    if (access(older.c_str(), R_OK) != 0) {
        EXPECT_EQ(UnfinishedMergeLine(db), unreadable);
        return;
    }
    // Root reads a file of mode 000: the line is had as the user nobody.
    chmod(d.path.c_str(), 0755);
    // Carries the child's line back, as an exit status is too small for text.
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        // The group goes first: once the user is no longer root, the process may not change its
        // group. Status 3 tells the parent to skip the test.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const std::string line = UnfinishedMergeLine(db);
        _exit(write(answer[1], line.data(), line.size()) == ssize_t(line.size()) ? 0 : 4);
    }
    // While the parent kept its own write end open, the read loop below would never see the end of
    // the data.
    close(answer[1]);
    std::string line;
    char buf[512];
    for (ssize_t n; (n = read(answer[0], buf, sizeof buf)) > 0;) line.append(buf, size_t(n));
    close(answer[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become the user nobody";
    EXPECT_EQ(line, unreadable);
}

TEST(MergeRecord, CommandLineIsTypedAgainAsIs) {
    const char* plain[] = {"mergeblk", "a.dat", "../maps/vx-1.dat", "0", "-3", "over"};
    EXPECT_EQ(CommandLineText(6, const_cast<char**>(plain)), "mergeblk a.dat ../maps/vx-1.dat 0 -3 over");
    // A quote inside single quotes is written by closing them, adding an escaped quote and opening
    // them again. The empty argument needs '' or it would disappear when the line is typed again.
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
    // fsync reports an error for a pipe, which has no storage behind it; that must count as
    // success, unlike the invalid descriptor below.
    EXPECT_TRUE(FlushFile(p[1]));  // nothing to flush is no failure
    close(p[0]);
    close(p[1]);
    EXPECT_FALSE(FlushFile(-1));
}

}  // namespace

}  // namespace vexmoor
