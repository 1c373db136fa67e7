#include "journalfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mapbytes.h"
#include "maplock.h"
#include "run_program.h"

namespace vexmoor {

namespace {

constexpr int XX = 20, YY = 10;

std::string Record(const JournalSquare& s) {
    uint8_t r[JOURNAL_RECORD_BYTES];
    EncodeJournalRecord(s, r);
    return std::string(reinterpret_cast<const char*>(r), sizeof r);
}

JournalSquare Edit(int x, int y, uint8_t ter, uint8_t was = 0) {
    JournalSquare s;
    s.x = x;
    s.y = y;
    s.now.ter = ter;
    s.read.ter = was;
    return s;
}

// A journal of vxmap.dat beside it: its header and `records`.
std::string Journal(const std::vector<JournalSquare>& records, const std::string& base = "vxmap.dat", int xx = XX,
                    int yy = YY) {
    std::string bytes = JournalHeaderBytes(base, xx, yy, 77);
    for (const JournalSquare& s : records) bytes += Record(s);
    return bytes;
}

JournalContents Read(const std::string& path, bool* ok, std::string* why) {
    int fd = open(path.c_str(), O_RDONLY);
    JournalContents c;
    *ok = ReadJournal(fd, &c, why);
    close(fd);
    return c;
}

// A power cut in mid-record, or a record whose bytes went bad: the whole
// records before it count, the rest is ignored and its size told.
TEST(JournalFile, WholeRecordsBeforeADamagedOneCount) {
    TempDir d;
    const std::string good = Journal({Edit(1, 2, 5), Edit(3, 4, 2), Edit(19, 9, 7)});
    std::string bad_crc = good;
    bad_crc[JOURNAL_HEADER_BYTES + JOURNAL_RECORD_BYTES + 4] ^= 1;  // the second record's square
    std::string outside = Journal({Edit(1, 2, 5), Edit(20, 0, 2)});
    struct Case {
        std::string bytes;
        size_t records, torn;
    } cases[] = {
        {good, 3, 0},
        {good.substr(0, good.size() - 10), 2, JOURNAL_RECORD_BYTES - 10},
        {bad_crc, 1, 2 * JOURNAL_RECORD_BYTES},
        {outside, 1, JOURNAL_RECORD_BYTES},  // x 20 lies outside a map 20 wide
    };
    for (const Case& c : cases) {
        WriteFile(d / "j", c.bytes);
        bool ok;
        std::string why;
        JournalContents j = Read(d / "j", &ok, &why);
        ASSERT_TRUE(ok) << why;
        EXPECT_EQ(j.records.size(), c.records);
        EXPECT_EQ(j.torn, c.torn);
        EXPECT_EQ(j.base, "vxmap.dat");
        EXPECT_EQ(j.XX, XX);
        EXPECT_EQ(j.YY, YY);
        ASSERT_GE(j.records.size(), 1u);
        EXPECT_EQ(j.records[0].x, 1);
        EXPECT_EQ(j.records[0].y, 2);
        EXPECT_EQ(j.records[0].now.ter, 5);
    }
}

TEST(JournalFile, AHeaderCutShortOrDamagedIsRefused) {
    TempDir d;
    std::string header = Journal({});
    std::string damaged = header;
    damaged[20] ^= 1;  // in the database's name
    for (const auto& [bytes, reason] : {std::pair{header.substr(0, 100), "has no header"},
                                        std::pair{damaged + Record(Edit(1, 1, 1)), "is damaged"}}) {
        WriteFile(d / "j", bytes);
        bool ok;
        std::string why;
        Read(d / "j", &ok, &why);
        EXPECT_FALSE(ok);
        EXPECT_EQ(why, reason);
    }
}

// A square edited again counts once, with its last value and the square as
// read before its first edit; one edited back to what was read is no edit.
TEST(JournalFile, NetEditsKeepTheLastValueOfEachSquare) {
    std::vector<JournalSquare> net = NetEdits({Edit(1, 1, 5), Edit(2, 2, 3), Edit(1, 1, 6), Edit(2, 2, 0)});
    ASSERT_EQ(net.size(), 1u);
    EXPECT_EQ(net[0].x, 1);
    EXPECT_EQ(net[0].now.ter, 6);
    EXPECT_EQ(net[0].read.ter, 0);
}

// The tools' line counts the stopped editors' squares of this map only: a
// running editor's journal (locked), one of another map, a link or a folder
// of a journal's name, and a name of another pattern are not counted.
TEST(JournalFile, StoppedEditorLineCountsStoppedJournalsOfThisMap) {
    TempDir d;
    const std::string db = d / "vxmap.dat";
    WriteFile(db, EmptyMap(XX, YY));
    EXPECT_EQ(StoppedEditorLine(db), "");
    WriteFile(d / "vxmap.dat.orvane-12", Journal({Edit(1, 1, 5), Edit(1, 1, 6), Edit(2, 1, 5)}));
    WriteFile(d / "vxmap.dat.orvane-13-1", Journal({Edit(4, 4, 5)}));
    WriteFile(d / "vxmap.dat.orvane-14", Journal({Edit(5, 5, 5)}));
    int live = open((d / "vxmap.dat.orvane-14").c_str(), O_RDWR);
    ASSERT_TRUE(TryLockMap(live, MapLock::exclusive));
    WriteFile(d / "vxmap.dat.orvane-15", Journal({Edit(1, 1, 5)}, "other.dat"));
    WriteFile(d / "vxmap.dat.orvane-16", Journal({Edit(1, 1, 5)}, "vxmap.dat", XX, YY + 1));
    WriteFile(d / "vxmap.dat.orvane-x", Journal({Edit(1, 1, 5)}));
    ASSERT_EQ(mkdir((d / "vxmap.dat.orvane-17").c_str(), 0755), 0);
    ASSERT_EQ(symlink("vxmap.dat.orvane-12", (d / "vxmap.dat.orvane-18").c_str()), 0);
    EXPECT_EQ(StoppedEditorLine(db),
              "'" + db + "' has 3 unsaved squares of a stopped editor: open it in orvane to recover them");
    // Through a link to the map, from another folder, the same journals are found.
    TempDir other;
    ASSERT_EQ(symlink(db.c_str(), (other / "m.dat").c_str()), 0);
    EXPECT_EQ(StoppedEditorLine(other / "m.dat"), "'" + (other / "m.dat") +
                                                      "' has 3 unsaved squares of a stopped editor: open it in "
                                                      "orvane to recover them");
    close(live);
    EXPECT_NE(StoppedEditorLine(db).find("has 4 unsaved squares"), std::string::npos);
    // A square the map holds already as edited was saved before its editor stopped.
    std::string map = EmptyMap(XX, YY);
    PutSquare(map, 1, 1, square{6, 0, {0, 0, 0}});
    WriteFile(db, map);
    EXPECT_NE(StoppedEditorLine(db).find("has 3 unsaved squares"), std::string::npos);
}

}  // namespace

}  // namespace vexmoor
