/*
 * Cuts one line of fixed columns into the fields of a database row. ReadLineRow fills the text,
 * sequence number and time, then finds where the values begin and passes the rest to ReadValues. A
 * field that cannot be read stays empty and does not stop the others.
 */
#include "store/LineRow.h"

#include <charconv>

#include "archive/LineFields.h"
#include "text/Cp1252.h"

namespace pelerin {

namespace {

// Every value text is this wide; the status characters follow a blank after the last one.
constexpr size_t kValueWidth = 7;
constexpr size_t kStatusWidth = 8;
// Characters 21 to 23 hold ":" and the seconds when the line has them.
constexpr size_t kValuesWithoutSeconds = 20;
constexpr size_t kValuesWithSeconds = 23;

// The first character ends up as the highest bit: "00000101" gives 5.
std::optional<int> ReadStatus(std::string_view text) {
    int bits = 0;
    for (const char c : text) {
        if (c != '0' && c != '1') {
            return std::nullopt;
        }
        bits = bits * 2 + (c - '0');
    }
    return bits;
}

// The length tells the layout: n values and a blank take 7n + 1 characters, and a status adds 8.
// Two values make 15 without a status and 23 with one. The remainders by 7 are 1 and 2, so no
// length fits both; any other length leaves values and status empty.
void ReadValues(std::string_view rest, LineRow& row) {
    size_t count = 0;
    bool with_status = false;
    if (!rest.empty() && (rest.size() - 1) % kValueWidth == 0 && rest.back() == ' ') {
        count = (rest.size() - 1) / kValueWidth;
    } else if (rest.size() >= kStatusWidth + 1 &&
               (rest.size() - kStatusWidth - 1) % kValueWidth == 0 &&
               rest[rest.size() - kStatusWidth - 1] == ' ') {
        count = (rest.size() - kStatusWidth - 1) / kValueWidth;
        with_status = true;
    } else {
        return;
    }
    // Values past the eighth are dropped, but the status is still found because it is counted from
    // the end.
    for (size_t i = 0; i < count && i < static_cast<size_t>(kValueColumns); ++i) {
        row.values[i] = ReadValueText(rest.substr(i * kValueWidth, kValueWidth));
    }
    if (with_status) {
        row.status = ReadStatus(rest.substr(rest.size() - kStatusWidth));
    }
}

}  // namespace

// The sign is taken off by hand because from_chars refuses a leading "+". The character check
// keeps out exponents, "inf" and "nan", which from_chars would accept, and also blanks after the
// number.
std::optional<double> ReadValueText(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    size_t digits = 0;
    size_t points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || points > 1) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string DatabaseText(std::string_view cp1252) {
    // Lines are nearly always plain ASCII, which is UTF-8 as it stands.
    bool plain = true;
    // NUL is ASCII too, but must take the slower path to be replaced.
    for (const char c : cp1252) {
        plain = plain && c != '\0' && static_cast<unsigned char>(c) < 0x80;
    }
    if (plain) {
        return std::string(cp1252);
    }
    std::string text = Cp1252ToUtf8(std::string(cp1252));
    // Each NUL becomes U+FFFD, three bytes in UTF-8 and none of them zero, so the search can
    // resume at the same place.
    for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at)) {
        text.replace(at, 1, "\xEF\xBF\xBD");
    }
    return text;
}

LineRow ReadLineRow(std::string_view line, int year) {
    LineRow row;
    row.line = DatabaseText(line);
    int sequence = 0;
    if (ReadSequenceNumber(SequenceText(line), sequence)) {
        row.sequence = sequence;
    }
    DateTime time;
    // The time has room for four year digits only, so a year outside 0 to 9999 leaves it empty.
    if (ReadDateTime(DateTimeText(line), year, time) && time.year >= 0 && time.year <= 9999) {
        row.time = "0000-00-00 00:00:00";
        const auto put = [&row](size_t at, int value, int digits) {
            // Digits are written from the last to the first, with leading zeros: put(5, 3, 2)
            // writes "03" at 5 and 6.
            for (int i = digits - 1; i >= 0; --i, value /= 10) {
                row.time[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
            }
        };
        put(0, time.year, 4);
        put(5, time.month, 2);
        put(8, time.day, 2);
        put(11, time.hour, 2);
        put(14, time.minute, 2);
        put(17, time.second, 2);
    }
    const size_t values_at =
        line.size() > kValuesWithoutSeconds && line[kValuesWithoutSeconds] == ':'
            ? kValuesWithSeconds
            : kValuesWithoutSeconds;
    // substr throws when it starts past the end, so a shorter line skips its values.
    if (line.size() >= values_at) {
        ReadValues(line.substr(values_at), row);
    }
    return row;
}

}  // namespace pelerin
