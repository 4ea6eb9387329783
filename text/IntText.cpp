/*
 * Reads 32-bit decimal numbers strictly and writes them with leading zeros. StrToInt only turns a
 * refusal by TryStrToInt into an exception, and TryStrToInt writes the result only on success.
 */
#include "text/IntText.h"

#include "platform/Errors.h"

namespace pelerin {

bool TryStrToInt(const std::string& text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text, blanks alone or a bare sign end here.
    if (i == text.size()) {
        return false;
    }
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        magnitude = magnitude * 10 + (c - '0');
        // Checked at each digit, so a long text cannot overflow the 64 bits; 2147483648 itself
        // must pass, for -2147483648 is valid.
        if (magnitude > int64_t{1} << 31) {
            return false;
        }
    }
    const int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value > INT32_MAX || signed_value < INT32_MIN) {
        return false;
    }
    value = static_cast<int32_t>(signed_value);
    return true;
}

int32_t StrToInt(const std::string& text) {
    int32_t value = 0;
    if (!TryStrToInt(text, value)) {
        throw ConvertError(text);
    }
    return value;
}

std::string ZeroPad(long value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    // The sign counts towards the width: -5 at width 3 gives "-05".
    const size_t wanted = static_cast<size_t>(width) - (value < 0 ? 1 : 0);
    if (digits.size() < wanted) {
        digits.insert(0, wanted - digits.size(), '0');
    }
    return value < 0 ? "-" + digits : digits;
}

}  // namespace pelerin
