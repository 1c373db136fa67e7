#include "cli.h"
#include "cp437.h"

#include <gtest/gtest.h>

namespace vexmoor {

namespace {

TEST(SafeLine, ControlCodesAndBrokenUtf8ShowAsQuestionMarks) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        // clang-format off
        {"Fo, Sw \xC3\xA9 \xE2\x94\x82 \xF0\x9F\x98\x80", "Fo, Sw \xC3\xA9 \xE2\x94\x82 \xF0\x9F\x98\x80"},
        {"\x1B]0;TITLE\x07\x1B[2J", "?]0;TITLE??[2J"},
        {"two\nlines\r\n\ttab", "two?lines???tab"},
        {std::string("nul\0del\x7F", 8), "nul?del?"},
        {"\xC2\x9B" "2J \xC2\x85 \xC2\xA0", "?2J ? \xC2\xA0"},  // UTF-8 C1 CSI and NEL; no-break space stays
        {"\x9B" "2J \x85", "?2J ?"},                          // raw C1 bytes
        {"\xC0\xAE\xE0\x80\xAE \xED\xA0\x80 \xE2\x94 \xF5\x80\x80\x80", "????? ??? ?? ????"},
        // clang-format on
    };
    for (const Case& c : cases) EXPECT_EQ(SafeLine(c.text), c.shown) << c.shown;
}

TEST(Cp437Line, ControlCodesShowAsQuestionMarksLettersStay) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"\x1b]0;T\x07\x1b[2J", "?]0;T??[2J"},
        {"two\nlines\r\n\ttab", "two?lines???tab"},
        {std::string("nul\0del\x7F", 8), "nul?del?"},
        {"\x82t\x82 \x9b \xb3 \xff", "\x82t\x82 \x9b \xb3 \xff"},  // e acute, cent, a box line, the no-break space
    };
    for (const Case& c : cases) EXPECT_EQ(Cp437Line(c.text), c.shown) << c.shown;
}

}  // namespace

}  // namespace vexmoor
