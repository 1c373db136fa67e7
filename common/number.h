// Decimal numbers as the programs read them from command lines and text
// files: leading white space skipped, an optional sign, digits up to the
// first non-digit; no digits give 0. The value is held in 16 bits, wrapping
// the way the original 16-bit programs did.
#pragma once

#include <cstdint>
#include <string_view>

namespace vexmoor {

// `used`, when given, receives the number of characters consumed (0 when
// there were no digits).
int16_t DecimalValue(std::string_view text, size_t* used = nullptr);

// The same reading, but false when the text is not wholly a number that fits
// in a signed 16-bit value (for command lines that must reject such input).
bool StrictInt16(std::string_view text, int16_t* value);

// The same reading as DecimalValue (digits up to the first non-digit, none
// giving 0), but false when those digits do not fit in a signed 16-bit value
// instead of wrapping.
bool DecimalInt16(std::string_view text, int16_t* value);

// A whole decimal number in the range of int; false for anything else.
bool StrictInt(std::string_view text, int* value);

}  // namespace vexmoor
