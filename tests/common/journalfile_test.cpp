#include "journalfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include <gtest/gtest.h>

#include "fileio.h"
#include "mapbytes.h"
#include "maplock.h"
#include "run_program.h"

namespace vexmoor {

namespace {

constexpr int XX = 20, YY = 10;

std::string Bytes(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// `text` and NULs to `bytes`.
std::string Padded(const std::string& text, size_t bytes) { return text + std::string(bytes - text.size(), '\0'); }

std::string Record(const JournalSquare& s) {
    uint8_t r[JOURNAL_RECORD_BYTES];
    EncodeJournalRecord(s, r);
    return std::string(reinterpret_cast<const char*>(r), sizeof r);
}

std::string Window(const JournalWindow& w) {
    uint8_t r[JOURNAL_RECORD_BYTES];
    EncodeJournalWindow(w, r);
    return std::string(reinterpret_cast<const char*>(r), sizeof r);
}

JournalSquare Edit(int x, int y, uint8_t ter, uint8_t was = 0, int64_t time_ms = 0) {
    JournalSquare s;
    s.x = x;
    s.y = y;
    s.now.ter = ter;
    s.read.ter = was;
    s.time_ms = time_ms;
    return s;
}

// A journal of this machine and user for a map of XX x YY at `path`: its
// header and `records`.
std::string Journal(const std::vector<JournalSquare>& records, const std::string& path = "/maps/vxmap.dat") {
    std::string bytes = JournalHeaderBytes(JournalHeader{XX, YY, 77, ThisMachine(), ThisUser(), path});
    for (const JournalSquare& s : records) bytes += Record(s);
    return bytes;
}

JournalContents Read(const std::string& path, bool* ok, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY);
    JournalContents c;
    *ok = ReadJournal(fd, &c, error);
    close(fd);
    return c;
}

void ExpectSquare(const square& s, int ter, int bui, int item0, int item1, int item2) {
    EXPECT_EQ(s.ter, ter);
    EXPECT_EQ(s.bui, bui);
    EXPECT_EQ(s.item[0], item0);
    EXPECT_EQ(s.item[1], item1);
    EXPECT_EQ(s.item[2], item2);
}

// A journal as it lies on the disk: the header (map 20 x 10, process 77,
// machine, user and the map's real path), the window at (0 0), 13 x 6, and
// two edits: (2 3) made terrain 5, structure 3 scouted, items 12, -5, !42
// from an empty square; (19 9) terrain 1 with plant 900 from terrain 2.
const std::string HEADER =
    Bytes({'V', 'X', 'J', 'R', 'N', 'L', '0', '2', 0x0a, 0x00, 0x14, 0x00, 0x4d, 0x00, 0x00, 0x00}) +
    Padded("0123456789abcdef0123456789abcdef", 64) + Padded("ada", 64) + Padded("/srv/maps/vxmap.dat", 4096) +
    Bytes({0xfe, 0xb6, 0x80, 0x5a});
const std::string WINDOW =
    Bytes({0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x68, 0xe5, 0xcf, 0x8b, 0x01, 0x0d, 0x00, 0x06, 0x00,
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xae, 0xe6, 0xe9, 0x6a});
const std::string FIRST =
    Bytes({0x53, 0x00, 0x02, 0x00, 0x03, 0x00, 0xfa, 0x68, 0xe5, 0xcf, 0x8b, 0x01, 0x05, 0x83, 0x0c, 0x00,
           0xfb, 0xff, 0xfa, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa8, 0xd2, 0x47, 0xa0});
const std::string SECOND =
    Bytes({0x53, 0x00, 0x13, 0x00, 0x09, 0x00, 0xe8, 0x6b, 0xe5, 0xcf, 0x8b, 0x01, 0x01, 0x00, 0x84, 0x03,
           0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xdf, 0x3a, 0xa2, 0x92});

TEST(JournalFile, GoldenBytesDecodeAndAreWhatTheEncodersWrite) {
    ASSERT_EQ(HEADER.size(), JOURNAL_HEADER_BYTES);
    TempDir d;
    WriteFile(d / "j", HEADER + WINDOW + FIRST + SECOND);
    bool ok;
    std::string error;
    const JournalContents c = Read(d / "j", &ok, &error);
    ASSERT_TRUE(ok) << error;
    EXPECT_FALSE(c.first_format);
    EXPECT_EQ(c.header.YY, 10);
    EXPECT_EQ(c.header.XX, 20);
    EXPECT_EQ(c.header.pid, 77);
    EXPECT_EQ(c.header.machine, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(c.header.user, "ada");
    EXPECT_EQ(c.header.path, "/srv/maps/vxmap.dat");
    ASSERT_TRUE(c.window.has_value());
    EXPECT_EQ(c.window->x, 0);
    EXPECT_EQ(c.window->y, 0);
    EXPECT_EQ(c.window->columns, 13);
    EXPECT_EQ(c.window->rows, 6);
    EXPECT_EQ(c.window->time_ms, 1700000000000);
    ASSERT_EQ(c.records.size(), 2u);
    EXPECT_EQ(c.records[0].x, 2);
    EXPECT_EQ(c.records[0].y, 3);
    EXPECT_EQ(c.records[0].time_ms, 1700000000250);
    ExpectSquare(c.records[0].now, 5, 0x83, 12, -5, 2042);
    ExpectSquare(c.records[0].read, 0, 0, 0, 0, 0);
    EXPECT_EQ(c.records[1].x, 19);
    EXPECT_EQ(c.records[1].y, 9);
    EXPECT_EQ(c.records[1].time_ms, 1700000001000);
    ExpectSquare(c.records[1].now, 1, 0, 900, 0, 0);
    ExpectSquare(c.records[1].read, 2, 0, 0, 0, 0);
    EXPECT_EQ(c.torn, 0u);

    EXPECT_EQ(JournalHeaderBytes(c.header), HEADER);
    EXPECT_EQ(Window(*c.window), WINDOW);
    EXPECT_EQ(Record(c.records[0]), FIRST);
    EXPECT_EQ(Record(c.records[1]), SECOND);
}

// A journal of the first format, which older editors wrote: the header with
// the map's file name only, records of 24 bytes, the file's time theirs.
TEST(JournalFile, GoldenBytesOfTheFirstFormatDecode) {
    const std::string first =
        Bytes({'V', 'X', 'J', 'R', 'N', 'L', '0', '1', 0x0a, 0x00, 0x14, 0x00, 0x4d, 0x00, 0x00, 0x00}) +
        Padded("vxmap.dat", 256) + Bytes({0xb9, 0xd7, 0xa0, 0xad}) +
        Bytes({0x02, 0x00, 0x03, 0x00, 0x05, 0x83, 0x0c, 0x00, 0xfb, 0xff, 0xfa, 0x07,
               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xb3, 0x4e, 0xe0, 0x6c}) +
        Bytes({0x13, 0x00, 0x09, 0x00, 0x01, 0x00, 0x84, 0x03, 0x00, 0x00, 0x00, 0x00,
               0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x54, 0xff, 0xe1, 0x73});
    ASSERT_EQ(first.size(), 276u + 2 * 24);
    TempDir d;
    WriteFile(d / "j", first);
    struct stat st;
    ASSERT_EQ(stat((d / "j").c_str(), &st), 0);
    bool ok;
    std::string error;
    const JournalContents c = Read(d / "j", &ok, &error);
    ASSERT_TRUE(ok) << error;
    EXPECT_TRUE(c.first_format);
    EXPECT_EQ(c.header.XX, 20);
    EXPECT_EQ(c.header.YY, 10);
    EXPECT_EQ(c.header.pid, 77);
    EXPECT_EQ(c.header.path, "vxmap.dat");
    EXPECT_EQ(c.header.machine, "");
    EXPECT_FALSE(c.window.has_value());
    ASSERT_EQ(c.records.size(), 2u);
    ExpectSquare(c.records[0].now, 5, 0x83, 12, -5, 2042);
    EXPECT_EQ(c.records[1].x, 19);
    ExpectSquare(c.records[1].read, 2, 0, 0, 0, 0);
    EXPECT_EQ(c.records[1].time_ms, int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    EXPECT_EQ(c.torn, 0u);
}

// A power cut in mid-record, or a record whose bytes went bad: the whole
// records before it count, the rest is ignored and its size told.
TEST(JournalFile, WholeRecordsBeforeADamagedOneCount) {
    TempDir d;
    const std::string good = Journal({Edit(1, 2, 5), Edit(3, 4, 2), Edit(19, 9, 7)});
    std::string bad_crc = good;
    bad_crc[JOURNAL_HEADER_BYTES + JOURNAL_RECORD_BYTES + 12] ^= 1;  // the second record's square
    const std::string outside = Journal({Edit(1, 2, 5), Edit(20, 0, 2)});
    const std::string wide = Journal({Edit(1, 2, 5)}) + Window(JournalWindow{8, 0, 13, 6, 0}) + Record(Edit(2, 2, 2));
    struct Case {
        std::string bytes;
        size_t records, torn;
    } cases[] = {
        {good, 3, 0},
        {good.substr(0, good.size() - 10), 2, JOURNAL_RECORD_BYTES - 10},
        {bad_crc, 1, 2 * JOURNAL_RECORD_BYTES},
        {outside, 1, JOURNAL_RECORD_BYTES},   // x 20 lies outside a map 20 wide
        {wide, 1, 2 * JOURNAL_RECORD_BYTES},  // a window past the map's right edge
    };
    for (const Case& c : cases) {
        WriteFile(d / "j", c.bytes);
        bool ok;
        std::string error;
        JournalContents j = Read(d / "j", &ok, &error);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(j.records.size(), c.records);
        EXPECT_EQ(j.torn, c.torn);
        EXPECT_EQ(j.header.path, "/maps/vxmap.dat");
        EXPECT_EQ(j.header.XX, XX);
        EXPECT_EQ(j.header.YY, YY);
        ASSERT_GE(j.records.size(), 1u);
        EXPECT_EQ(j.records[0].x, 1);
        EXPECT_EQ(j.records[0].y, 2);
        EXPECT_EQ(j.records[0].now.ter, 5);
    }
}

// A header cut short or damaged with nothing after it held no edit; one
// with records after it is damaged.
TEST(JournalFile, AHeaderCutShortOrDamagedIsRefused) {
    TempDir d;
    const std::string header = Journal({});
    std::string damaged = header;
    damaged[200] ^= 1;  // in the map's path
    for (const auto& [bytes, reason] :
         {std::pair{header.substr(0, 100), "has no header"}, std::pair{header.substr(0, 300), "has no header"},
          std::pair{damaged, "has no header"}, std::pair{damaged + Record(Edit(1, 1, 1)), "is damaged"},
          std::pair{std::string(5000, 'x'), "is damaged"}}) {
        WriteFile(d / "j", bytes);
        bool ok;
        std::string error;
        Read(d / "j", &ok, &error);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, reason);
    }
}

// A square edited again counts once, with its last value and the square as
// the window read it before that edit; one edited back to what was read is
// no edit.
TEST(JournalFile, NetEditsKeepTheLastEditOfEachSquare) {
    std::vector<JournalSquare> net =
        NetEdits({Edit(1, 1, 5), Edit(2, 2, 3), Edit(1, 1, 6, 4), Edit(2, 2, 0), Edit(3, 3, 7, 8), Edit(3, 3, 9, 9)});
    ASSERT_EQ(net.size(), 1u);
    EXPECT_EQ(net[0].x, 1);
    EXPECT_EQ(net[0].now.ter, 6);
    EXPECT_EQ(net[0].read.ter, 4);  // another program's value, taken in before the last edit
}

// Of two journals' edits of one square, the one written last wins, whatever
// the order of the journals; the other is told.
TEST(JournalFile, LatestEditOfASquareWins) {
    const std::vector<JournalSquare> a = {Edit(1, 1, 5, 0, 2000), Edit(2, 2, 3, 0, 1000)};
    const std::vector<JournalSquare> b = {Edit(1, 1, 6, 0, 1500), Edit(2, 2, 4, 0, 1500), Edit(3, 3, 1, 0, 1)};
    std::vector<JournalEdit> older;
    const std::vector<JournalEdit> latest = LatestEdits({a, b}, &older);
    ASSERT_EQ(latest.size(), 3u);
    EXPECT_EQ(latest[0].square.now.ter, 5);
    EXPECT_EQ(latest[0].journal, 0u);
    EXPECT_EQ(latest[1].square.now.ter, 4);
    EXPECT_EQ(latest[1].journal, 1u);
    EXPECT_EQ(latest[2].square.now.ter, 1);
    ASSERT_EQ(older.size(), 2u);
    EXPECT_EQ(older[0].journal, 1u);
    EXPECT_EQ(older[0].square.now.ter, 6);
    EXPECT_EQ(older[1].journal, 0u);
    EXPECT_EQ(older[1].square.now.ter, 3);
}

// A running editor's journal read by another program: its user, its last
// window and its unsaved squares; a stopped editor's is no running one.
TEST(JournalFile, RunningEditorsAreReadFromTheirJournals) {
    TempDir d;
    const std::string db = d / "vxmap.dat";
    WriteFile(db, EmptyMap(XX, YY));
    const std::string real = Canonical(db);
    WriteFile(d / "vxmap.dat.orvane-41", Journal({Edit(1, 1, 5)}, real) + Window(JournalWindow{0, 0, 13, 6, 1}) +
                                             Record(Edit(2, 1, 5)) + Window(JournalWindow{4, 2, 13, 6, 2}) +
                                             Record(Edit(5, 3, 2)));
    WriteFile(d / "vxmap.dat.orvane-42", Journal({Edit(7, 7, 5)}, real));
    EXPECT_TRUE(RunningEditors(db).empty());
    int live = open((d / "vxmap.dat.orvane-41").c_str(), O_RDWR);
    ASSERT_TRUE(TryLockMap(live, MapLock::exclusive));
    const std::vector<RunningEditor> editors = RunningEditors(db);
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(editors[0].journal, d.path + "/vxmap.dat.orvane-41");
    EXPECT_EQ(editors[0].pid, 77);
    EXPECT_EQ(editors[0].user, ThisUser());
    EXPECT_EQ(editors[0].machine, ThisMachine());
    ASSERT_TRUE(editors[0].window.has_value());
    EXPECT_EQ(editors[0].window->x, 4);
    EXPECT_EQ(editors[0].window->y, 2);
    ASSERT_EQ(editors[0].unsaved.size(), 3u);
    EXPECT_EQ(editors[0].unsaved[2].x, 5);
    EXPECT_EQ(editors[0].unsaved[2].now.ter, 2);
    close(live);
}

}  // namespace

}  // namespace vexmoor
