/*
 * Checks OpenMap on real files, each opened both read-only and for update. A file that passes
 * yields a descriptor and a header whose sizes account for its whole length; one that is refused
 * yields no descriptor and a one-line problem naming the database. A file that does not exist is
 * told through errno instead, with the problem left empty.
 */
#include "mapcheck.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "files.h"

namespace vexmoor {

namespace {

struct TrustCase {
    const char* what;
    std::string bytes;
    // Searched for within m.problem, so it need not hold the whole message.
    std::string problem;  // empty: trusted
};

// The largest header asks for 4 + 8 * 32767 * 32767 = 8589410316 bytes, more than 32 bits can
// hold: the size must be worked out in 64 bits, or a wrapped value would be compared with the
// file's 12 bytes.
TEST(OpenMap, TrustsOnlyAWholeMapOfPositiveSizes) {
    const TrustCase cases[] = {
        {"smallest editor map", Map(13, 6), ""},
        {"one square", Map(1, 1), ""},
        {"tall map", Map(1, 300), ""},
        {"empty", "", "is damaged: no map header"},
        {"half a header", std::string("\x06\x00\x0D", 3), "is damaged: no map header"},
        {"header only", MapWith(6, 13, 0), "is damaged: its header gives 13 x 6 squares (628 bytes), the file has 4 bytes"},
        {"zero width", MapWith(6, 0, 0), "is damaged: its header gives 0 x 6 squares"},
        {"zero height", MapWith(0, 13, 0), "is damaged: its header gives 13 x 0 squares"},
        {"negative sizes matching the length", MapWith(-6, -13, 78), "is damaged: its header gives -13 x -6 squares"},
        {"one byte more", Map(13, 6) + "x", "(628 bytes), the file has 629 bytes"},
        {"one square less", MapWith(6, 13, 77), "(628 bytes), the file has 620 bytes"},
        {"largest header", MapWith(32767, 32767, 1), "32767 x 32767 squares (8589410316 bytes), the file has 12 bytes"},
    };
    TempDirPath dir;
    const std::string name = dir.path + "/map.dat";
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(name, c.bytes);
        for (int flags : {O_RDONLY, O_RDWR}) {
            OpenedMap m;
            bool ok = OpenMap(name, flags, m);
            EXPECT_EQ(ok, c.problem.empty()) << m.problem;
            EXPECT_EQ(ok, m.fd >= 0);
            if (ok) {
                EXPECT_EQ(MapFileSize(m.h.YY, m.h.XX), int64_t(c.bytes.size()));
                // The descriptor passes to the caller on success and is closed here; after a
                // refusal there is none to close.
                close(m.fd);
            } else {
                EXPECT_NE(m.problem.find("Database '" + name + "' "), std::string::npos) << m.problem;
                EXPECT_NE(m.problem.find(c.problem), std::string::npos) << m.problem;
                EXPECT_EQ(m.problem.find('\n'), std::string::npos);
            }
        }
        EXPECT_EQ(ReadFile(name), c.bytes);
    }
}

// A directory cannot be opened with O_RDWR at all, while O_RDONLY succeeds on it, yet both must
// end in the same message. The FIFO has no writer, so a read-only open that blocked would never
// return.
TEST(OpenMap, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempDirPath dir;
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
        for (int flags : {O_RDONLY, O_RDWR}) {
            SCOPED_TRACE(c.name + (flags == O_RDWR ? " for update" : " for reading"));
            OpenedMap m;
            EXPECT_FALSE(OpenMap(c.name, flags, m));
            EXPECT_EQ(m.fd, -1);
            EXPECT_EQ(m.problem, "Database '" + c.name + "' " + c.problem);
        }
}

TEST(OpenMap, AMissingFileLeavesTheMessageToTheCaller) {
    OpenedMap m;
    // Cleared first, so that the ENOENT found afterwards comes from this call and not from an
    // earlier one.
    errno = 0;
    EXPECT_FALSE(OpenMap("/nonexistent/map.dat", O_RDONLY, m));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(m.problem.empty());
}

}  // namespace

}  // namespace vexmoor
