/*
 * Splits a record body into its fields strictly in the order the bytes arrive; the header, already
 * in `record`, decides which optional bytes are there.
 */
#include "decode/Record.h"

namespace pelerin {

void ParseRecord(const uint8_t* body, Record& record) {
    const RecordHeader& header = record.header;
    record.station = {body[0], body[1], body[2]};
    record.sequence = {body[3], body[4]};
    record.day = body[5];
    record.month = body[6];
    record.hour = body[7];
    record.minute = body[8];
    const uint8_t* next = body + 9;
    if (header.has_seconds) {
        record.second = *next++;
    }
    for (int i = 0; i < header.value_count; ++i, next += 3) {
        RecordValue& value = record.values[static_cast<size_t>(i)];
        value.negative = (next[0] & 0x80) != 0;
        // The top bit is the sign, the other 15 the magnitude: bytes 0x81 0x2C give negative and
        // 300.
        value.magnitude = static_cast<uint16_t>((next[0] & 0x7F) << 8 | next[1]);
        value.point_code = next[2] & 0x0F;
        value.display_code = static_cast<uint8_t>(next[2] >> 4);
    }
    if (header.has_status) {
        record.status = *next;
    }
}

}  // namespace pelerin
