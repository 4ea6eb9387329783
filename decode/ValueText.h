// The seven-character text of one value, or nothing, as its display code asks.
#pragma once

#include <cstddef>

#include "decode/Record.h"

namespace pelerin {

constexpr size_t kValueTextLength = 7;

// Writes the value's text to `out` (room for kValueTextLength) and returns its length:
// kValueTextLength, or 0 for a display code that shows nothing.
size_t WriteValueText(const RecordValue& value, char* out);

}  // namespace pelerin
