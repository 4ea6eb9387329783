// Whole numbers to and from text, the way the system file and the lines carry them.
#pragma once

#include <cstdint>
#include <string>

namespace pelerin {

// Reads a decimal whole number: optional leading blanks, an optional sign, digits, nothing
// after them. Throws ConvertError otherwise, or when it does not fit 32 bits.
int32_t StrToInt(const std::string& text);

// Same reading without the exception; false when the text is not a whole number.
bool TryStrToInt(const std::string& text, int32_t& value);

// Decimal text padded on the left with "0" to at least `width` characters.
std::string ZeroPad(long value, int width);

}  // namespace pelerin
