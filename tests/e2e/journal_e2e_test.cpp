// The editor's journal in tmux: an editor killed with kill -9 loses none of
// its squares; the next start recovers them, keeping other programs'
// changes, and every tool says while a stopped editor's squares wait.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "fileio.h"
#include "journalbytes.h"
#include "journalfile.h"
#include "mapbytes.h"
#include "run_program.h"
#include "tmux.h"

namespace vexmoor {

namespace {

constexpr int XX = 40, YY = 20;
constexpr int MEADOW = 2, HILLS = 3, FOREST = 5, SWAMP = 10;  // quick keys m, h, f, s of the shipped terrain.dat
constexpr int KILLED = 128 + SIGKILL;

// Line 25 of the map screen: the origin, the system's name at column 14 and
// the cursor square at column 22.
std::string Status(int orgx, int orgy, int x, int y) {
    std::string line = "(" + std::to_string(orgx) + " " + std::to_string(orgy) + ")";
    line.resize(13, ' ');
    line += "Grid";
    line.resize(21, ' ');
    return line + "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}
const std::string PLAIN_STATUS = Status(0, 0, 0, 0);

// The last line the editor shows.
std::string StatusLineOf(TmuxSession& t) {
    std::string text = TmuxText(t);
    size_t last = text.find_last_not_of('\n');
    size_t start = text.rfind('\n', last);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, last - start + 1);
}

class EditorJournal : public ::testing::Test {
protected:
    std::string dir = MakeTempDir();
    std::unique_ptr<TmuxSession> t;

    void SetUp() override {
        for (const char* f : {"terrain.dat", "plants.dat", "vxmoor.mnu"})
            WriteFile(dir + "/" + f, ReadFile(SourcePath(std::string("data/") + f)));
        WriteFile(dir + "/setup.txt", "PRTR: HP\nXY: 0 0 DOWN Grid\n");
        WriteFile(Db(), EmptyMap(XX, YY));
    }
    void TearDown() override {
        t.reset();
        RemoveTree(dir);
    }
    std::string Db() const { return dir + "/vxmap.dat"; }

    // An editor on vxmap.dat at its map screen, once line 25 is `status`
    // (the font question answered on the way); its process id. An empty
    // `status` takes the plain map screen or a recovery's line.
    pid_t Open(const std::string& status = PLAIN_STATUS) {
        t.reset();
        unlink((dir + "/.pid").c_str());
        // The editor takes the shell's process id, so that it can be killed.
        t = std::make_unique<TmuxSession>(dir,
                                          "sh -c \"echo \\$\\$ > .pid; exec " + ShellQuote(BinPath("orvane")) + "\"");
        auto ready = [&] {
            const std::string line = StatusLine();
            if (!status.empty()) return line == status;
            return line == PLAIN_STATUS || line.rfind("Recovered ", 0) == 0;
        };
        EXPECT_TRUE(TmuxWaitUntil(*t, ready, "(y/n)", "n")) << TmuxText(*t);
        return pid_t(std::atoi(ReadFile(dir + "/.pid").c_str()));
    }
    bool WaitForStatus(const std::string& status) {
        return TmuxWaitUntil(*t, [&] { return StatusLine() == status; });
    }
    std::string StatusLine() { return StatusLineOf(*t); }
    int Exit() {
        int status = -1;
        EXPECT_TRUE(TmuxWaitExit(*t, &status)) << TmuxText(*t);
        return status;
    }
    void Kill(pid_t pid) {
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        EXPECT_EQ(Exit(), KILLED);
    }
    // The journal files beside the map, in name order.
    std::vector<std::string> Journals() const {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("vxmap.dat.orvane-", 0) == 0) names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The running editor `pid` keeps a journal of its own from its start.
    static std::string JournalOf(pid_t pid) { return "vxmap.dat.orvane-" + std::to_string(pid); }
    square At(int x, int y) const { return SquareAt(ReadFile(Db()), x, y); }
    // The first line of cell (i, j) of the screen window: the terrain's two
    // letters, then the first item, then the next cell's frame.
    std::u32string CellShown(int i, int j, size_t letters = 2) {
        const PaneCells cells = TmuxCells(*t);
        std::u32string shown;
        for (size_t k = 0; k < letters; k++) shown += cells[4 * j + 1][6 * i + 1 + k].ch;
        return shown;
    }
};

square Ter(int ter) { return square{uint8_t(ter), 0, {0, 0, 0}}; }

JournalSquare Edit(int x, int y, int ter) {
    JournalSquare s;
    s.x = x;
    s.y = y;
    s.now = Ter(ter);
    return s;
}

constexpr char STOPPED_LINE[] =
    "'vxmap.dat' has 3 unsaved squares of a stopped editor: open it in orvane to recover them\n";

// Squares entered and never written back survive kill -9: the tools say
// they wait, the database is not touched until the next editor recovers
// them, names them on line 25 and removes the journal.
TEST_F(EditorJournal, KilledEditorsSquaresAreRecoveredAtTheNextStart) {
    pid_t pid = Open();
    TmuxSendText(*t, "f");
    TmuxSendKeys(*t, {"Right", "m", "Right", "f"});
    ASSERT_TRUE(WaitForStatus(Status(0, 0, 2, 0))) << TmuxText(*t);
    EXPECT_EQ(Journals(), std::vector<std::string>{"vxmap.dat.orvane-" + std::to_string(pid)});
    // A running editor's journal is no stopped editor's.
    EXPECT_EQ(RunProgramIn(dir, "huntgrid", {"5"}).out.find("stopped editor"), std::string::npos);
    Kill(pid);

    EXPECT_EQ(At(0, 0), square{});
    RunResult hunt = RunProgramIn(dir, "huntgrid", {"5"});
    EXPECT_NE(hunt.out.find(STOPPED_LINE), std::string::npos) << hunt.out;
    RunResult dump = RunProgramIn(dir, "dumpgrid", {"vxmap.dat"});
    EXPECT_NE(dump.err.find(STOPPED_LINE), std::string::npos) << dump.err;
    EXPECT_EQ(dump.status, 0);

    pid_t next = Open("Recovered 3 squares of an editor that was stopped: (0 0), (1 0), (2 0)");
    EXPECT_EQ(At(0, 0), Ter(FOREST));
    EXPECT_EQ(At(1, 0), Ter(MEADOW));
    EXPECT_EQ(At(2, 0), Ter(FOREST));
    EXPECT_EQ(Journals(), std::vector<std::string>{JournalOf(next)});
    EXPECT_EQ(RunProgramIn(dir, "huntgrid", {"5"}).out.find("stopped editor"), std::string::npos);
    TmuxSendKeys(*t, {"F1"});
    EXPECT_EQ(Exit(), 0);
}

// Another program changed one of the stopped editor's squares meanwhile:
// its change stays, and line 25 names that square.
TEST_F(EditorJournal, AnotherProgramsChangeIsKeptAndNamed) {
    pid_t pid = Open();
    TmuxSendText(*t, "f");
    TmuxSendKeys(*t, {"Right", "m"});
    ASSERT_TRUE(WaitForStatus(Status(0, 0, 1, 0))) << TmuxText(*t);
    Kill(pid);
    std::string map = ReadFile(Db());
    PutSquare(map, 0, 0, Ter(HILLS));
    WriteFile(Db(), map);

    pid_t next = Open("Recovered 1 square of a stopped editor; another program's kept: (0 0)");
    EXPECT_EQ(At(0, 0), Ter(HILLS));
    EXPECT_EQ(At(1, 0), Ter(MEADOW));
    EXPECT_EQ(Journals(), std::vector<std::string>{JournalOf(next)});
}

// Two editors on one map keep two journals; both killed, the next start
// recovers the squares of both.
TEST_F(EditorJournal, TwoStoppedEditorsAreBothRecovered) {
    pid_t first = Open();
    TmuxSendText(*t, "f");
    ASSERT_TRUE(TmuxWaitFor(*t, "Fo")) << TmuxText(*t);
    std::unique_ptr<TmuxSession> kept = std::move(t);
    pid_t second = Open();
    TmuxSendKeys(*t, {"Right", "m"});
    ASSERT_TRUE(TmuxWaitFor(*t, "Me")) << TmuxText(*t);
    EXPECT_EQ(Journals().size(), 2u);
    Kill(second);
    std::swap(t, kept);
    Kill(first);
    EXPECT_NE(RunProgramIn(dir, "huntgrid", {"5"}).out.find("'vxmap.dat' has 2 unsaved squares"), std::string::npos);

    pid_t next = Open("");
    EXPECT_TRUE(StatusLine() == "Recovered 2 squares of an editor that was stopped: (0 0), (1 0)" ||
                StatusLine() == "Recovered 2 squares of an editor that was stopped: (1 0), (0 0)")
        << StatusLine();
    EXPECT_EQ(At(0, 0), Ter(FOREST));
    EXPECT_EQ(At(1, 0), Ter(MEADOW));
    EXPECT_EQ(Journals(), std::vector<std::string>{JournalOf(next)});
}

// An edit of a square undone, another program's value taken in there, then
// the square menu's edit: the last edit is measured against the value the
// editor read before it, so the next start recovers it.
TEST_F(EditorJournal, AnEditAfterAnotherProgramsChangeIsRecovered) {
    pid_t pid = Open();
    TmuxSendText(*t, "f");
    ASSERT_TRUE(TmuxWaitUntil(*t, [&] { return CellShown(0, 0) == U"Fo"; })) << TmuxText(*t);
    TmuxSendKeys(*t, {"M-u"});
    ASSERT_TRUE(TmuxWaitUntil(*t, [&] { return CellShown(0, 0) == U".."; })) << TmuxText(*t);
    const int fd = open(Db().c_str(), O_RDWR | O_CLOEXEC);  // another program writes Me there
    uint8_t meadow[SQUARE_BYTES];
    EncodeSquare(Ter(MEADOW), meadow);
    ASSERT_EQ(pwrite(fd, meadow, SQUARE_BYTES, SquareOffset(0, 0, YY)), SQUARE_BYTES);
    close(fd);
    ASSERT_TRUE(TmuxWaitUntil(*t, [&] { return CellShown(0, 0) == U"Me"; })) << TmuxText(*t);
    TmuxSendKeys(*t, {"Enter"});
    TmuxSendText(*t, "Sw");
    TmuxSendKeys(*t, {"Enter", "Enter", "Enter"});
    TmuxSendText(*t, "123");
    TmuxSendKeys(*t, {"Escape"});
    ASSERT_TRUE(TmuxWaitUntil(*t, [&] { return CellShown(0, 0, 6) == U"Sw123│"; })) << TmuxText(*t);  // the menu closed
    Kill(pid);
    EXPECT_EQ(At(0, 0), Ter(MEADOW));

    pid_t next = Open("Recovered 1 square of an editor that was stopped: (0 0)");
    EXPECT_EQ(At(0, 0), (square{SWAMP, 0, {123, 0, 0}}));
    EXPECT_EQ(Journals(), std::vector<std::string>{JournalOf(next)});
}

// A journal that came from another machine is left alone: the editor and
// the tools say so each time, and nothing is written into the map.
TEST_F(EditorJournal, AJournalOfAnotherMachineIsLeftAloneAndNamed) {
    const std::string name = dir + "/vxmap.dat.orvane-2778";
    const std::string journal = JournalBytesOf(
        JournalHeader{XX, YY, 2778, "a-machine-elsewhere", "ann", Canonical(Db())}, {Edit(0, 0, FOREST)});
    WriteFile(name, journal);
    const std::string line = "'vxmap.dat.orvane-2778' was written on another machine: left alone";
    RunResult dump = RunProgramIn(dir, "dumpgrid", {"vxmap.dat"});
    EXPECT_EQ(dump.err, line + "\n");
    Open(line);
    TmuxSendKeys(*t, {"F1"});
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(ReadFile(Db()), EmptyMap(XX, YY));
    EXPECT_EQ(ReadFile(name), journal);
}

// A journal committed by mistake travels with git to another clone of the
// map: there it was written for another copy, and is left alone and named.
TEST_F(EditorJournal, AJournalCommittedByMistakeIsNotRecoveredInAnotherClone) {
    const std::string git_program = ProgramOnPath("git");
    ASSERT_NE(git_program, "") << "git is needed (scripts/deps.sh)";
    const auto git = [&](const std::string& in, std::vector<std::string> args) {
        args.insert(args.begin(), {"-c", "user.name=Mapper", "-c", "user.email=mapper@example.org"});
        return RunCommandIn(in, git_program, args, 60).status;
    };
    ASSERT_EQ(git(dir, {"init", "-q", "-b", "main"}), 0);
    ASSERT_EQ(git(dir, {"add", "vxmap.dat"}), 0);
    ASSERT_EQ(git(dir, {"commit", "-q", "-m", "The island"}), 0);
    TempDir other;
    ASSERT_EQ(git(other.path, {"clone", "-q", dir, "."}), 0);
    pid_t pid = Open();
    TmuxSendText(*t, "f");
    ASSERT_TRUE(TmuxWaitUntil(*t, [&] { return CellShown(0, 0) == U"Fo"; })) << TmuxText(*t);
    Kill(pid);
    ASSERT_EQ(Journals().size(), 1u);
    const std::string journal = Journals()[0];
    ASSERT_EQ(git(dir, {"add", "-f", journal}), 0);
    ASSERT_EQ(git(dir, {"commit", "-q", "-m", "By mistake"}), 0);
    ASSERT_EQ(git(other.path, {"pull", "-q", "--ff-only"}), 0);
    ASSERT_EQ(ReadFile(other / journal), ReadFile(dir + "/" + journal));

    for (const char* f : {"terrain.dat", "plants.dat", "vxmoor.mnu", "setup.txt"})
        WriteFile(other / f, ReadFile(dir + "/" + f));
    const std::string line = "'" + journal + "' was written for '" + Canonical(Db()) + "': left alone";
    EXPECT_EQ(RunProgramIn(other.path, "dumpgrid", {"vxmap.dat"}).err, line + "\n");
    TmuxSession there(other.path, ShellQuote(BinPath("orvane")));
    EXPECT_TRUE(TmuxWaitUntil(
        there, [&] { return StatusLineOf(there).rfind("'" + journal, 0) == 0; }, "(y/n)", "n"))
        << TmuxText(there);
    EXPECT_NE(line.find(StatusLineOf(there)), std::string::npos);  // as much of it as line 25 holds
    TmuxSendKeys(there, {"F1"});
    int exit_status = -1;
    EXPECT_TRUE(TmuxWaitExit(there, &exit_status));
    EXPECT_EQ(ReadFile(other / "vxmap.dat"), EmptyMap(XX, YY));
    EXPECT_TRUE(access((other / journal).c_str(), F_OK) == 0);
}

// A journal cut in mid-record gives its whole records; one that is no
// regular file or belongs to another map is refused, left alone and never
// applied.
TEST_F(EditorJournal, TornJournalGivesItsWholeRecordsOthersAreRefused) {
    const std::string three = JournalBytes(Db(), XX, YY, {Edit(0, 0, FOREST), Edit(1, 0, MEADOW), Edit(2, 0, HILLS)});
    const std::string name = dir + "/vxmap.dat.orvane-99";

    WriteFile(name, three.substr(0, three.size() - 10));
    pid_t next = Open("Recovered 2 squares of a stopped editor, a torn record ignored: (0 0), (1 0)");
    EXPECT_EQ(At(0, 0), Ter(FOREST));
    EXPECT_EQ(At(1, 0), Ter(MEADOW));
    EXPECT_EQ(At(2, 0), square{});
    EXPECT_EQ(Journals(), std::vector<std::string>{JournalOf(next)});
    TmuxSendKeys(*t, {"F1"});
    EXPECT_EQ(Exit(), 0);

    WriteFile(Db(), EmptyMap(XX, YY));
    WriteFile(name, JournalBytes(Db(), XX + 1, YY, {Edit(0, 0, FOREST)}));
    next = Open("Not applied: 'vxmap.dat.orvane-99' is another map's journal (41 x 20 squares)");
    std::vector<std::string> both{JournalOf(next), "vxmap.dat.orvane-99"};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(Journals(), both);
    unlink(name.c_str());
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    Open("Not applied: 'vxmap.dat.orvane-99' is not a regular file");
    EXPECT_EQ(ReadFile(Db()), EmptyMap(XX, YY));
}

// Each write-back empties the journal, F1 and a signal's save remove it.
TEST_F(EditorJournal, NormalSessionLeavesNoJournal) {
    Open();
    TmuxSendText(*t, "f");
    ASSERT_TRUE(TmuxWaitFor(*t, "Fo")) << TmuxText(*t);
    ASSERT_EQ(Journals().size(), 1u);
    const std::string journal = dir + "/" + Journals()[0];
    EXPECT_EQ(ReadFile(journal).size(), JOURNAL_HEADER_BYTES + 2 * JOURNAL_RECORD_BYTES);  // the window, the edit
    TmuxSendKeys(*t, {"C-Right"});
    ASSERT_TRUE(WaitForStatus(Status(12, 0, 12, 0))) << TmuxText(*t);
    EXPECT_EQ(ReadFile(journal).size(), JOURNAL_HEADER_BYTES + JOURNAL_RECORD_BYTES);
    TmuxSendText(*t, "m");
    TmuxSendKeys(*t, {"F1"});
    EXPECT_EQ(Exit(), 0);
    EXPECT_TRUE(Journals().empty());
    EXPECT_EQ(At(0, 0), Ter(FOREST));
    EXPECT_EQ(At(12, 0), Ter(MEADOW));

    pid_t pid = Open();
    TmuxSendKeys(*t, {"Down"});
    TmuxSendText(*t, "h");
    ASSERT_TRUE(WaitForStatus(Status(0, 0, 0, 1))) << TmuxText(*t);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(Exit(), 128 + SIGTERM);
    EXPECT_TRUE(Journals().empty());
    EXPECT_EQ(At(0, 1), Ter(HILLS));
}

// A printout that a missing file stops ends the editor with status 1: the
// window's edits are saved first, and no journal is left beside the map.
TEST_F(EditorJournal, APrintoutThatEndsTheEditorLeavesNoJournal) {
    struct Case {
        const char* key;
        std::string missing;
    } cases[] = {{"M-r", "vxreadit.txt"}, {"M-r", "vxname.dat"}, {"M-p", "structs.dat"}};
    std::string map = EmptyMap(XX, YY);
    PutSquare(map, 5, 5, square{0, 0, {2003, 0, 0}});  // numbered structure 3: the legend needs structs.dat
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        WriteFile(Db(), map);
        for (std::string f : {"vxname.dat", "vxplant.dat", "vxreadit.txt", "structs.dat"})
            WriteFile(dir + "/" + f, ReadFile(SourcePath("data/" + f)));
        ASSERT_EQ(unlink((dir + "/" + c.missing).c_str()), 0);
        Open();
        TmuxSendText(*t, "f");
        ASSERT_TRUE(TmuxWaitFor(*t, "Fo")) << TmuxText(*t);
        ASSERT_EQ(Journals().size(), 1u);
        TmuxSendKeys(*t, {c.key});
        EXPECT_EQ(Exit(), 1) << TmuxText(*t);
        EXPECT_TRUE(Journals().empty());
        EXPECT_EQ(At(0, 0), Ter(FOREST));
    }
}

// kill -9 at random moments of a stream of edits over three windows: the
// map is always the stream's edits up to some point, never a gap or a
// stray square, and holds at least every edit the screen had shown.
TEST_F(EditorJournal, KillAtRandomMomentsLosesNoShownEdit) {
    constexpr int W = 13, H = 16, ROWS = 5;       // three windows of five rows: origins 0, 5, 10
    const std::string letters = "bmheftvrwspid";  // terrain codes 1 to 13
    struct Step {
        int x, y, ter;
    };
    std::vector<Step> steps;
    std::vector<std::string> chunks;  // the keys of each step, as the terminal sends them
    for (int g = 0; g < 3 * ROWS; g++)
        for (int k = 0; k < W; k++) {
            const int x = g % 2 ? W - 1 - k : k;
            const char letter = letters[steps.size() % letters.size()];
            steps.push_back({x, g, int(letters.find(letter)) + 1});
            std::string keys(1, letter);
            if (k < W - 1) keys += g % 2 ? "\033[D" : "\033[C";
            else if (g % ROWS < ROWS - 1) keys += "\033[B";
            else keys += "2\033[A\033[A\033[A\033[A";  // the next window, its first row
            chunks.push_back(keys);
        }
    std::random_device seed_source;
    const unsigned seed = seed_source();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int trial = 0; trial < 20; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        WriteFile(Db(), EmptyMap(W, H));
        pid_t pid = Open();
        const size_t stop = std::uniform_int_distribution<size_t>(1, steps.size())(random);
        std::string bytes;
        for (size_t n = 0; n < stop; n++) bytes += chunks[n];
        TmuxSendBytes(*t, bytes);
        // Before the first key arrives, while the journal is made and the
        // windows are written back, or after the last key.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random)));
        // What the screen shows was journaled before it was drawn.
        PaneCells cells = TmuxCells(*t);
        Kill(pid);
        int orgy = 0;
        std::string status;
        for (const PaneCell& c : cells[24]) status += char(c.ch);
        std::sscanf(status.c_str(), "(0 %d)", &orgy);
        size_t shown = size_t(orgy / ROWS) * ROWS * W;
        for (int j = 0; j < ROWS; j++)
            for (int i = 0; i < W; i++) shown += cells[4 * j + 1][6 * i + 1].ch != U'.';

        Open("");
        TmuxSendKeys(*t, {"F1"});
        ASSERT_EQ(Exit(), 0) << TmuxText(*t);
        const std::string map = ReadFile(Db());
        size_t done = 0;
        while (done < steps.size() && SquareAt(map, steps[done].x, steps[done].y) == Ter(steps[done].ter)) done++;
        EXPECT_GE(done, shown) << "sent " << stop;
        EXPECT_LE(done, stop);
        for (size_t k = done; k < steps.size(); k++)
            ASSERT_EQ(SquareAt(map, steps[k].x, steps[k].y), square{}) << "step " << k << " of " << done;
        EXPECT_TRUE(Journals().empty());
    }
}

}  // namespace

}  // namespace vexmoor
