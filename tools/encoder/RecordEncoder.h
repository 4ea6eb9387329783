// Transfer-file bytes from readable record fields, with the damage a serial line does.
// Header-only, so benchmarks and fuzz seeds can use it without another library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelerin::encoder {

struct ValueDescription {
    bool negative = false;
    uint16_t magnitude = 0;  // 0 to 32767
    uint8_t point_code = 0;  // 0 to 15
    uint8_t display_code = 1;
};

struct RecordDescription {
    uint8_t marker = 0xFC;
    std::string station = "K01";  // three bytes, any values
    // Digit characters "0" to "9", and ":" to "?" for the nibbles 10 to 15.
    std::string sequence = "0123";
    std::string date = "14-03";  // "dd-mm"
    std::string time = "09:30";  // "hh:mm", or "hh:mm:ss" for a record with seconds
    std::vector<ValueDescription> values;
    std::optional<uint8_t> status;
    uint8_t status_flags = 1;  // the count byte's low nibble when there is a status byte

    // Damage.
    std::optional<uint8_t> length_byte;  // instead of the right one
    std::optional<uint8_t> count_byte;   // instead of the right one
    bool doubled_marker = false;         // the marker twice
    size_t cut = 0;                      // bytes dropped from the end of the record
};

namespace detail {

inline uint8_t Nibble(char c) {
    if (c < '0' || c > '?') {
        throw std::invalid_argument(std::string("not a digit character: ") + c);
    }
    return static_cast<uint8_t>(c - '0');
}

inline char Bcd(const std::string& text, size_t at) {
    if (at + 1 >= text.size()) {
        throw std::invalid_argument("too few digits in \"" + text + "\"");
    }
    return static_cast<char>(Nibble(text[at]) << 4 | Nibble(text[at + 1]));
}

inline void Expect(bool condition, const std::string& what) {
    if (!condition) {
        throw std::invalid_argument(what);
    }
}

}  // namespace detail

// Throws std::invalid_argument for fields that cannot be encoded.
inline std::string EncodeRecord(const RecordDescription& record) {
    using detail::Bcd;
    using detail::Expect;
    Expect(record.station.size() == 3, "station must be three bytes");
    Expect(record.sequence.size() == 4, "sequence must be four digits");
    Expect(record.date.size() == 5 && record.date[2] == '-', "date must be dd-mm");
    const bool seconds = record.time.size() == 8;
    Expect((record.time.size() == 5 || seconds) && record.time[2] == ':' &&
               (!seconds || record.time[5] == ':'),
           "time must be hh:mm or hh:mm:ss");
    Expect(record.values.size() <= 15, "at most 15 values");
    Expect(record.status_flags >= 1 && record.status_flags <= 15, "status flags must be 1 to 15");

    std::string body = record.station;
    body += Bcd(record.sequence, 0);
    body += Bcd(record.sequence, 2);
    body += Bcd(record.date, 0);
    body += Bcd(record.date, 3);
    body += Bcd(record.time, 0);
    body += Bcd(record.time, 3);
    if (seconds) {
        body += Bcd(record.time, 6);
    }
    for (const ValueDescription& value : record.values) {
        Expect(value.magnitude <= 0x7FFF, "magnitude above 32767");
        Expect(value.point_code <= 15 && value.display_code <= 15, "codes must be 0 to 15");
        body += static_cast<char>((value.negative ? 0x80 : 0) | value.magnitude >> 8);
        body += static_cast<char>(value.magnitude & 0xFF);
        body += static_cast<char>(value.display_code << 4 | value.point_code);
    }
    if (record.status) {
        body += static_cast<char>(*record.status);
    }

    const auto length_byte =
        static_cast<uint8_t>((seconds ? 0x80 : 0) | ((body.size() + 1) & 0x7F));
    const auto count_byte =
        static_cast<uint8_t>(record.values.size() << 4 | (record.status ? record.status_flags : 0));
    std::string bytes(record.doubled_marker ? 2 : 1, static_cast<char>(record.marker));
    bytes += static_cast<char>(record.length_byte.value_or(length_byte));
    bytes += static_cast<char>(record.count_byte.value_or(count_byte));
    bytes += body;
    Expect(record.cut <= bytes.size(), "cut longer than the record");
    bytes.resize(bytes.size() - record.cut);
    return bytes;
}

}  // namespace pelerin::encoder
