/*
 * Opens real files in temporary directories and checks what OpenMapFor and OpenMergePair make of
 * them. The first tests cover content and file type: a map is accepted or refused with a one-line
 * message, and its bytes stay as they were. The later ones take an exclusive lock through a second
 * descriptor, then see which uses give up, go ahead unlocked or wait. Where a use waits, a thread
 * makes the call while the main thread renames a new file over the name and then closes the
 * holder, in that order.
 */
#include "mapaccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "files.h"

namespace vexmoor {

namespace {

struct TrustCase {
    const char* what;
    std::string bytes;
    // Only a part of the expected message: the loop searches for it anywhere in m.error, so a row
    // may leave out the start of the sentence.
    std::string problem;  // empty: trusted
};

// A map needs 4 bytes of header and 8 for each square, so 13 x 6 gives 4 + 8 * 78 = 628. The zero
// and negative rows have exactly the length their header works out to (-13 * -6 is 78 too), so a
// comparison of lengths alone would accept them; the sign of the sizes has to be checked as well.
TEST(OpenMapFor, TrustsOnlyAWholeMapOfPositiveSizes) {
    const TrustCase cases[] = {
        {"smallest editor map", Map(13, 6), ""},
        {"one square", Map(1, 1), ""},
        {"tall map", Map(1, 300), ""},
        {"empty", "", "is damaged: no map header"},
        {"half a header", std::string("\x06\x00\x0D", 3), "is damaged: no map header"},
        {"header only", MapWith(6, 13, 0),
         "is damaged: its header gives 13 x 6 squares (628 bytes), the file has 4 bytes"},
        {"zero width", MapWith(6, 0, 0), "is damaged: its header gives 0 x 6 squares"},
        {"zero height", MapWith(0, 13, 0), "is damaged: its header gives 13 x 0 squares"},
        {"negative sizes matching the length", MapWith(-6, -13, 78), "is damaged: its header gives -13 x -6 squares"},
        {"one byte more", Map(13, 6) + "x", "(628 bytes), the file has 629 bytes"},
        {"one square less", MapWith(6, 13, 77), "(628 bytes), the file has 620 bytes"},
        {"largest header", MapWith(32767, 32767, 1), "32767 x 32767 squares (8589410316 bytes), the file has 12 bytes"},
    };
    TempDir dir;
    const std::string name = dir.path + "/map.dat";
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(name, c.bytes);
        for (MapUse use : {MapUse::tool_read, MapUse::tool_write}) {
            OpenedMap m;
            bool ok = OpenMapFor(use, name, m);
            EXPECT_EQ(ok, c.problem.empty()) << m.error;
            EXPECT_EQ(ok, m.fd >= 0);
            if (ok) {
                EXPECT_EQ(MapFileSize(m.h.YY, m.h.XX), int64_t(c.bytes.size()));
            } else {
                EXPECT_NE(m.error.find("Database '" + name + "' "), std::string::npos) << m.error;
                EXPECT_NE(m.error.find(c.problem), std::string::npos) << m.error;
                EXPECT_EQ(m.error.find('\n'), std::string::npos);
            }
        }
        // Opening must not change the file, not even for tool_write and not when the map is
        // refused.
        EXPECT_EQ(ReadFile(name), c.bytes);
    }
}

TEST(OpenMapFor, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    // A plain read-only open of a FIFO blocks until a writer comes, and none ever does here: an
    // open that waited would hang the test.
    const std::string fifo = dir.path + "/fifo", sub = dir.path + "/sub";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const struct {
        std::string name;
        const char* problem;
    } cases[] = {
        {fifo, "is not a regular file"},
        {"/dev/null", "is not a regular file"},
        {sub, "is a directory, not a map file"},
    };
    for (const auto& c : cases)
        for (MapUse use : {MapUse::tool_read, MapUse::tool_write}) {
            SCOPED_TRACE(c.name + (use == MapUse::tool_write ? " for update" : " for reading"));
            OpenedMap m;
            EXPECT_FALSE(OpenMapFor(use, c.name, m));
            EXPECT_EQ(m.fd, -1);
            EXPECT_EQ(m.error, "Database '" + c.name + "' " + c.problem);
        }
}

TEST(OpenMapFor, AMissingFileLeavesTheMessageToTheCaller) {
    OpenedMap m;
    EXPECT_FALSE(OpenMapFor(MapUse::tool_read, "/nonexistent/map.dat", m));
    // An empty error together with open_errno is how a caller tells a file that could not be
    // opened from one that was opened and refused.
    EXPECT_EQ(m.open_errno, ENOENT);
    EXPECT_TRUE(m.error.empty());
}

// With another program holding the map exclusively, each use that may not
// wait forever ends its try in time: the editor's write-back is refused, the
// editor's and the server's reads go ahead without the lock and say so, and
// the editor's look while it waits for a key is refused without a wait.
TEST(OpenMapFor, BoundedUsesGiveUpOnAHeldLockAsTheirUseSays) {
    TempDir dir;
    const std::string name = dir.path + "/map.dat";
    WriteFile(name, Map(13, 6));
    int holder = open(name.c_str(), O_RDWR);
    // The holder lives in the same process as the calls under test, so the lock has to belong to
    // the open file and not to the process; otherwise nothing below would conflict.
    ASSERT_TRUE(TryLockMap(holder, MapLock::exclusive));
    const struct {
        MapUse use;
        bool opens;
    } cases[] = {{MapUse::editor_write, false},
                 {MapUse::editor_scan, true},
                 {MapUse::editor_window, true},
                 {MapUse::server_look, true},
                 {MapUse::editor_look, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.use));
        OpenedMap m;
        EXPECT_EQ(OpenMapFor(c.use, name, m), c.opens);
        // False in both outcomes: a use that opens here has done so without the lock, and its
        // caller can learn that only from this flag.
        EXPECT_FALSE(m.locked);
        if (!c.opens) {
            EXPECT_EQ(m.error, "'" + name + "' is in use by another program");
        }
    }
    OpenedMap look;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(OpenMapFor(MapUse::editor_look, name, look));
    // A quarter of the editor's lock time leaves room for a slow machine, yet is too short for a
    // call that waited that time out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(EDITOR_LOCK_MS / 4));
    close(holder);
    OpenedMap free_now;
    ASSERT_TRUE(OpenMapFor(MapUse::editor_scan, name, free_now));
    EXPECT_TRUE(free_now.locked);
    EXPECT_EQ(free_now.h.XX, 13);
}

// Reads back what was written to `f`. The rewind is needed for more than the position: C requires
// a reposition or flush between writing to a stream and reading from it.
std::string Printed(FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    return text;
}

// Compares device and inode, because after a rename the same name can stand for another file than
// the one `fd` has open.
bool SameFileAs(int fd, const std::string& name) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Another program renames a new file over the name while a use waits for
// the lock of the file it opened (retagsq does so over the copy it held):
// once the lock is free, the use works on the file the name now holds,
// locked, and a waiting tool says so once.
TEST(OpenMapFor, AUseThatWaitedTakesTheFileTheNameNowHolds) {
    const struct {
        MapUse use;
        bool told;
    } cases[] = {{MapUse::tool_read, true},
                 {MapUse::tool_write, true},
                 {MapUse::tool_replace, true},
                 {MapUse::editor_write, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.use));
        TempDir dir;
        const std::string name = dir.path + "/map.dat";
        WriteFile(name, Map(13, 6));
        const int holder = open(name.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_TRUE(TryLockMap(holder, MapLock::exclusive));
        struct stat old;
        ASSERT_EQ(fstat(holder, &old), 0);
        FILE* notices = std::tmpfile();
        OpenedMap m;
        bool opened = false;
        // editor_write gives up after a limited time, so the rename and the close of the holder
        // must follow without delay.
        std::thread waiter([&] { opened = OpenMapFor(c.use, name, m, notices); });
        // The rename may only come once the waiter has the old file open, or it would simply open
        // the new one and the switch would go untested. The result is kept and asserted after the
        // join: a failing ASSERT returns at once, and destroying a thread that is still joinable
        // ends the whole program.
        const bool waiting = Eventually([&] { return HoldsOpen(0, old, {holder}); });
        WriteFile(dir.path + "/new.dat", Map(14, 6));
        EXPECT_EQ(rename((dir.path + "/new.dat").c_str(), name.c_str()), 0);
        close(holder);
        waiter.join();
        ASSERT_TRUE(waiting);
        ASSERT_TRUE(opened) << m.error;
        EXPECT_TRUE(SameFileAs(m.fd, name));
        EXPECT_TRUE(m.locked);
        if (c.use != MapUse::tool_replace) {
            // The replacement is 14 wide and the old file 13, so a header read before the wait and
            // kept would show here.
            EXPECT_EQ(m.h.XX, 14);
        }
        // The whole text is compared, so a second notice on taking the new file would fail too.
        EXPECT_EQ(Printed(notices), c.told ? "'" + name + "' is in use by another program: waiting\n" : "");
        std::fclose(notices);
    }
}

// mergeblk's pair waits the same way and takes both files the names hold.
TEST(OpenMergePair, APairThatWaitedTakesTheFilesTheNamesNowHold) {
    TempDir dir;
    const std::string source = dir.path + "/a.dat", dest = dir.path + "/b.dat";
    WriteFile(source, Map(13, 6));
    WriteFile(dest, Map(13, 6));
    // Only the destination is held, so the one notice expected at the end names it and not the
    // source.
    const int holder = open(dest.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(TryLockMap(holder, MapLock::exclusive));
    struct stat old;
    ASSERT_EQ(fstat(holder, &old), 0);
    FILE* notices = std::tmpfile();
    OpenedMap src, dst;
    bool opened = false;
    std::thread waiter([&] { opened = OpenMergePair(source, dest, src, dst, notices); });
    const bool waiting = Eventually([&] { return HoldsOpen(0, old, {holder}); });
    WriteFile(dir.path + "/new.dat", Map(15, 6));
    EXPECT_EQ(rename((dir.path + "/new.dat").c_str(), dest.c_str()), 0);
    close(holder);
    waiter.join();
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(opened) << dst.error;
    EXPECT_TRUE(SameFileAs(dst.fd, dest));
    EXPECT_TRUE(SameFileAs(src.fd, source));
    // 15 comes from the renamed file; both files were 13 wide when the call began.
    EXPECT_EQ(dst.h.XX, 15);
    EXPECT_TRUE(dst.locked && src.locked);
    EXPECT_EQ(Printed(notices), "'" + dest + "' is in use by another program: waiting\n");
    std::fclose(notices);
}

}  // namespace

}  // namespace vexmoor
