#include "sidefiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fileio.h"
#include "journalbytes.h"
#include "mapbytes.h"
#include "maplock.h"
#include "run_program.h"

namespace vexmoor {

namespace {

constexpr int XX = 20, YY = 10;

JournalSquare Edit(int x, int y, uint8_t ter, int64_t time_ms = 0) {
    JournalSquare s;
    s.x = x;
    s.y = y;
    s.now.ter = ter;
    s.time_ms = time_ms;
    return s;
}

std::string Refused(const std::string& db, const std::string& journal, const std::string& why) {
    return "'" + db + "' has a stopped editor's journal orvane cannot recover: '" + journal + "' " + why;
}

std::string Unsaved(const std::string& db, int squares) {
    return "'" + db + "' has " + std::to_string(squares) +
           " unsaved squares of a stopped editor: open it in orvane to recover them";
}

// The tools' lines count the stopped editors' squares of this map (either
// format) and name every journal the editor leaves alone: of another
// machine, of another copy of the map, of another map, no regular file. A
// running editor's journal (locked) and a name of another pattern are not
// theirs.
TEST(SideFiles, JournalLinesCountStoppedSquaresAndNameTheJournalsLeftAlone) {
    TempDir d;
    const std::string db = d / "vxmap.dat";
    WriteFile(db, EmptyMap(XX, YY));
    EXPECT_TRUE(JournalLines(db).empty());
    const std::string real = Canonical(db);
    WriteFile(d / "vxmap.dat.orvane-12", JournalBytes(db, XX, YY, {Edit(1, 1, 5), Edit(1, 1, 6), Edit(2, 1, 5)}));
    WriteFile(d / "vxmap.dat.orvane-13-1", FirstFormatJournal("vxmap.dat", XX, YY, {Edit(4, 4, 5)}));
    WriteFile(d / "vxmap.dat.orvane-14", JournalBytes(db, XX, YY, {Edit(5, 5, 5)}));
    int live = open((d / "vxmap.dat.orvane-14").c_str(), O_RDWR);
    ASSERT_TRUE(TryLockMap(live, MapLock::exclusive));
    WriteFile(
        d / "vxmap.dat.orvane-15",
        JournalBytesOf(JournalHeader{XX, YY, 1, ThisMachine(), "ann", "/home/ann/maps/vxmap.dat"}, {Edit(1, 1, 5)}));
    WriteFile(d / "vxmap.dat.orvane-16", JournalBytes(db, XX, YY + 1, {Edit(1, 1, 5)}));
    WriteFile(d / "vxmap.dat.orvane-17", FirstFormatJournal("other.dat", XX, YY, {Edit(1, 1, 5)}));
    ASSERT_EQ(mkdir((d / "vxmap.dat.orvane-18").c_str(), 0755), 0);
    ASSERT_EQ(symlink("vxmap.dat.orvane-12", (d / "vxmap.dat.orvane-19").c_str()), 0);
    WriteFile(d / "vxmap.dat.orvane-2778",
              JournalBytesOf(JournalHeader{XX, YY, 2778, "another-machine", "ann", real}, {Edit(1, 1, 5)}));
    WriteFile(d / "vxmap.dat.orvane-x", JournalBytes(db, XX, YY, {Edit(1, 1, 5)}));
    const auto lines = [&](const std::string& name, int squares) {
        return std::vector<std::string>{
            Unsaved(name, squares),
            "'vxmap.dat.orvane-15' was written for '/home/ann/maps/vxmap.dat': left alone",
            Refused(name, "vxmap.dat.orvane-16", "is another map's journal (20 x 11 squares)"),
            Refused(name, "vxmap.dat.orvane-17", "is another map's journal ('other.dat')"),
            Refused(name, "vxmap.dat.orvane-18", "is not a regular file"),
            Refused(name, "vxmap.dat.orvane-19", "is not a regular file"),
            "'vxmap.dat.orvane-2778' was written on another machine: left alone",
        };
    };
    EXPECT_EQ(JournalLines(db), lines(db, 3));
    // Through a link to the map, from another folder, the same journals are found.
    TempDir other;
    ASSERT_EQ(symlink(db.c_str(), (other / "m.dat").c_str()), 0);
    EXPECT_EQ(JournalLines(other / "m.dat"), lines(other / "m.dat", 3));
    close(live);
    EXPECT_EQ(JournalLines(db)[0], Unsaved(db, 4));
    // A square the map holds already as edited was saved before its editor stopped.
    std::string map = EmptyMap(XX, YY);
    PutSquare(map, 1, 1, square{6, 0, {0, 0, 0}});
    WriteFile(db, map);
    EXPECT_EQ(JournalLines(db)[0], Unsaved(db, 3));
}

// Two stopped editors' journals of one square count it once: the edit
// written last, which is on the map already here.
TEST(SideFiles, ASquareInTwoJournalsCountsOnce) {
    TempDir d;
    const std::string db = d / "vxmap.dat";
    std::string map = EmptyMap(XX, YY);
    PutSquare(map, 3, 3, square{7, 0, {0, 0, 0}});
    WriteFile(db, map);
    WriteFile(d / "vxmap.dat.orvane-12", JournalBytes(db, XX, YY, {Edit(1, 1, 5, 200), Edit(3, 3, 2, 100)}));
    WriteFile(d / "vxmap.dat.orvane-13", JournalBytes(db, XX, YY, {Edit(1, 1, 6, 100), Edit(3, 3, 7, 200)}));
    EXPECT_EQ(JournalLines(db), std::vector<std::string>{"'" + db +
                                                         "' has 1 unsaved square of a stopped editor: open it in "
                                                         "orvane to recover them"});
}

// A record of any size is quoted as one line of at most 200 characters,
// cut where a character begins.
TEST(SideFiles, AQuotedRecordIsOneShortLine) {
    TempDir d;
    const std::string db = d / "vxmap.dat";
    WriteFile(db, "map");
    const std::string older = db + ".merging";
    const std::string head = "'" + db + "' holds an unfinished merge (";
    const std::string tail = "): run it again to finish it";
    WriteFile(older, "/x\nmergeblk " + std::string(10 << 20, 'a') + "\n");
    EXPECT_EQ(UnfinishedMergeLine(db), head + "mergeblk " + std::string(188, 'a') + "..." + tail);
    std::string accents;
    for (int k = 0; k < 300; k++) accents += "\xc3\xa9";
    WriteFile(older, "/x\n" + accents.substr(0, 400) + "\n");
    EXPECT_EQ(UnfinishedMergeLine(db), head + accents.substr(0, 400) + tail);  // 200 characters: whole
    WriteFile(older, "/x\n" + accents + "\n");
    EXPECT_EQ(UnfinishedMergeLine(db), head + accents.substr(0, 2 * 197) + "..." + tail);
}

// Every program's warnings: the unfinished merges first, then the journals,
// each a line.
TEST(SideFiles, ReportMapWarningsGivesEveryLineOnce) {
    TempDir d;
    const std::string db = d / "vxmap.dat";
    WriteFile(db, EmptyMap(XX, YY));
    WriteFile(db + ".merging", "/x\nmergeblk a.dat vxmap.dat 0 0 0 0 5 5\n");
    WriteFile(d / "vxmap.dat.orvane-7", JournalBytes(db, XX, YY, {Edit(1, 1, 5)}));
    WriteFile(d / "vxmap.dat.orvane-8",
              JournalBytesOf(JournalHeader{XX, YY, 8, "elsewhere", "ann", Canonical(db)}, {}));
    const std::vector<std::string> want = {
        "'" + db + "' holds an unfinished merge (mergeblk a.dat vxmap.dat 0 0 0 0 5 5): run it again to finish it",
        "'" + db + "' has 1 unsaved square of a stopped editor: open it in orvane to recover them",
        "'vxmap.dat.orvane-8' was written on another machine: left alone"};
    EXPECT_EQ(MapWarningLines(db), want);
    FILE* out = std::tmpfile();
    ReportMapWarnings(db, out);
    std::rewind(out);
    std::string printed;
    for (int c; (c = std::fgetc(out)) != EOF;) printed += char(c);
    std::fclose(out);
    EXPECT_EQ(printed, want[0] + "\n" + want[1] + "\n" + want[2] + "\n");
}

}  // namespace

}  // namespace vexmoor
