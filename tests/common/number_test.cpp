/*
 * Pins down how decimal text becomes integers, from the most lenient reader to the strictest. The
 * two prefix readers skip leading blanks and ignore what follows the digits; one wraps large
 * values to 16 bits, the other rejects them. The whole-text readers accept nothing but the number
 * itself. Rejected text must leave the caller's variable as it was, which the tests check with a
 * preset 7.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "number.h"

namespace vexmoor {

// The value is kept modulo 65536 and read as signed 16 bits: 32768 gives -32768 and 65537 gives 1.
// The count covers blanks, sign and digits, so "  -5x" uses 4 characters, but without a digit it
// is 0, even for a lone "-".
TEST(DecimalPrefix, ReadsLikeTheOriginalPrograms) {
    struct Case {
        const char* text;
        int value;
        size_t used;
    } cases[] = {
        {"42", 42, 2},        {"  -5x", -5, 4}, {"+7", 7, 2},
        {"abc", 0, 0},        {"", 0, 0},       {"12abc", 12, 2},
        {"\t 300", 300, 5},   {"-", 0, 0},      {"32767", 32767, 5},
        {"32768", -32768, 5}, {"65537", 1, 5},  {"99999999999", int16_t(uint16_t(99999999999ULL % 65536)), 11},
    };
    for (const Case& c : cases) {
        // No row expects 99, so a call that leaves the count unset fails the check.
        size_t used = 99;
        EXPECT_EQ(DecimalPrefix(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

// Text without digits still fits and gives 0; only a value outside -32768 to 32767 is refused.
// 65542, which would wrap to 6, is therefore an error here.
TEST(DecimalPrefixFits, ReadsLikeDecimalPrefixButRejectsOverflow) {
    struct Case {
        const char* text;
        bool fits;
        int value;
    } cases[] = {
        {"200abc", true, 200},   {"  -13", true, -13},
        {"abc", true, 0},        {"", true, 0},
        {"32767x", true, 32767}, {"-32768", true, -32768},
        {"32768", false, 0},     {"65542", false, 0},
        {"-32769", false, 0},    {"99999999999999999999", false, 0},
        {"\n+12 3", true, 12},
    };
    for (const Case& c : cases) {
        int16_t v = 7;
        ASSERT_EQ(DecimalPrefixFits(c.text, &v), c.fits) << c.text;
        EXPECT_EQ(v, c.fits ? c.value : 7) << c.text;
    }
}

// One syntax for every type; only the range differs.
TEST(DecimalWhole, TakesOnlyASignedNumberInTheTypesRange) {
    const char* never[] = {"", "-", "+", " 5", "5 ", "12x", "x12", "+-5", "--5", "1.5", "0x10", "\t7"};
    for (const char* bad : never) {
        int16_t a = 7;
        int b = 7;
        int64_t c = 7;
        EXPECT_FALSE(DecimalWhole(bad, &a)) << bad;
        EXPECT_FALSE(DecimalWhole(bad, &b)) << bad;
        EXPECT_FALSE(DecimalWhole(bad, &c)) << bad;
        // Three untouched sevens add up to 21.
        EXPECT_EQ(a + b + c, 21) << bad;
    }
    int16_t s = 0;
    EXPECT_TRUE(DecimalWhole("32767", &s) && s == 32767);
    EXPECT_TRUE(DecimalWhole("-32768", &s) && s == -32768);
    EXPECT_TRUE(DecimalWhole("+12", &s) && s == 12);
    EXPECT_TRUE(DecimalWhole("-0", &s) && s == 0);
    EXPECT_FALSE(DecimalWhole("32768", &s));
    EXPECT_FALSE(DecimalWhole("-32769", &s));
    int i = 0;
    EXPECT_TRUE(DecimalWhole("32768", &i) && i == 32768);
    // The lowest value has no positive counterpart in the type, so a reader that built 2147483648
    // first and negated it afterwards would overflow.
    EXPECT_TRUE(DecimalWhole("-2147483648", &i) && i == INT32_MIN);
    EXPECT_FALSE(DecimalWhole("2147483648", &i));
    int64_t l = 0;
    EXPECT_TRUE(DecimalWhole("2147483648", &l) && l == 2147483648LL);
    EXPECT_TRUE(DecimalWhole("-9223372036854775808", &l) && l == INT64_MIN);
    EXPECT_FALSE(DecimalWhole("9223372036854775808", &l));
    // Too long even for the widest type, so the overflow has to be noticed while the digits are
    // read.
    EXPECT_FALSE(DecimalWhole("100000000000000000000", &l));
}

TEST(DecimalDigits, TakesOnlyDigits) {
    int v = 7;
    // The last text is all digits and fails only because it is one above INT32_MAX.
    for (const char* bad : {"", "+3", "-3", " 3", "3 ", "3x", "2147483648"})
        EXPECT_FALSE(DecimalDigits(bad, &v)) << bad;
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(DecimalDigits("0", &v) && v == 0);
    EXPECT_TRUE(DecimalDigits("0065535", &v) && v == 65535);
    EXPECT_TRUE(DecimalDigits("2147483647", &v) && v == INT32_MAX);
}

}  // namespace vexmoor
