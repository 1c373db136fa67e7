// An output written whole or not at all: while it is written no file of its
// own stands in the folder, so a stopped writer leaves none behind.
#include "outputfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "run_program.h"

namespace vexmoor {

namespace {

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
