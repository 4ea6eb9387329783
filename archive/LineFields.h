// The fields of a station line that the archive reads, by their fixed character positions.
#pragma once

#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace pelerin {

// Characters `first` to `last` (counted from 1) of the line, or as many of them as the line
// holds: a short line gives a shorter field, never a read past its end.
std::string_view LineField(std::string_view line, size_t first, size_t last);

inline std::string_view SequenceText(std::string_view line) {
    return LineField(line, 5, 8);
}
inline std::string_view DateTimeText(std::string_view line) {
    return LineField(line, 10, 23);
}
inline std::string_view MonthText(std::string_view line) {
    return LineField(line, 13, 14);
}

// A decimal whole number, as the sequence number of a line; false when the text is none.
bool ReadSequenceNumber(std::string_view text, int& value);

// Day "-" month, optionally "-" and a four-digit year, blanks, hour ":" minute, optionally
// ":" second; whatever follows is ignored. Without a year the text is in `current_year`.
// False unless the text names an existing day and time of day.
bool ReadDateTime(std::string_view text, int current_year, DateTime& value);

}  // namespace pelerin
