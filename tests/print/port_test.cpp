/*
 * Checks how the Prn calls build the byte stream and how WritePort delivers it. The Prn calls
 * append to Printout::bytes in call order, and WritePort then sends the finished string to port 0
 * as lpt1 or port 1 as lpt2. Both names are looked up in the temporary directory, so a test can
 * put a plain file, a link, a FIFO or a directory there first.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

#include "print_fixture.h"
#include "printer.h"
#include "prn.h"

namespace vexmoor {

namespace {

using PortTest = InTempDir;

TEST_F(PortTest, ChannelsShareOneOrderedSinkAndOnlyTextTranslatesLF) {
    Printout out;
    PrnText(out, "17\n");
    PrnGoto(out, 96, 12);
    PrnChar(out, '\n');
    // An LF becomes CR LF whatever stands before it, so an existing CR LF comes out as CR CR LF.
    PrnText(out, "a\r\nb\n\r");
    PrnChar(out, 0x1A);
    PrnChar(out, 0xFF);
    PrnChar(out, 0);
    std::string error;
    ASSERT_TRUE(WritePort(1, out.bytes, &error)) << error;
    EXPECT_EQ(ReadFile("lpt2"),
              std::string("17\r\n") + Goto(96, 12) + "\n" + "a\r\r\nb\r\n\r" + std::string("\x1A\xFF\0", 3));
    EXPECT_FALSE(Exists("lpt1"));
}

TEST_F(PortTest, EachPrintoutIsAppendedToTheSpool) {
    WriteFile("lpt1", "earlier run\r\n");
    std::string error;
    for (const char* text : {"one\n", "two\n"}) {
        Printout out;
        PrnText(out, text);
        ASSERT_TRUE(WritePort(0, out.bytes, &error)) << error;
    }
    EXPECT_EQ(ReadFile("lpt1"), "earlier run\r\none\r\ntwo\r\n");
    EXPECT_FALSE(Exists("lpt2"));
}

TEST_F(PortTest, LargeStreamArrivesWhole) {
    Printout out;
    std::string want;
    // The run of 251 values includes NUL, LF and 0x1A, and since 251 is prime it does not line up
    // with blocks of a power of two.
    for (int i = 0; i < 20000; i++) {
        PrnChar(out, i % 251);
        want.push_back(char(i % 251));
    }
    std::string error;
    ASSERT_TRUE(WritePort(1, out.bytes, &error));
    EXPECT_EQ(ReadFile("lpt2"), want);
}

TEST_F(PortTest, PortLinkedToAFifoPrintsAsItGoes) {
    ASSERT_EQ(mkfifo("printer.fifo", 0600), 0);
    ASSERT_EQ(symlink("printer.fifo", "lpt2"), 0);
    std::string got;
    // Opening a FIFO for reading waits for a writer, so the reader needs its own thread. It ends
    // when read returns 0, which happens once WritePort has closed its end.
    std::thread printer([&] {
        int fd = open("printer.fifo", O_RDONLY);
        char buf[512];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
        close(fd);
    });
    Printout out;
    PrnEsc(out, "E");
    PrnText(out, "x\n");
    std::string error;
    // The result is kept for later because an ASSERT that returned here would destroy a running
    // thread and end the whole program.
    bool opened = WritePort(1, out.bytes, &error);
    if (!opened) close(open("printer.fifo", O_WRONLY));  // lets the reader go
    printer.join();
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(got, Esc("E") + "x\r\n");
}

TEST_F(PortTest, PortLinkedToADeviceOpens) {
    ASSERT_EQ(symlink("/dev/null", "lpt1"), 0);
    std::string error;
    ASSERT_TRUE(WritePort(0, "gone\r\n", &error)) << error;
    struct stat st;
    // lstat looks at the entry itself, so this fails if the link was replaced by a plain file.
    ASSERT_EQ(lstat("lpt1", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(PortTest, PortThatCannotBeOpenedSaysWhyAndTakesNoBytes) {
    ASSERT_EQ(mkdir("lpt2", 0700), 0);
    std::string error;
    EXPECT_FALSE(WritePort(1, "x", &error));
    EXPECT_NE(error.find("'lpt2'"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat("lpt2", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "nothing made in its place";
    EXPECT_FALSE(Exists("lpt1"));
}

}  // namespace

}  // namespace vexmoor
