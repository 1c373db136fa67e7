// Full file systems, read-only files and devices that refuse writes: the
// failure is reported, the exit status says so, no half-written database is
// left looking valid, and only files a program made itself are removed.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "journal.h"
#include "journalfile.h"
#include "mapwindow.h"
#include "smallfs.h"
#include "tmux.h"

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

// The editor's journal on a full disk: the failure is told once, however
// many edits try again; once there is room, the flush timer's next try
// writes the journal whole from the window's unsaved squares and says so,
// and the edits after it are appended as before.
TEST_F(FullDisk, TheJournalIsWrittenWholeAgainOnceThereIsRoom) {
    WriteFile(In("vxmap.dat"), EmptyMap(40, 20));
    MapWindow w;
    w.dbname = In("vxmap.dat");
    ASSERT_TRUE(ReadMap(w, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    Journal j;
    j.on = true;
    auto edit = [&](int i, int k, int ter) {
        w.mapwin[i][k].ter = uint8_t(ter);
        w.changed = true;
        AppendToJournal(j, w, i, k);
    };
    const std::string name = "vxmap.dat.orvane-" + std::to_string(getpid());
    Fill();
    bool alert = false;
    edit(0, 0, 5);
    EXPECT_EQ(JournalNews(j, &alert), "Edits not journaled: Can't write '" + name + "': No space left on device");
    EXPECT_TRUE(alert);
    edit(1, 0, 2);  // tried again, still without room: said once
    EXPECT_EQ(JournalNews(j, &alert), "");
    const int due = JournalTimer(j, w);
    ASSERT_GT(due, 0);
    ASSERT_EQ(unlink(In(".filler").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(due));
    EXPECT_EQ(JournalTimer(j, w), -1);  // tried again: whole
    EXPECT_EQ(JournalNews(j, &alert), "Edits journaled again: the journal holds every unsaved square");
    EXPECT_FALSE(alert);
    edit(2, 0, 3);
    EXPECT_EQ(JournalNews(j, &alert), "");
    int fd = open(In(name).c_str(), O_RDONLY);
    JournalContents c;
    std::string why;
    ASSERT_TRUE(ReadJournal(fd, &c, &why)) << why;
    close(fd);
    ASSERT_EQ(c.records.size(), 3u);
    for (int x = 0; x < 3; x++) {
        EXPECT_EQ(c.records[size_t(x)].x, x);
        EXPECT_EQ(c.records[size_t(x)].now.ter, w.mapwin[x][0].ter);
    }
    RemoveJournal(j);
}

// orvane started on a full disk, where its journal cannot be made: its first
// edit says the edits are not journaled; once the disk has room, line 25
// says by itself that the journal holds every unsaved square again, and
// after kill -9 the next start recovers them all, the edits made on the full
// disk too.
TEST_F(FullDisk, EditorsEditsSurviveAKillOnceTheDiskHasRoom) {
    if (!Built("orvane")) GTEST_SKIP() << "orvane is not built";
    PutNameFiles(fs);
    WriteFile(In("setup.txt"), "PRTR: HP\nXY: 0 0 DOWN Grid\n");
    WriteFile(In("vxmap.dat"), EmptyMap(40, 20));
    auto status = [](TmuxSession& t) {
        const std::string text = TmuxText(t);
        const size_t last = text.find_last_not_of('\n'), start = text.rfind('\n', last);
        return text.substr(start + 1, last - start);
    };
    auto wait_for = [&](TmuxSession& t, const std::string& line) {
        return TmuxWaitUntil(
            t, [&] { return status(t) == line; }, "(y/n)", "n");
    };
    const std::string pid_file = other + "/.pid";
    Fill();
    auto editor = std::make_unique<TmuxSession>(
        fs, "sh -c \"echo \\$\\$ > " + ShellQuote(pid_file) + "; exec " + ShellQuote(BinPath("orvane")) + "\"");
    ASSERT_TRUE(wait_for(*editor, "(0 0)        Grid    (0,0)")) << TmuxText(*editor);
    const pid_t pid = pid_t(std::stoi(ReadFile(pid_file)));
    const std::string name = "vxmap.dat.orvane-" + std::to_string(pid);
    TmuxSendText(*editor, "f");
    const std::string failed = "Edits not journaled: Can't write '" + name + "': No space left on device";
    EXPECT_TRUE(wait_for(*editor, failed.substr(0, 80))) << TmuxText(*editor);  // as much as line 25 holds
    TmuxSendKeys(*editor, {"Right", "m"});
    ASSERT_TRUE(wait_for(*editor, "(0 0)        Grid    (1,0)")) << TmuxText(*editor);
    ASSERT_EQ(unlink(In(".filler").c_str()), 0);
    EXPECT_TRUE(wait_for(*editor, "Edits journaled again: the journal holds every unsaved square"))
        << TmuxText(*editor);
    TmuxSendKeys(*editor, {"Right", "h"});
    ASSERT_TRUE(wait_for(*editor, "(0 0)        Grid    (2,0)")) << TmuxText(*editor);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int exit_status = -1;
    ASSERT_TRUE(TmuxWaitExit(*editor, &exit_status));
    EXPECT_EQ(exit_status, 128 + SIGKILL);

    editor = std::make_unique<TmuxSession>(fs, ShellQuote(BinPath("orvane")));
    EXPECT_TRUE(wait_for(*editor, "Recovered 3 squares of an editor that was stopped: (0 0), (1 0), (2 0)"))
        << TmuxText(*editor);
    TmuxSendKeys(*editor, {"F1"});
    ASSERT_TRUE(TmuxWaitExit(*editor, &exit_status));
    EXPECT_EQ(exit_status, 0);
    const std::string map = ReadFile(In("vxmap.dat"));
    EXPECT_EQ(SquareAt(map, 0, 0).ter, 5);  // forest, meadow and hills of the shipped terrain.dat
    EXPECT_EQ(SquareAt(map, 1, 0).ter, 2);
    EXPECT_EQ(SquareAt(map, 2, 0).ter, 3);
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
