#include "number.h"

#include <charconv>

namespace vexmoor {

namespace {
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int16_t DecimalValue(std::string_view text, size_t* used) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    size_t first = i;
    uint16_t v = 0;  // unsigned, so that overflow wraps instead of being undefined
    while (i < text.size() && IsDigit(text[i])) v = uint16_t(v * 10 + (text[i++] - '0'));
    if (used) *used = i > first ? i : 0;
    if (negative) v = uint16_t(-v);
    return int16_t(v);
}

bool StrictInt16(std::string_view text, int16_t* value) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long v = 0;
    for (; i < text.size(); i++) {
        if (!IsDigit(text[i])) return false;
        v = v * 10 + (text[i] - '0');
        if (v > 32768) return false;
    }
    if (negative) v = -v;
    if (v > 32767) return false;
    *value = int16_t(v);
    return true;
}

bool DecimalInt16(std::string_view text, int16_t* value) {
    size_t used = 0;
    int16_t wrapped = DecimalValue(text, &used);
    if (used == 0) {
        *value = wrapped;
        return true;
    }
    return StrictInt16(text.substr(0, used), value);
}

bool StrictInt(std::string_view text, int* value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, *value);
    return !text.empty() && ec == std::errc() && p == end;
}

}  // namespace vexmoor
