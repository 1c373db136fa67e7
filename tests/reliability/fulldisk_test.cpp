// Full file systems, read-only files and devices that refuse writes: the
// failure is reported, the exit status says so, no half-written database is
// left looking valid, and only files a program made itself are removed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "mapwindow.h"
#include "smallfs.h"

namespace vexmoor {

namespace {

const std::string MKGRID_BANNER = "\r\nVexmoor database generator for ORVANE\n";
const std::string RETAG_BANNER = "\n\nDatabase conversion program v1.0 for ORVANE (Vexmoor Mapper)\n";
const std::string MERGE_BANNER = "\r\nVexmoor map copy program for ORVANE\n";

// Larger than the whole small file system.
constexpr int BIG_XX = 100, BIG_YY = 100;

using FullDisk = SmallFs;

// The programs run in an ordinary directory (their output lands there) and
// are given paths into the small file system.
TEST_F(FullDisk, MkgridReportsAndLeavesNoDatabase) {
    for (bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "read-only" : "full");
        if (read_only) ReadOnly();
        const std::string name = In("map.dat");
        RunResult r = RunProgramIn(other, "mkgrid", {name, "100", "100"}, "", 60);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, MKGRID_BANNER + "Creating database '" + name + "'...\n" +
                             "Error while creating database (possibly disk full)\n");
        EXPECT_NE(access(name.c_str(), F_OK), 0);
    }
}

TEST_F(FullDisk, RetagsqLeavesNoCopyAndTheOlderFileAsItWas) {
    WriteFile(other + "/source.dat", Map(BIG_XX, BIG_YY));
    WriteFile(other + "/conv.vxl", "1 2\n*\n");
    WriteFile(In("old.dat"), "an earlier copy");
    for (const char* dest : {"new.dat", "old.dat"}) {
        SCOPED_TRACE(dest);
        RunResult r = RunProgramIn(other, "retagsq", {"source.dat", In(dest), "conv"}, "", 60);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, RETAG_BANNER + "Error while writing '" + In(dest) + "'\n");
        EXPECT_TRUE(NoValidMapAt(In(dest)));
    }
    EXPECT_EQ(ReadFile(In("old.dat")), "an earlier copy");
    EXPECT_TRUE(ReadFile(other + "/source.dat") == Map(BIG_XX, BIG_YY)) << "the source was changed";
}

TEST_F(FullDisk, RetagsqOnAReadOnlyFileSystemCreatesNothing) {
    WriteFile(other + "/source.dat", Map(13, 6));
    WriteFile(other + "/conv.vxl", "1 2\n*\n");
    ReadOnly();
    RunResult r = RunProgramIn(other, "retagsq", {"source.dat", In("dest.dat"), "conv"}, "", 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, RETAG_BANNER + "disk full\n");
    EXPECT_NE(access(In("dest.dat").c_str(), F_OK), 0);
}

TEST_F(FullDisk, MergeblkReportsAFailedWriteIntoItsDestination) {
    WriteFile(other + "/source.dat", Map(BIG_XX, BIG_YY));
    SparseMap(In("dest.dat"), BIG_XX, BIG_YY);
    // The record of the run is already there (a stopped run of the same
    // command left it, in the form of older versions), so the full disk
    // meets the squares themselves.
    const std::string command = BinPath("mergeblk") + " source.dat " + In("dest.dat") + " 0 0 0 0 100 100 over";
    WriteFile(In("dest.dat.merging"), other + "\n" + command + "\n");
    Fill();
    RunResult r = RunProgramIn(other, "mergeblk",
                               {"source.dat", In("dest.dat"), "0", "0", "0", "0", "100", "100", "over"}, "", 60);
    EXPECT_EQ(r.status, 1);
    // The failed merge stays on record.
    const std::string note =
        "'" + In("dest.dat") + "' holds an unfinished merge (" + command + "): run it again to finish it\n";
    EXPECT_EQ(r.out, MERGE_BANNER + note + "Error while writing '" + In("dest.dat") + "'\n");
    // Changed in place, so it stays: never removed by the program that failed.
    EXPECT_EQ(FileSizeOf(In("dest.dat")), MapFileSize(BIG_YY, BIG_XX));
    EXPECT_EQ(RecordsIn(fs), std::vector<std::string>{In("dest.dat.merging")});
}

// Without room for the record of the merge, no square is written and no
// record is left: a stopped run could not be found. A record of another
// command beside it changes nothing of that.
TEST_F(FullDisk, MergeblkWritesNothingWithoutItsRecord) {
    const std::string map = MapWith(6, 13, 0) + std::string(8 * 13 * 6, '\0');
    WriteFile(other + "/source.dat", Map(13, 6));
    WriteFile(In("dest.dat"), map);
    Fill();
    for (bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "beside another record" : "alone");
        if (foreign) WriteFile(In("dest.dat.merging"), "");
        RunResult r =
            RunProgramIn(other, "mergeblk", {"source.dat", In("dest.dat"), "0", "0", "0", "0", "13", "6"}, "", 60);
        EXPECT_EQ(r.status, 1);
        const std::string line = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
        EXPECT_EQ(line.substr(0, 12), "Can't write ") << r.out;
        EXPECT_NE(line.find(".merging': No space left on device\n"), std::string::npos) << r.out;
        EXPECT_TRUE(ReadFile(In("dest.dat")) == map);
        std::vector<std::string> left;
        if (foreign) left.push_back(In("dest.dat.merging"));
        EXPECT_EQ(RecordsIn(fs), left);
    }
}

TEST_F(FullDisk, MergeblkLeavesAReadOnlyDestinationAlone) {
    WriteFile(other + "/source.dat", Map(13, 6));
    WriteFile(In("dest.dat"), Map(13, 6));
    ReadOnly();
    RunResult r =
        RunProgramIn(other, "mergeblk", {"source.dat", In("dest.dat"), "0", "0", "0", "0", "13", "6", "over"}, "", 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, MERGE_BANNER + "Can't find file " + In("dest.dat") + "\n");
    EXPECT_TRUE(ReadFile(In("dest.dat")) == Map(13, 6));
}

// The editor's write-back on a full disk and on a read-only file: it says
// so and keeps the edits, which the next successful write-back saves.
TEST_F(FullDisk, WriteBackFailsAndKeepsTheEdits) {
    SparseMap(In("map.dat"), BIG_XX, BIG_YY);
    MapWindow w;
    w.dbname = In("map.dat");
    ASSERT_TRUE(ReadMap(w, 40, 50, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    w.mapwin[3][2] = square{4, 2, {7, 0, 0}};
    w.changed = true;
    Fill();
    for (bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "read-only" : "full");
        if (read_only) ReadOnly();
        std::string error;
        EXPECT_FALSE(WriteMap(w, 40, 50, nullptr, &error));
        EXPECT_TRUE(w.changed);
        EXPECT_NE(error.find(read_only ? "Read-only file system" : "No space left on device"), std::string::npos)
            << error;
        EXPECT_EQ(w.mapwin[3][2].ter, 4);
    }
    ASSERT_EQ(mount(nullptr, fs.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
    ASSERT_EQ(unlink(In(".filler").c_str()), 0);
    std::string error;
    EXPECT_TRUE(WriteMap(w, 40, 50, nullptr, &error)) << error;
    EXPECT_FALSE(w.changed);
    MapWindow back;
    back.dbname = w.dbname;
    ASSERT_TRUE(ReadMap(back, 40, 50, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    EXPECT_EQ(back.mapwin[3][2].ter, 4);
    EXPECT_EQ(back.mapwin[3][2].item[0], 7);
}

// A device in the place of an output file: written to, refused, never removed.
TEST(RefusingDevice, RetagsqLeavesTheLinkAndTheDevice) {
    TempDir dir;
    WriteFile(dir.path + "/source.dat", Map(13, 6));
    WriteFile(dir.path + "/conv.vxl", "1 2\n*\n");
    ASSERT_EQ(symlink("/dev/full", (dir.path + "/dest.dat").c_str()), 0);
    RunResult r = RunProgramIn(dir.path, "retagsq", {"source.dat", "dest.dat", "conv"}, "", 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, RETAG_BANNER + "Error while writing 'dest.dat'\n");
    struct stat st;
    ASSERT_EQ(lstat((dir.path + "/dest.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace

}  // namespace vexmoor
