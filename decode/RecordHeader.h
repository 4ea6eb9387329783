// The three header bytes of a transfer-file record and the rule that makes a header
// acceptable.
#pragma once

#include <cstdint>

namespace pelerin {

constexpr uint8_t kMarkerFC = 0xFC;
constexpr uint8_t kMarkerFE = 0xFE;

inline bool IsRecordMarker(uint8_t byte) {
    return byte == kMarkerFC || byte == kMarkerFE;
}

struct RecordHeader {
    char marker_char = 0;  // "<" or ">"
    int body_length = 0;   // may be -1 when the length byte holds 0
    bool has_seconds = false;
    int value_count = 0;
    bool has_status = false;

    // Every field of the body accounted for, so a body is never read short or long.
    bool Acceptable() const {
        return body_length == 3 * value_count + 9 + (has_seconds ? 1 : 0) + (has_status ? 1 : 0);
    }
};

inline RecordHeader HeaderFromBytes(uint8_t marker, uint8_t length_byte, uint8_t count_byte) {
    RecordHeader header;
    header.marker_char = static_cast<char>(marker & 0x3F);
    header.body_length = (length_byte & 0x7F) - 1;
    header.has_seconds = (length_byte & 0x80) != 0;
    header.value_count = count_byte >> 4;
    header.has_status = (count_byte & 0x0F) != 0;
    return header;
}

}  // namespace pelerin
