#include "journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fileio.h"
#include "journalbytes.h"
#include "journalfile.h"
#include "mapbytes.h"
#include "recovery.h"
#include "run_program.h"

namespace vexmoor {

namespace {

constexpr int XX = 40, YY = 20;

class JournalTest : public ::testing::Test {
protected:
    TempDir d;
    MapWindow w;
    Journal j;

    void SetUp() override {
        WriteFile(d / "vxmap.dat", EmptyMap(XX, YY));
        w.dbname = d / "vxmap.dat";
        ASSERT_TRUE(ReadMap(w, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
        j.on = true;
    }
    void TearDown() override { RemoveJournal(j); }
    // Window square (i, k) edited to `s`, as the session sets it.
    void Edit(int i, int k, const square& s) {
        w.mapwin[i][k] = s;
        w.changed = true;
        AppendToJournal(j, w, i, k);
        bool alert = false;
        EXPECT_EQ(JournalNews(j, &alert), "");
    }
    size_t JournalSize() const { return ReadFile(j.path).size(); }
    // This process's journal as the next editor reads it.
    JournalContents Contents() const {
        int fd = open(j.path.c_str(), O_RDONLY);
        JournalContents c;
        std::string error;
        EXPECT_TRUE(ReadJournal(fd, &c, &error)) << error;
        close(fd);
        return c;
    }
    std::vector<JournalSquare> Records() const { return Contents().records; }
};

// Each edit is one record with the square as read, appended as it is made;
// a square edited again is a second record; the write-back empties the
// journal and the next edit starts it again; the end removes it.
TEST_F(JournalTest, EditsAreAppendedUntilTheWriteBack) {
    EXPECT_EQ(j.fd, -1);  // no edit, no file
    Edit(2, 3, square{5, 0, {}});
    EXPECT_EQ(j.path, d.path + "/vxmap.dat.orvane-" + std::to_string(getpid()));
    const JournalContents first = Contents();
    EXPECT_EQ(first.header.path, Canonical(d / "vxmap.dat"));
    EXPECT_EQ(first.header.machine, ThisMachine());
    EXPECT_EQ(first.header.user, ThisUser());
    EXPECT_EQ(first.header.pid, getpid());
    Edit(0, 0, square{0, 0, {0, 900, 0}});
    Edit(2, 3, square{6, 0, {}});
    std::vector<JournalSquare> r = Records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].x, 2);
    EXPECT_EQ(r[0].y, 3);
    EXPECT_EQ(r[0].now.ter, 5);
    EXPECT_EQ(r[0].read.ter, 0);
    EXPECT_EQ(r[2].now.ter, 6);  // in the order of the edits
    EXPECT_EQ(r[1].now.item[1], 900);

    std::string error;
    ASSERT_TRUE(WriteMap(w, 0, 0, nullptr, &error)) << error;
    EmptyJournal(j, w);
    EXPECT_EQ(JournalSize(), JOURNAL_HEADER_BYTES + JOURNAL_RECORD_BYTES);  // the window's record
    w.orgx = 12;
    ASSERT_TRUE(ReadMap(w, 12, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ));
    JournalWindowMoved(j, w);  // as the session's window move does
    Edit(1, 1, square{2, 0, {}});
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].x, 13);

    ASSERT_TRUE(Contents().window.has_value());
    EXPECT_EQ(Contents().window->x, 12);  // where the window moved
    EXPECT_EQ(Contents().window->columns, SCREEN_COLS_SQ);
    const std::string path = j.path;
    RemoveJournal(j);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// A square another program wrote, which the waiting editor took into its
// window, is no edit of this editor's: the journal keeps the user's only.
TEST_F(JournalTest, SquaresTakenFromAnotherProgramAreNotJournaled) {
    Edit(2, 3, square{5, 0, {}});
    std::string map = ReadFile(d / "vxmap.dat");
    PutSquare(map, 5, 1, square{7, 2, {9, 0, 0}});
    WriteFile(d / "vxmap.dat", map);
    ASSERT_EQ(LookAtMap(w).count, 1);
    EXPECT_EQ(w.mapwin[5][1].ter, 7);
    std::vector<JournalSquare> r = Records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].x, 2);
    EXPECT_EQ(r[0].y, 3);
    Edit(5, 1, square{8, 2, {9, 0, 0}});  // an edit of that square afterwards is journaled, read as theirs
    r = Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].now.ter, 8);
    EXPECT_EQ(r[1].read.ter, 7);
}

// However fast the edits come, the journal is flushed at most once a
// second: right after a flush the next one waits for the key wait's timer;
// with nothing written, the timer asks for nothing.
TEST_F(JournalTest, FlushesWaitForTheTimer) {
    Edit(0, 0, square{1, 0, {}});  // creates it; the first edit is flushed at once
    EXPECT_EQ(JournalTimer(j, w), -1);
    Edit(0, 1, square{1, 0, {}});
    const int wait = JournalTimer(j, w);
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, JOURNAL_FLUSH_MS);
    KeepJournal(j, w);
    EXPECT_EQ(JournalTimer(j, w), -1);
}

// A journal that is off (the screen tests' editor) writes nothing.
TEST_F(JournalTest, AJournalThatIsOffMakesNoFile) {
    j.on = false;
    Edit(0, 0, square{1, 0, {}});
    EXPECT_EQ(j.fd, -1);
    DIR* dir = opendir(d.path.c_str());
    int entries = 0;
    while (readdir(dir)) entries++;
    closedir(dir);
    EXPECT_EQ(entries, 3);  // ., .. and the map
}

// The recovery's line stays within the status line, however many squares
// it names, the squares another program's change kept first.
TEST_F(JournalTest, RecoveryLineFitsTheStatusLine) {
    std::vector<JournalSquare> edits;
    std::string map = EmptyMap(XX, YY);
    for (int k = 0; k < 30; k++) {
        JournalSquare s;
        s.x = 10 + k;
        s.y = 19;
        s.now.ter = 3;
        edits.push_back(s);
        if (k % 10 == 0) PutSquare(map, s.x, s.y, square{4, 0, {0, 0, 0}});
    }
    const std::string bytes = JournalBytes(w.dbname, XX, YY, edits, 7);
    for (bool others : {false, true}) {
        WriteFile(d / "vxmap.dat", others ? map : EmptyMap(XX, YY));
        WriteFile(d / "vxmap.dat.orvane-7", bytes);
        CoordSystems xy;
        bool alert = true;
        const std::string line = RecoverJournals(w.dbname, xy, &alert);
        EXPECT_EQ(alert, others);
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(line.substr(line.size() - 5), ", ...") << line;
        EXPECT_EQ(line.substr(0, 40),
                  others ? "Recovered 27 squares of a stopped editor" : "Recovered 30 squares of an editor that w")
            << line;
        if (others) {
            EXPECT_NE(line.find("; another program's kept: (10 19), ..."), std::string::npos) << line;
        }
        EXPECT_EQ(SquareAt(ReadFile(d / "vxmap.dat"), 20, 19).ter, others ? 4 : 3);
        EXPECT_EQ(SquareAt(ReadFile(d / "vxmap.dat"), 21, 19).ter, 3);
    }
}

JournalSquare EditRecord(int x, int y, const square& now, const square& read, int64_t time_ms) {
    return JournalSquare{x, y, now, read, time_ms};
}

square Ter(int ter) { return square{uint8_t(ter), 0, {0, 0, 0}}; }

// Of two stopped editors' edits of one square, the one written last is
// recovered, though its journal's name sorts last; the other journal is
// named. Each square's edit is measured against what the window read just
// before it: here another program's value, taken in after an earlier edit
// that was undone.
TEST_F(JournalTest, TheEditWrittenLastIsRecovered) {
    std::string map = EmptyMap(XX, YY);
    PutSquare(map, 3, 3, Ter(2));  // another program's, which the second editor followed
    WriteFile(d / "vxmap.dat", map);
    WriteFile(d / "vxmap.dat.orvane-12", JournalBytes(w.dbname, XX, YY, {EditRecord(1, 1, Ter(6), Ter(0), 100)}, 12));
    WriteFile(
        d / "vxmap.dat.orvane-13",
        JournalBytes(w.dbname, XX, YY,
                     {EditRecord(1, 1, Ter(5), Ter(0), 200), EditRecord(3, 3, Ter(4), Ter(0), 210),
                      EditRecord(3, 3, Ter(0), Ter(0), 220), EditRecord(3, 3, square{7, 0, {123, 0, 0}}, Ter(2), 230)},
                     13));
    CoordSystems xy;
    bool alert = false;
    EXPECT_EQ(RecoverJournals(w.dbname, xy, &alert),
              "Recovered 2 squares of an editor that was stopped: (1 1), (3 3); older edit in "
              "'vxmap.dat.orvane-12' not applied: (1 1)");
    EXPECT_TRUE(alert);
    map = ReadFile(d / "vxmap.dat");
    EXPECT_EQ(SquareAt(map, 1, 1), Ter(5));
    EXPECT_EQ(SquareAt(map, 3, 3), (square{7, 0, {123, 0, 0}}));
    EXPECT_NE(access((d / "vxmap.dat.orvane-12").c_str(), F_OK), 0);
    EXPECT_NE(access((d / "vxmap.dat.orvane-13").c_str(), F_OK), 0);
}

// A journal of another machine, or of another copy of the map, is named and
// left alone; one of the first format, which older editors wrote, is
// recovered.
TEST_F(JournalTest, OnlyThisMachinesJournalsOfThisMapAreRecovered) {
    const std::string real = Canonical(w.dbname);
    const std::string elsewhere = JournalBytesOf(JournalHeader{XX, YY, 2778, "other-machine", "ann", real},
                                                 {EditRecord(1, 1, Ter(5), Ter(0), 1)});
    const std::string copy = JournalBytesOf(JournalHeader{XX, YY, 2779, ThisMachine(), "ann", "/srv/clone/vxmap.dat"},
                                            {EditRecord(1, 1, Ter(5), Ter(0), 1)});
    WriteFile(d / "vxmap.dat.orvane-2778", elsewhere);
    WriteFile(d / "vxmap.dat.orvane-2779", copy);
    WriteFile(d / "vxmap.dat.orvane-30",
              FirstFormatJournal("vxmap.dat", XX, YY, {EditRecord(2, 2, Ter(3), Ter(0), 0)}));
    CoordSystems xy;
    bool alert = false;
    EXPECT_EQ(RecoverJournals(w.dbname, xy, &alert),
              "Recovered 1 square of an editor that was stopped: (2 2); 'vxmap.dat.orvane-2778' was written on "
              "another machine: left alone; 'vxmap.dat.orvane-2779' was written for '/srv/clone/vxmap.dat': left "
              "alone");
    EXPECT_TRUE(alert);
    const std::string map = ReadFile(d / "vxmap.dat");
    EXPECT_EQ(SquareAt(map, 1, 1), square{});
    EXPECT_EQ(SquareAt(map, 2, 2), Ter(3));
    EXPECT_EQ(ReadFile(d / "vxmap.dat.orvane-2778"), elsewhere);
    EXPECT_EQ(ReadFile(d / "vxmap.dat.orvane-2779"), copy);
    EXPECT_NE(access((d / "vxmap.dat.orvane-30").c_str(), F_OK), 0);
}

}  // namespace

}  // namespace vexmoor
