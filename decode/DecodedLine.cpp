#include "decode/DecodedLine.h"

#include "decode/ValueText.h"

namespace pelerin {

namespace {

// Nibbles 10 to 15 become ":" to "?": the logger's digits are shown as they came.
char* PutBcd(char* out, uint8_t byte) {
    out[0] = static_cast<char>('0' + (byte >> 4));
    out[1] = static_cast<char>('0' + (byte & 0x0F));
    return out + 2;
}

}  // namespace

void WriteDecodedLine(const Record& record, std::string& line) {
    const RecordHeader& header = record.header;
    // Written into a buffer of the longest line and copied once: this runs once per record
    // of a large transfer.
    char text[kDateTimeStart + kDateTimeWithSecondsLength + Record::kMaxValues * kValueTextLength +
              1 + 8];
    char* out = text;
    *out++ = header.marker_char;
    for (const uint8_t byte : record.station) {
        *out++ = static_cast<char>(byte);
    }
    *out++ = ' ';
    out = PutBcd(out, record.sequence[0]);
    out = PutBcd(out, record.sequence[1]);
    *out++ = ' ';
    out = PutBcd(out, record.day);
    *out++ = '-';
    out = PutBcd(out, record.month);
    *out++ = ' ';
    out = PutBcd(out, record.hour);
    *out++ = ':';
    out = PutBcd(out, record.minute);
    if (header.has_seconds) {
        *out++ = ':';
        out = PutBcd(out, record.second);
    }
    for (int i = 0; i < header.value_count; ++i) {
        out += WriteValueText(record.values[static_cast<size_t>(i)], out);
    }
    *out++ = ' ';
    if (header.has_status) {
        for (int bit = 7; bit >= 0; --bit) {
            *out++ = (record.status >> bit & 1) != 0 ? '1' : '0';
        }
    }
    line.assign(text, static_cast<size_t>(out - text));
}

}  // namespace pelerin
