// Every reading of decimal text in the suite: command lines, setting and name
// files, map text, request parameters. Four readers, strictest last:
//
//   DecimalPrefix      the original programs' reading (C's atoi in 16 bits)
//   DecimalPrefixFits  the same reading, refusing what does not fit
//   DecimalWhole       the whole text is a signed number of the type
//   DecimalDigits      the whole text is digits: a count, a page, a port
//
// White space is a blank, a tab or a line break (\t \n \v \f \r).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexmoor {

// Leading white space skipped, an optional '+' or '-', then the digits up to
// the first non-digit; no digits give 0. The value wraps in 16 bits, as it
// did in the 16-bit programs (32768 reads as -32768). `used`, when given,
// receives the number of characters read through the last digit, 0 when
// there was none.
int16_t DecimalPrefix(std::string_view text, size_t* used = nullptr);

// The reading of DecimalPrefix, but false (and *value untouched) when its
// digits do not fit in a signed 16-bit value instead of wrapping. No digits
// still give 0.
bool DecimalPrefixFits(std::string_view text, int16_t* value);

// The whole text is an optional '+' or '-' and at least one digit, nothing
// before or after (no white space), and the number fits in the value's type.
// False, with *value untouched, otherwise.
bool DecimalWhole(std::string_view text, int16_t* value);
bool DecimalWhole(std::string_view text, int* value);
bool DecimalWhole(std::string_view text, int64_t* value);

// The whole text is at least one digit, no sign and no white space, and the
// number fits in an int. False, with *value untouched, otherwise.
bool DecimalDigits(std::string_view text, int* value);

// That white space, and a decimal digit: of a char, or of what getc gives
// (EOF is neither).
inline bool IsNumberSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDecimalDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace vexmoor
