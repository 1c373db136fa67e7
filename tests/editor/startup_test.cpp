/*
 * Checks how the editor starts up, at two levels. One fixture calls TakeCommandLine and
 * CheckDatabase inside the test process and compares their results and messages with tables of
 * cases, collecting text through a console sink or captured standard output. The other runs the
 * built program on a prepared set of files and looks at its exit status, terminal text, standard
 * output and the files left afterwards. Both make their map files with one helper that can give a
 * file a length its header contradicts. Comparing whole texts also checks order, because output
 * that came too early would break the match.
 */
#include "startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console.h"
#include "mapbytes.h"
#include "run_program.h"

namespace vexmoor {

namespace {

// Tests compare the terminal text with BANNER plus one message, which also proves that nothing was
// shown between the two.
const std::string BANNER = "\r\n\nVexmoor Map Editor v1.4\n";

// Shared by the sink and the tests. The sink appends, so a message that arrives in several pieces
// is still compared whole, and each case has to clear it first.
std::string console_text;
void CatchConsole(std::string_view text) { console_text += text; }

// An empty database, `extra` bytes longer (or shorter) than its header says.
std::string Database(int XX, int YY, int extra = 0) {
    // The sizes expected below follow 4 + 8 * XX * YY: 13 x 6 gives 628 bytes and 20 x 10 gives
    // 1604.
    std::string data = EmptyMap(XX, YY);
    // The sum is signed so that a negative `extra` shortens the data: 628 with -8 becomes 620.
    // Added bytes are zeros, and the header keeps its old dimensions either way.
    data.resize(size_t(int64_t(data.size()) + extra), '\0');
    return data;
}

class StartUpTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = MakeTempDir();
        // The string is global and outlives a test, so text from an earlier one must go before the
        // sink is installed.
        console_text.clear();
        SetConsoleSink(CatchConsole);
    }
    void TearDown() override {
        SetConsoleSink(nullptr);
        RemoveTree(dir);
    }
};

// The table fixes how arguments are read. A first argument of exactly "lpt1" selects lpt2 = 0 and
// the rest is ignored; any other first argument is a file name, so "LPT1" is looked up as a file.
// After a file name only "lpt1" is accepted, and a third argument is ignored. A missing file
// leaves the default dbname, whereas a wrong second parameter is found after dbname has already
// changed.
TEST_F(StartUpTest, CommandLine) {
    const std::string map = dir + "/map2.dat";
    WriteFile(map, Database(13, 6));
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // clang-format off
    struct Case { std::vector<std::string> args; bool ok; int lpt2; std::string dbname, message; };
    // clang-format on
    const Case cases[] = {
        {{}, true, 1, "vxmap.dat", ""},
        {{"lpt1"}, true, 0, "vxmap.dat", ""},
        {{"lpt1", "whatever", "more"}, true, 0, "vxmap.dat", ""},
        {{map}, true, 1, map, ""},
        {{map, "lpt1"}, true, 0, map, ""},
        {{map, "lpt1", "ignored"}, true, 0, map, ""},
        {{map, "lpt2"}, false, 1, map, "\rWrong second parameter: 'lpt2'\n"},
        {{map, "LPT1"}, false, 1, map, "\rWrong second parameter: 'LPT1'\n"},
        {{"LPT1"}, false, 1, "vxmap.dat", "\rCan't find 'LPT1' file\n"},
        {{dir + "/none.dat", "lpt1"}, false, 1, "vxmap.dat", "\rCan't find '" + dir + "/none.dat' file\n"},
        {{"%s%n"}, false, 1, "vxmap.dat", "\rCan't find '%s%n' file\n"},
        // Names reach the terminal as one line that sends it no command.
        {{"\x1b]0;T\x07\r\x82"}, false, 1, "vxmap.dat", "\rCan't find '?]0;T??\x82' file\n"},
        {{map, "\x1b[2J\n"}, false, 1, map, "\rWrong second parameter: '?[2J?'\n"},
        {{fifo}, true, 1, fifo, ""},  // tested without waiting for a writer
    };
    for (const Case& c : cases) {
        // A new state for each case, so the expected 1 and "vxmap.dat" are the defaults and not
        // left over from the case before.
        EditorState st;
        console_text.clear();
        EXPECT_EQ(TakeCommandLine(st, c.args), c.ok) << c.message;
        EXPECT_EQ(st.settings.lpt2, c.lpt2) << c.message;
        EXPECT_EQ(st.win.dbname, c.dbname) << c.message;
        EXPECT_EQ(console_text, c.message);
    }
}

// Dimensions of zero or below count as damage, while positive ones under 13 x 6 count as too
// small. The -13 x -6 case matters because its product is 78, the same as for 13 x 6, so a size
// worked out from the product alone would not expose it.
TEST_F(StartUpTest, DatabaseMustBeAWholeMapOfTheWindowsSize) {
    const std::string name = dir + "/vx.dat";
    // clang-format off
    struct Case { std::string data; bool ok; std::string message; };
    // clang-format on
    const Case cases[] = {
        {Database(13, 6), true, ""},
        {Database(200, 300), true, ""},
        {Database(12, 6), false, "is too small for the editor: 12 x 6 squares, at least 13 x 6 needed"},
        {Database(13, 5), false, "is too small for the editor: 13 x 5 squares, at least 13 x 6 needed"},
        {Database(0, 0), false, "is damaged: its header gives 0 x 0 squares"},
        {Database(1, 1), false, "is too small for the editor: 1 x 1 squares, at least 13 x 6 needed"},
        {Database(13, 6, 1), false, "is damaged: its header gives 13 x 6 squares (628 bytes), the file has 629 bytes"},
        {Database(13, 6, -8), false, "is damaged: its header gives 13 x 6 squares (628 bytes), the file has 620 bytes"},
        {Database(-13, -6), false, "is damaged: its header gives -13 x -6 squares"},
        {std::string(3, '\0'), false, "is damaged: no map header"},
        {"", false, "is damaged: no map header"},
    };
    for (const Case& c : cases) {
        WriteFile(name, c.data);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(CheckDatabase(name), c.ok) << c.message;
        std::string out = ::testing::internal::GetCapturedStdout();
        if (c.ok) {
            EXPECT_EQ(out, "");
        } else {
            // With a start position of 0, rfind can match only at the beginning, so this is a
            // prefix test; the table leaves out how the message ends.
            EXPECT_EQ(out.rfind("\rDatabase '" + name + "' " + c.message, 0), 0u) << out;
            // The first newline must be the last character. Empty output would pass here, as both
            // sides wrap to npos, but the prefix test above fails on it.
            EXPECT_EQ(out.find('\n'), out.size() - 1) << out;  // one line
        }
    }
    for (auto [path, message] :
         {std::pair{dir, "is a directory, not a map file"}, std::pair{dir + "/fifo", "is not a regular file"}}) {
        // The directory already exists from SetUp; only the FIFO has to be created. It has no
        // writer, so a check that opened it for blocking reads would hang here.
        if (path != dir) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(CheckDatabase(path));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\rDatabase '" + path + "' " + message + "\n");
    }
}

// A database name from setup.txt reaches the terminal as one line that sends
// no command: C0 codes and DEL show as '?', code page 437's letters stay.
TEST_F(StartUpTest, NamesShowAsOneSafeLine) {
    // Each control byte turns into one '?', so the length stays the same: ESC, BEL, ESC, CR and
    // DEL give five, and \x82 passes unchanged.
    const std::string name = dir + "/\x1b]0;T\x07\x1b[2J\r\x7f\x82.dat", shown = dir + "/?]0;T??[2J??\x82.dat";
    struct Case {
        std::string data;  // of the file under that name; none when empty
        std::string said;  // in code page 437, before it is shown in the locale's encoding
    } cases[] = {
        {"", "\rCan't find '" + shown + "'\n"},
        {Database(12, 6),
         "\rDatabase '" + shown + "' is too small for the editor: 12 x 6 squares, at least 13 x 6 needed\n"},
        {Database(13, 6, -8), "\rDatabase '" + shown +
                                  "' is damaged: its header gives 13 x 6 squares (628 bytes), "
                                  "the file has 620 bytes\n"},
    };
    for (const Case& c : cases) {
        // Every case uses the same name, so the file of the previous case is removed; otherwise a
        // case without data would find it.
        unlink(name.c_str());
        if (!c.data.empty()) WriteFile(name, c.data);
        std::string said;
        ::testing::internal::CaptureStdout();
        // A missing file is reported by throwing ProgramEnd, a bad one by printing and returning
        // false. Both ways end up in `said`.
        try {
            EXPECT_FALSE(CheckDatabase(name));
        } catch (const ProgramEnd& end) {
            said = end.text;
        }
        // Runs on both paths, since the capture must be closed even after a throw. It also adds
        // anything printed before the throw, which would then fail the comparison.
        said += ::testing::internal::GetCapturedStdout();
        // Thrown text is still in code page 437, while printed text has already been converted for
        // the locale, so only the latter's expectation is converted.
        EXPECT_EQ(said, c.data.empty() ? c.said : Cp437ToLocale(c.said));
    }
}

// The editor as a user starts it at a terminal: every start-up error comes
// before the map screen.
class OrvaneRun : public ::testing::Test {
protected:
    // File name to contents, handed to each run; tests edit it to remove or spoil one file.
    std::map<std::string, std::string> files;
    void SetUp() override {
        for (const char* f : {"setup.txt", "terrain.dat", "plants.dat", "vxmoor.mnu"}) {
            std::string data = ReadFile(SourcePath(std::string("data/") + f));
            // A source file that is empty or reads as empty gets no entry.
            if (!data.empty()) files[f] = data;
        }
        files["vxmap.dat"] = Database(20, 10);
    }
    // Font question answered "n".
    RunResult Run(const std::vector<std::string>& args) { return RunProgramAtTerminal("orvane", args, files, "n"); }
};

TEST_F(OrvaneRun, CommandLineErrorsComeBeforeTheFontQuestion) {
    files["map2.dat"] = Database(13, 6);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Case& c : {Case{{"map3.dat"}, "\rCan't find 'map3.dat' file\n"},
                          Case{{"map2.dat", "lpt2"}, "\rWrong second parameter: 'lpt2'\n"}}) {
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 1);
        // Equality, not a prefix: the font question would appear in this text if it had been
        // asked.
        EXPECT_EQ(r.shown, BANNER + c.message);
        EXPECT_EQ(r.out, "");
    }
}

// A terminal that cannot show the map ends the editor before anything is
// asked or sent to a printer.
TEST_F(OrvaneRun, TerminalIsCheckedBeforeTheFontQuestion) {
    // The answer "y" is on offer, so an editor that asked too early would go on to the download
    // and leave an lpt2 file.
    for (const char* term : {"dumb", ""}) {
        RunResult r = RunProgramAtTerminal("orvane", {}, files, "y", term);
        EXPECT_EQ(r.status, 1) << term;
        EXPECT_EQ(r.shown, BANNER + "\rThe map screen needs a terminal\n") << term;
        EXPECT_EQ(r.files.count("lpt2"), 0u);
    }
}

// Standard input closed and no terminal: the editor's own files never take
// descriptor 0, so it ends at once instead of waiting on one of them.
TEST_F(OrvaneRun, ClosedStandardInputEndsAtOnce) {
    std::string dir = MakeTempDir();
    for (const auto& [name, data] : files) WriteFile(dir + "/" + name, data);
    std::string exe = BinPath("orvane");
    pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, so the child cannot reach the one the tests
        // may be running in.
        setsid();
        if (chdir(dir.c_str()) != 0) _exit(126);
        int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        close(err);
        close(0);
        // The alarm survives execl. An editor that hangs is killed by the signal after 20 seconds,
        // and WIFEXITED below is then false.
        alarm(20);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        // _exit keeps the forked copy from running the test process's exit handlers or flushing
        // its buffers a second time.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadFile(dir + "/.stderr"), BANNER + "\rThe map screen needs a terminal\n");
    RemoveTree(dir);
}

TEST_F(OrvaneRun, MissingNameFilesEndWithStatusOne) {
    for (const char* name : {"plants.dat", "terrain.dat"}) {
        // Restored at the end of the round, so that just one file is missing each time.
        auto saved = files;
        files.erase(name);
        RunResult r = Run({});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, std::string("Can't find file '") + name + "'\n");
        EXPECT_EQ(r.shown.rfind(BANNER, 0), 0u);
        files = saved;
    }
}

// A printer font missing at the download: what came before it reaches the
// port, then its line and status 1, before the map screen.
TEST_F(OrvaneRun, MissingFontFileEndsTheStartUpAfterWhatWasSent) {
    // Output for this port is read back below as the file "lpt2" of the finished run.
    files["setup.txt"] = "PRTR: HP\nPORT: LPT2\n";
    RunResult r = RunProgramAtTerminal("orvane", {}, files, "y");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "can't find file hv060ipn.hup\n");
    EXPECT_EQ(r.shown, BANNER + "\rLoad fonts to your HP Laserjet / EPSON printer? (y/n)y");
    // clang-format off
    EXPECT_EQ(r.files["lpt2"], "\x1b" "E" "\x1b" "*c0F");
    // clang-format on
}

TEST_F(OrvaneRun, MissingDatabaseIsAnAbnormalEnd) {
    files.erase("vxmap.dat");
    files["setup.txt"] = "DBAS: island.dat\n";
    // Neither argument list names a database, so the name from setup.txt stays in force.
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"lpt1"}}) {
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "\rCan't find 'island.dat'\n");
        // Guards the substr below: with a shorter text the subtraction would wrap and substr would
        // throw. The expected ending is 28 characters plus \r\n, hence 30.
        ASSERT_GE(r.err.size(), 30u);
        EXPECT_EQ(r.err.substr(r.err.size() - 30), "Abnormal program termination\r\n");
        // The failed run must not create the database it was looking for.
        EXPECT_EQ(r.files.count("island.dat"), 0u);
    }
}

TEST_F(OrvaneRun, DatabaseTooSmallOrDamagedIsRefused) {
    const std::string before = Database(12, 6);
    files["vxmap.dat"] = before;
    RunResult r = Run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\rDatabase 'vxmap.dat' is too small for the editor: 12 x 6 squares, at least 13 x 6 needed\n");
    // A refused database must come back byte for byte as it was.
    EXPECT_EQ(r.files["vxmap.dat"], before);

    // Five bytes too many: 1604 by the header, 1609 in the file. This time the name comes from the
    // command line, which must lead to the same check.
    files["vxmap.dat"] = Database(20, 10, 5);
    r = Run({"vxmap.dat", "lpt1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "\rDatabase 'vxmap.dat' is damaged: its header gives 20 x 10 squares (1604 bytes), "
              "the file has 1609 bytes\n");
}

}  // namespace

}  // namespace vexmoor
