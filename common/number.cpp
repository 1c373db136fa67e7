/*
 * Turns decimal text into integers by two routes. DecimalPrefix adds up its own 16-bit value and
 * lets it wrap; the other readers check or cut the text first where they need to, then go through
 * Whole, which takes only a number that fills the text and fits the type.
 */
#include "number.h"

#include <charconv>

namespace vexmoor {

namespace {

// The sign and digits at the start of `text`, without white space.
std::string_view SignedDigits(std::string_view text) {
    size_t i = !text.empty() && (text[0] == '+' || text[0] == '-');
    size_t first = i;
    while (i < text.size() && IsDecimalDigit(text[i])) i++;
    return i > first ? text.substr(0, i) : std::string_view();
}

template <class T>
bool Whole(std::string_view text, T* value) {
    // The usual text first: at most four digits, perhaps after a '-', which
    // fit every type.
    const size_t sign = !text.empty() && text[0] == '-';
    if (text.size() > sign && text.size() - sign <= 4) {
        int v = 0;
        size_t i = sign;
        // A character below '0' wraps to a large unsigned value, so one comparison stops at either
        // side of the digits. A '+' stops it too, which leaves "+5" to the longer way below.
        for (unsigned d; i < text.size() && (d = unsigned(uint8_t(text[i])) - '0') <= 9; i++) v = v * 10 + int(d);
        if (i == text.size()) {
            *value = T(sign ? -v : v);
            return true;
        }
    }
    std::string_view number = SignedDigits(text);
    if (number.empty() || number.size() != text.size()) return false;
    if (number[0] == '+') number.remove_prefix(1);  // from_chars takes only '-'
    T v;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    // 40000 for an int16_t comes back as an error in ec; *value is set only after this check.
    if (ec != std::errc() || end != number.data() + number.size()) return false;
    *value = v;
    return true;
}

}  // namespace

int16_t DecimalPrefix(std::string_view text, size_t* used) {
    size_t i = 0;
    while (i < text.size() && IsNumberSpace(text[i])) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    size_t first = i;
    uint16_t v = 0;  // unsigned, so that overflow wraps instead of being undefined
    while (i < text.size() && IsDecimalDigit(text[i])) v = uint16_t(v * 10 + (text[i++] - '0'));
    if (used) *used = i > first ? i : 0;
    // "-32768" gathers 32768, whose 16-bit negation is 32768 again and reads as -32768.
    if (negative) v = uint16_t(-v);
    return int16_t(v);
}

bool DecimalPrefixFits(std::string_view text, int16_t* value) {
    size_t i = 0;
    while (i < text.size() && IsNumberSpace(text[i])) i++;
    std::string_view number = SignedDigits(text.substr(i));
    if (number.empty()) {
        *value = 0;
        return true;
    }
    // Only a sign and digits are left here, so false means out of range: "12 x" gives 12, "40000
    // x" is refused.
    return Whole(number, value);
}

bool DecimalWhole(std::string_view text, int16_t* value) { return Whole(text, value); }
bool DecimalWhole(std::string_view text, int* value) { return Whole(text, value); }
bool DecimalWhole(std::string_view text, int64_t* value) { return Whole(text, value); }

bool DecimalDigits(std::string_view text, int* value) {
    // Whole would accept a leading '-' or '+', so the first character is tested here.
    return !text.empty() && IsDecimalDigit(text[0]) && Whole(text, value);
}

}  // namespace vexmoor
