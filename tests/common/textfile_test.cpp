/*
 * Checks how text is cut into lines, words and fixed fields, by running the readers over in-memory
 * streams. Each test calls a reader repeatedly on one stream, so every call starts where the
 * previous one stopped, and a false result marks the end of the text.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "textfile.h"

namespace vexmoor {

namespace {
// Mode "r" only reads the buffer, so nothing is written through the const_cast.
FILE* FromText(const std::string& s) { return fmemopen(const_cast<char*>(s.data()), s.size(), "r"); }
}  // namespace

TEST(ReadLine, SplitsLongLinesLikeFgets) {
    std::string text = std::string(10, 'a') + "\nlast";
    FILE* f = FromText(text);
    std::string line;
    // A bound of 5 yields at most 4 characters, as fgets keeps one for the terminator: 11
    // characters come out as 4, 4 and "aa\n".
    ASSERT_TRUE(ReadLine(f, line, 5));
    EXPECT_EQ(line, "aaaa");
    ASSERT_TRUE(ReadLine(f, line, 5));
    EXPECT_EQ(line, "aaaa");
    ASSERT_TRUE(ReadLine(f, line, 5));
    EXPECT_EQ(line, "aa\n");
    // Text without a final newline still counts as a line; only the call after it fails.
    ASSERT_TRUE(ReadLine(f, line, 5));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(ReadLine(f, line, 5));
    fclose(f);
}

TEST(ReadLine, UnboundedReadsWholeLine) {
    std::string text = std::string(5000, 'x') + "\n";
    FILE* f = FromText(text);
    std::string line;
    ASSERT_TRUE(ReadLine(f, line));
    EXPECT_EQ(line.size(), 5001u);
    fclose(f);
}

TEST(ReadWord, SkipsAnyWhiteSpace) {
    FILE* f = FromText(" ab\t\tcd\n\n e ");
    std::string w;
    ASSERT_TRUE(ReadWord(f, w));
    EXPECT_EQ(w, "ab");
    ASSERT_TRUE(ReadWord(f, w));
    EXPECT_EQ(w, "cd");
    ASSERT_TRUE(ReadWord(f, w));
    EXPECT_EQ(w, "e");
    EXPECT_FALSE(ReadWord(f, w));
    fclose(f);
}

TEST(CopyField, CutsToTheField) {
    // The array starts without a terminator, so the one EXPECT_STREQ needs must come from
    // CopyField.
    char field[4] = {'x', 'x', 'x', 'x'};
    CopyField(field, sizeof field, "abcdef");
    EXPECT_STREQ(field, "abc");
    CopyField(field, sizeof field, "");
    EXPECT_STREQ(field, "");
}

TEST(ReadTextLine, DosLineEndsAreOneLineBreak) {
    FILE* f = FromText("ab\r\ncd\rx\r\nlast\r");
    std::string line;
    ASSERT_TRUE(ReadTextLine(f, line, 4));
    EXPECT_EQ(line, "ab\n");  // CR LF counts as one character against the bound
    ASSERT_TRUE(ReadTextLine(f, line));
    EXPECT_EQ(line, "cd\rx\n");  // a lone CR is an ordinary character
    ASSERT_TRUE(ReadTextLine(f, line));
    EXPECT_EQ(line, "last\r");
    EXPECT_FALSE(ReadTextLine(f, line));
    fclose(f);
}

}  // namespace vexmoor
