/*
 * Checks which bytes the font download question sends to a printer port, where the port is an
 * ordinary file, lpt1 or lpt2, that the tests read back. The fixture writes small made-up font
 * files and routes console output into one global string. A test then types scripted answers into
 * FontQuestion, or calls LoadFonts directly, and compares the port's bytes and the console text
 * with sequences built from the same font data.
 */
#include <sys/stat.h>

#include "asmain.h"
#include "console.h"
#include "print_fixture.h"
#include "printing.h"
#include "prn.h"

namespace vexmoor {

namespace {

std::string console;
// Appends, so text that arrives in several pieces reads as one string until a test or SetUp clears
// it.
void CaptureConsole(std::string_view text) { console.append(text); }

// Font files of our own: bytes a text stream would mangle, and an empty one.
const std::string font_bytes[FONTS] = {
    std::string("\x1b)s64W\0\x40\n\r", 10), "co060", "", std::string("\n\n\x1A", 3), std::string("tr140\xFF\x1A", 7),
};
// Index i ties together an id, a file and its bytes. The order is the download order, not a
// numeric one: 1100 comes before 1030.
const char* const ids[FONTS] = {"1010", "1020", "1100", "1030", "1040"};
const char* const files[FONTS] = {"hv060ipn.hup", "co060rpn.hup", "vx.fnt", "co100rpn.hup", "tr140ipn.hup"};

class DownloadTest : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        console.clear();
        SetConsoleSink(CaptureConsole);
        WriteFonts();
    }
    static void WriteFonts() {
        for (int i = 0; i < FONTS; i++) WriteFile(files[i], font_bytes[i]);
        // The explicit length 5 keeps the zero byte, at which a plain literal would end.
        WriteFile("vxeps.fnt", std::string("\x1b&\0\x21\x22", 5) + "\x8B\x1A");
    }
    void TearDown() override {
        SetConsoleSink(nullptr);
        InTempDir::TearDown();
    }

    // What a LaserJet download must send, fonts from..to-1 complete.
    static std::string Fonts(int from, int to) {
        std::string s;
        // Two sequences carrying the font's id enclose its bytes, so the empty vx.fnt still adds
        // both of them.
        for (int i = from; i < to; i++)
            s += Esc(std::string("*c") + ids[i] + "D") + font_bytes[i] + Esc(std::string("*c") + ids[i] + "d5F");
        return s;
    }
};

TEST_F(DownloadTest, FontTableNamesTheFilesAndIds) {
    // The other tests build their expectations from the local arrays, so this one ties those
    // arrays to the program's own tables.
    for (int i = 0; i < FONTS; i++) {
        EXPECT_STREQ(fontfile[i], files[i]);
        EXPECT_STREQ(fontid[i], ids[i]);
    }
}

TEST_F(DownloadTest, LaserJetDownloadSendsFontsUnchangedInOrderThenPageSize) {
    struct Case {
        int pagecode;
        int lpt2;
        const char* port;
        const char* page;
    } cases[] = {{26, 1, "lpt2", "26"}, {2, 0, "lpt1", "2"}};
    for (const Case& c : cases) {
        Settings settings;
        settings.pagecode = c.pagecode;
        settings.lpt2 = c.lpt2;
        ScriptedKeys keys;
        keys.Type("y");
        FontQuestion(keys, settings);
        // The page code comes last, as text: pagecode 26 ends the stream with "&l26A". A zero lpt2
        // setting sends it all to lpt1.
        EXPECT_EQ(ReadFile(c.port), Esc("E") + Esc("*c0F") + Fonts(0, FONTS) + Esc("(s0P") + Esc("(1020X") +
                                        Esc(std::string("&l") + c.page + "A"));
        unlink(c.port);
    }
}

TEST_F(DownloadTest, EpsonDownloadSendsTheCharacterSetUnchanged) {
    Settings settings;
    settings.printer = 2;
    ScriptedKeys keys;
    keys.Type("y");
    FontQuestion(keys, settings);
    // No page size follows here: the stream is the reset and then the file's raw bytes.
    EXPECT_EQ(ReadFile("lpt2"), Esc("@") + ReadFile("vxeps.fnt"));
}

TEST_F(DownloadTest, QuestionTakesOnlyLowerCaseAnswersAndEchoesThem) {
    struct Case {
        const char* keys;
        int printer;
        bool downloads;
        const char* echoed;
    } cases[] = {
        {"Yq\rn", 1, false, "n"},
        {"N y", 1, true, "y"},
        {"y", 0, false, "y"},  // no printer: nothing sent, no port opened
    };
    for (const Case& c : cases) {
        console.clear();
        Settings settings;
        settings.printer = c.printer;
        ScriptedKeys keys;
        keys.Type(c.keys);
        FontQuestion(keys, settings);
        // An empty queue shows that the rejected keys were read and dropped. Of "Yq\rn" only the
        // final n counts.
        EXPECT_TRUE(keys.keys.empty()) << c.keys;
        EXPECT_EQ(console, std::string("\rLoad fonts to your HP Laserjet / EPSON printer? (y/n)") + c.echoed + "\n");
        EXPECT_EQ(Exists("lpt2"), c.downloads) << c.keys;
        // Left in place, the file from the "N y" case would make the case without a printer look
        // like a download.
        unlink("lpt2");
    }
}

TEST_F(DownloadTest, ScanCodeOfAnExtendedKeyIsNoAnswer) {
    Settings settings;
    ScriptedKeys keys;
    keys.Extended('y');  // Alt-2 carries scan code 121, the code of "y"
    keys.Type("n");
    FontQuestion(keys, settings);
    EXPECT_FALSE(Exists("lpt2"));
    // Both keys were used up: the extended one was passed over and n gave the answer.
    EXPECT_TRUE(keys.keys.empty());
}

TEST_F(DownloadTest, PortThatCannotBeOpenedIsOneConsoleLine) {
    // A directory in the port's place cannot be opened for writing, whatever rights the user
    // running the tests has.
    ASSERT_EQ(mkdir("lpt2", 0700), 0);
    Settings settings;
    ScriptedKeys keys;
    keys.Type("y");
    FontQuestion(keys, settings);
    std::string prompt = "\rLoad fonts to your HP Laserjet / EPSON printer? (y/n)y\n";
    ASSERT_EQ(console.substr(0, prompt.size()), prompt);
    std::string line = console.substr(prompt.size());
    EXPECT_NE(line.find("'lpt2'"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

TEST_F(DownloadTest, LoadFontsStopsAtAMissingFileAfterWhatCameBefore) {
    struct Case {
        int printer;
        const char* gone;
        std::string sent, reason;
    } cases[] = {
        {1, "vx.fnt", Esc("E") + Esc("*c0F") + Fonts(0, 2), "can't find file vx.fnt\n"},
        {1, "hv060ipn.hup", Esc("E") + Esc("*c0F"), "can't find file hv060ipn.hup\n"},
        {2, "vxeps.fnt", Esc("@"), "can't find file 'vxeps.fnt'\n"},
    };
    for (const Case& c : cases) {
        // Puts back the file that the previous case removed, so only one is missing at a time.
        WriteFonts();
        unlink(c.gone);
        Printout out;
        std::string reason;
        EXPECT_FALSE(LoadFonts(out, 26, c.printer, &reason)) << c.gone;
        EXPECT_EQ(reason, c.reason);
        // Bytes sent before the failure stay sent: vx.fnt has index 2, so fonts 0 and 1 are
        // complete.
        EXPECT_EQ(out.bytes, c.sent) << c.gone;
    }
}

using DownloadDeathTest = DownloadTest;

TEST_F(DownloadDeathTest, MissingLaserJetFontEndsAfterTheFontsBeforeIt) {
    unlink("vx.fnt");
    Settings settings;
    settings.printer = 1;
    settings.lpt2 = 1;
    EXPECT_EXIT(RunAsMain([&] {
                    // A death test matches only the child's stderr, so stdout is joined to it. The
                    // prompt goes to the console sink, which lets the pattern demand the message
                    // and nothing else.
                    dup2(2, 1);
                    ScriptedKeys keys;
                    keys.Type("y");
                    FontQuestion(keys, settings);
                }),
                ::testing::ExitedWithCode(1), "^can't find file vx\\.fnt\n$");
    // The child process wrote this file before it exited, and the parent can still read it from
    // disk.
    EXPECT_EQ(ReadFile("lpt2"), Esc("E") + Esc("*c0F") + Fonts(0, 2));
}

TEST_F(DownloadDeathTest, MissingEpsonSetEndsAfterTheReset) {
    unlink("vxeps.fnt");
    Settings settings;
    settings.printer = 2;
    settings.lpt2 = 1;
    EXPECT_EXIT(RunAsMain([&] {
                    dup2(2, 1);
                    ScriptedKeys keys;
                    keys.Type("y");
                    FontQuestion(keys, settings);
                }),
                ::testing::ExitedWithCode(1), "^can't find file 'vxeps\\.fnt'\n$");
    EXPECT_EQ(ReadFile("lpt2"), Esc("@"));
}

}  // namespace

}  // namespace vexmoor
