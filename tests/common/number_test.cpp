#include <gtest/gtest.h>

#include "number.h"

namespace vexmoor {

TEST(DecimalValue, ReadsLikeTheOriginalPrograms) {
    struct Case {
        const char* text;
        int value;
        size_t used;
    } cases[] = {
        {"42", 42, 2},     {"  -5x", -5, 4},   {"+7", 7, 2},   {"abc", 0, 0},
        {"", 0, 0},        {"12abc", 12, 2},   {"\t 300", 300, 5}, {"-", 0, 0},
        {"32767", 32767, 5}, {"32768", -32768, 5}, {"65537", 1, 5}, {"99999999999", int16_t(uint16_t(99999999999ULL % 65536)), 11},
    };
    for (const Case& c : cases) {
        size_t used = 99;
        EXPECT_EQ(DecimalValue(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

TEST(StrictInt16, AcceptsOnlyWholeNumbersInRange) {
    int16_t v = 0;
    EXPECT_TRUE(StrictInt16("32767", &v));
    EXPECT_EQ(v, 32767);
    EXPECT_TRUE(StrictInt16("-32768", &v));
    EXPECT_EQ(v, -32768);
    for (const char* bad : {"32768", "-32769", "12x", "", "-", "100000000000000000000"})
        EXPECT_FALSE(StrictInt16(bad, &v)) << bad;
}

TEST(DecimalInt16, ReadsLikeDecimalValueButRejectsOverflow) {
    struct Case {
        const char* text;
        bool fits;
        int value;
    } cases[] = {
        {"200abc", true, 200}, {"  -13", true, -13}, {"abc", true, 0},        {"", true, 0},
        {"32767x", true, 32767}, {"-32768", true, -32768}, {"32768", false, 0}, {"65542", false, 0},
        {"-32769", false, 0},  {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        int16_t v = 7;
        ASSERT_EQ(DecimalInt16(c.text, &v), c.fits) << c.text;
        if (c.fits) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace vexmoor
