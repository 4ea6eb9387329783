// The fields of one record, taken from its body without judging them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decode/RecordHeader.h"

namespace pelerin {

struct RecordValue {
    bool negative;
    uint16_t magnitude;  // 0 to 32767
    uint8_t point_code;
    uint8_t display_code;
};

struct Record {
    static constexpr int kMaxValues = 15;

    RecordHeader header;
    std::array<uint8_t, 3> station{};
    // BCD bytes, two digits each; `second` only when the header says so.
    std::array<uint8_t, 2> sequence{};
    uint8_t day = 0;
    uint8_t month = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    // Only the first header.value_count are set: a record is parsed once per record of a
    // large transfer, so the rest is not cleared.
    std::array<RecordValue, kMaxValues> values;
    uint8_t status = 0;  // only when the header says so
};

// `body` holds the record.header.body_length bytes of an acceptable header.
void ParseRecord(const uint8_t* body, Record& record);

}  // namespace pelerin
