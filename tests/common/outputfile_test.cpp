// An output written whole or not at all: its owner, group and mode kept,
// other hard links split off, a new name never taken from another file, and
// while it is written no file of its own in the folder, so that a stopped
// writer leaves none behind.
#include "outputfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "run_program.h"

namespace vexmoor {

namespace {

bool Rewrite(const std::string& path, const std::string& data, std::string* error) {
    OutputFile out;
    return out.Begin(path, error) && write(out.fd(), data.data(), data.size()) == ssize_t(data.size()) &&
           out.Finish(error);
}

// A rewrite by root keeps the older file's owner, group and mode, set-ID
// bits included (a change of owner clears them, so the mode comes after).
TEST(OutputFile, ARewriteByRootKeepsTheOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    TempDir d;
    const std::string path = d / "out.csv";
    WriteFile(path, "older\n");
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 04750), 0);
    std::string error;
    ASSERT_TRUE(Rewrite(path, "newer\n", &error)) << error;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 04750u);
    EXPECT_EQ(ReadFile(path), "newer\n");
}

// The new file takes the name alone: another hard link keeps the older text.
TEST(OutputFile, ARewriteSplitsAFileFromItsOtherHardLinks) {
    TempDir d;
    const std::string path = d / "out.csv", other = d / "other.csv";
    WriteFile(path, "older\n");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    std::string error;
    ASSERT_TRUE(Rewrite(path, "newer\n", &error)) << error;
    EXPECT_EQ(ReadFile(path), "newer\n");
    EXPECT_EQ(ReadFile(other), "older\n");
}

// FinishNew never replaces a file that appeared under the name meanwhile.
TEST(OutputFile, FinishNewLeavesAFileThatAppearedMeanwhile) {
    TempDir d;
    const std::string path = d / "new.dat";
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.Begin(path, &error)) << error;
    WriteFile(path, "theirs");
    EXPECT_FALSE(out.FinishNew(&error));
    EXPECT_EQ(error, "Can't create '" + path + "': the file already exists");
    EXPECT_EQ(ReadFile(path), "theirs");
    EXPECT_EQ(TemporaryFilesIn(d.path), std::vector<std::string>{});
}

TEST(OutputFile, NothingOfItsOwnStandsInTheFolderUntilItIsWhole) {
    TempDir dir;
    const std::string text = "the older text\n";
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "over an older file" : "a new name");
        if (exists) WriteFile(dir / "out.txt", text);
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.Begin(dir / "out.txt", &error)) << error;
        ASSERT_TRUE(WriteAll(out.fd(), reinterpret_cast<const uint8_t*>("new\n"), 4));
        EXPECT_EQ(EntriesIn(dir.path).size(), exists ? 1u : 0u);
        out.Abandon();
        EXPECT_EQ(EntriesIn(dir.path).size(), exists ? 1u : 0u);
        EXPECT_EQ(ReadFile(dir / "out.txt"), exists ? text : "");

        ASSERT_TRUE(out.Begin(dir / "out.txt", &error)) << error;
        ASSERT_TRUE(WriteAll(out.fd(), reinterpret_cast<const uint8_t*>("new\n"), 4));
        ASSERT_TRUE(out.Finish(&error)) << error;
        EXPECT_EQ(ReadFile(dir / "out.txt"), "new\n");
        EXPECT_EQ(EntriesIn(dir.path).size(), 1u);
        unlink((dir / "out.txt").c_str());
    }
}

}  // namespace

}  // namespace vexmoor
