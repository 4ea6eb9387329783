// The decoded line of a record: the fixed-layout text every later stage stores, compares,
// sorts by position and files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "decode/Record.h"

namespace pelerin {

// 0-based places in a decoded line as the decoder returns it, marker character included.
constexpr size_t kDateTimeStart = 10;
constexpr size_t kDateTimeLength = 11;             // "14-03 09:30"
constexpr size_t kDateTimeWithSecondsLength = 14;  // "14-03 09:30:05"

// Replaces `line` with the record's decoded line.
void WriteDecodedLine(const Record& record, std::string& line);

// The date-time text of a decoded line written from a record with this header.
inline std::string_view DateTimeText(const std::string& line, const RecordHeader& header) {
    return std::string_view(line).substr(
        kDateTimeStart, header.has_seconds ? kDateTimeWithSecondsLength : kDateTimeLength);
}

}  // namespace pelerin
