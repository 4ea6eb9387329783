#include "store/LineRow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
// The longest line the fields give: seconds, eight values, status.
constexpr size_t kLongestLine = kValuesWithSeconds + kValueColumns * kValueWidth + 1 + kStatusWidth;

constexpr StoredValue kNegative = 1;
constexpr StoredValue kSixWide = 2;
constexpr int kPointShift = 2;
constexpr int kDigitsShift = 5;
// Seven characters hold at most seven digits.
constexpr int32_t kMostDigits = 9999999;

constexpr int32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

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

// How many value texts the rest of a line after its date-time holds, and whether status
// characters end it; false when the rest is laid out otherwise.
bool ValueLayout(std::string_view rest, size_t& count, bool& with_status) {
    if (!rest.empty() && (rest.size() - 1) % kValueWidth == 0 && rest.back() == ' ') {
        count = (rest.size() - 1) / kValueWidth;
        with_status = false;
        return true;
    }
    if (rest.size() >= kStatusWidth + 1 && (rest.size() - kStatusWidth - 1) % kValueWidth == 0 &&
        rest[rest.size() - kStatusWidth - 1] == ' ') {
        count = (rest.size() - kStatusWidth - 1) / kValueWidth;
        with_status = true;
        return true;
    }
    return false;
}

// Writes `value` as `width` digits, zero first; false when it has more.
bool PutDigits(char* at, int32_t value, int width) {
    if (value >= kPowersOfTen[width]) {
        return false;
    }
    for (int i = width - 1; i >= 0; --i, value /= 10) {
        at[i] = static_cast<char>('0' + value % 10);
    }
    return true;
}

// The digits of a value in `width` characters: zero first, and with the point where it stands.
bool PutNumber(char* at, StoredValue value, int width) {
    const int32_t digits = value >> kDigitsShift;
    const int after_point = (value >> kPointShift) & 7;
    if (after_point == 0) {
        return PutDigits(at, digits, width);
    }
    if (after_point > width - 1 || !PutDigits(at + 1, digits, width - 1)) {
        return false;
    }
    const int before_point = width - 1 - after_point;
    std::memmove(at, at + 1, static_cast<size_t>(before_point));
    at[before_point] = '.';
    return true;
}

// The seven characters of a value text.
bool PutValue(char* at, StoredValue value) {
    const bool negative = (value & kNegative) != 0;
    if ((value & kSixWide) != 0) {
        at[0] = negative ? '-' : ' ';
        return PutNumber(at + 1, value, 6);
    }
    at[0] = ' ';
    at[1] = negative ? '-' : '+';
    return PutNumber(at + 2, value, 5);
}

// The line the fields give, without its station code, into `out`; its length, or 0.
size_t PutLine(const LineRow& row, char* out) {
    if (!row.timed || !row.sequence || *row.sequence < 0) {
        return 0;
    }
    const std::string_view time = row.Time();
    char* at = out;
    *at++ = ' ';
    if (!PutDigits(at, *row.sequence, 4)) {
        return 0;
    }
    at += 4;
    const char prefix[] = {' ', time[8],  time[9],  '-', time[5],  time[6],
                           ' ', time[11], time[12], ':', time[14], time[15]};
    std::memcpy(at, prefix, sizeof prefix);
    at += sizeof prefix;
    if ((row.form & kWithSeconds) != 0) {
        *at++ = ':';
        *at++ = time[17];
        *at++ = time[18];
    }
    for (const auto& value : row.values) {
        if (!value) {
            break;
        }
        if (!PutValue(at, *value)) {
            return 0;
        }
        at += kValueWidth;
    }
    *at++ = ' ';
    if ((row.form & kWithStatus) != 0) {
        if (!row.status) {
            return 0;
        }
        for (int bit = 7; bit >= 0; --bit) {
            *at++ = static_cast<char>('0' + ((*row.status >> bit) & 1));
        }
    }
    return static_cast<size_t>(at - out);
}

bool GivesBack(std::string_view station, const LineRow& row) {
    if (station.size() != 3 || row.line.substr(0, 3) != station ||
        station.find('\0') != std::string_view::npos) {
        return false;
    }
    char rest[kLongestLine];
    const size_t size = PutLine(row, rest);
    return size > 0 && row.line.substr(3) == std::string_view(rest, size);
}

}  // namespace

double ValueNumber(StoredValue value) {
    const double digits = value >> kDigitsShift;
    // Whole digits over a power of ten, both exact, divide to the nearest double: the one the C
    // library reads from the text.
    const double number = digits / kPowersOfTen[(value >> kPointShift) & 7];
    return (value & kNegative) != 0 ? -number : number;
}

std::optional<StoredValue> ReadValueText(std::string_view text) {
    const bool six_wide =
        !(text.size() == kValueWidth && text[0] == ' ' && (text[1] == '+' || text[1] == '-'));
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int32_t digits = 0;
    int count = 0;
    int after_point = -1;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (digits > kMostDigits / 10) {
                return std::nullopt;
            }
            digits = digits * 10 + (c - '0');
            ++count;
            after_point += after_point >= 0 ? 1 : 0;
        } else if (c == '.' && after_point < 0) {
            after_point = 0;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0 || after_point > 7) {
        return std::nullopt;
    }
    return (digits << kDigitsShift) | (std::max(after_point, 0) << kPointShift) |
           (six_wide ? kSixWide : 0) | (negative ? kNegative : 0);
}

bool IsPlainText(std::string_view text) {
    for (const char c : text) {
        if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string DatabaseText(std::string_view cp1252) {
    // Lines are nearly always plain ASCII, which is UTF-8 as it stands.
    if (IsPlainText(cp1252)) {
        return std::string(cp1252);
    }
    std::string text = Cp1252ToUtf8(std::string(cp1252));
    for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at)) {
        text.replace(at, 1, "\xEF\xBF\xBD");
    }
    return text;
}

std::string_view RowText(const LineRow& row, std::string& scratch) {
    if (row.database_text || IsPlainText(row.line)) {
        return row.line;
    }
    scratch = DatabaseText(row.line);
    return scratch;
}

LineRow MovedLineRow(const std::string& line, const std::string& time, const std::string& station,
                     std::string& storage) {
    // Back to Windows-1252, U+FFFD standing for the NUL it replaced.
    static const std::string kReplacement = "\xEF\xBF\xBD";
    storage.clear();
    bool converted = true;
    for (size_t from = 0; converted;) {
        const size_t at = line.find(kReplacement, from);
        std::string piece;
        converted = Utf8ToCp1252(line.substr(from, at - from), piece);
        storage += piece;
        if (at == std::string::npos) {
            break;
        }
        storage += '\0';
        from = at + kReplacement.size();
    }
    std::string station_bytes;
    if (!Utf8ToCp1252(station, station_bytes)) {
        station_bytes.clear();
    }
    if (!converted) {
        storage = line;
    }
    const int year = time.size() >= 4 ? std::atoi(time.substr(0, 4).c_str()) : 2000;
    LineRow row = ReadLineRow(storage, year, station_bytes);
    if (time.size() != row.time.size()) {
        row.timed = false;
        row.whole = true;
    } else if (row.Time() != time) {
        std::copy(time.begin(), time.end(), row.time.begin());
        row.timed = true;
        row.whole = true;
    }
    if (!converted) {
        row.database_text = true;
        row.whole = true;
    }
    return row;
}

std::string LineOfFields(std::string_view station, const LineRow& row) {
    char rest[kLongestLine];
    const size_t size = PutLine(row, rest);
    return size == 0 ? std::string() : std::string(station) + std::string(rest, size);
}

LineRow ReadLineRow(std::string_view line, int year, std::string_view station) {
    LineRow row;
    row.line = line;
    int sequence = 0;
    if (ReadSequenceNumber(SequenceText(line), sequence)) {
        row.sequence = sequence;
    }
    DateTime time;
    if (ReadDateTime(DateTimeText(line), year, time) && time.year >= 0 && time.year <= 9999) {
        row.timed = true;
        char* text = row.time.data();
        PutDigits(text, time.year, 4);
        text[4] = '-';
        PutDigits(text + 5, time.month, 2);
        text[7] = '-';
        PutDigits(text + 8, time.day, 2);
        text[10] = ' ';
        PutDigits(text + 11, time.hour, 2);
        text[13] = ':';
        PutDigits(text + 14, time.minute, 2);
        text[16] = ':';
        PutDigits(text + 17, time.second, 2);
    }
    const bool seconds = line.size() > kValuesWithoutSeconds && line[kValuesWithoutSeconds] == ':';
    const size_t values_at = seconds ? kValuesWithSeconds : kValuesWithoutSeconds;
    row.form = seconds ? kWithSeconds : 0;
    size_t count = 0;
    bool with_status = false;
    if (line.size() >= values_at && ValueLayout(line.substr(values_at), count, with_status)) {
        const std::string_view rest = line.substr(values_at);
        for (size_t i = 0; i < count && i < static_cast<size_t>(kValueColumns); ++i) {
            row.values[i] = ReadValueText(rest.substr(i * kValueWidth, kValueWidth));
        }
        if (with_status) {
            row.status = ReadStatus(rest.substr(rest.size() - kStatusWidth));
            row.form |= kWithStatus;
        }
    }
    row.whole = !GivesBack(station, row);
    return row;
}

}  // namespace pelerin
