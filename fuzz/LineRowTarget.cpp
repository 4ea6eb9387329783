#include "fuzz/LineRowTarget.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "store/LineRow.h"
#include "text/Cp1252.h"
#include "text/TextParts.h"

namespace pelerin {

namespace {

// A line of the archive is a few dozen characters; a few hundred reach every field.
constexpr size_t kMaxInput = 512;
const char kReplacement[] = "\xEF\xBF\xBD";

std::vector<std::string> SplitAt(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    parts.push_back(text.substr(from));
    return parts;
}

// The database text holds the line exactly: back in Windows-1252 it is the line, a NUL
// (which no database text can hold) standing as U+FFFD.
std::string CheckText(const std::string& line, const std::string& text) {
    if (text.find('\0') != std::string::npos) {
        return "a NUL in the row's text";
    }
    const std::vector<std::string> pieces = SplitAt(text, kReplacement);
    const std::vector<std::string> wanted = SplitAt(line, std::string(1, '\0'));
    if (pieces.size() != wanted.size()) {
        return "the row's text and the line differ in their NULs";
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string back;
        if (!Utf8ToCp1252(pieces[i], back) || back != wanted[i]) {
            return "the row's text is not the line";
        }
    }
    return "";
}

// Characters 5 to 8: a number, perhaps behind blanks and a sign; four digits always are one.
std::string CheckSequence(const std::string& line, const std::optional<int>& sequence) {
    const std::string field = line.size() > 4 ? line.substr(4, 4) : "";
    if (!sequence) {
        return field.size() == 4 && field.find_first_not_of("0123456789") == std::string::npos
                   ? "no sequence number from " + field
                   : "";
    }
    if (std::strtol(field.c_str(), nullptr, 10) != *sequence) {
        return "a sequence number that is not the line's: " + field;
    }
    return "";
}

// The numbers of a date-time text in the order they stand, and what separates them.
struct Numbers {
    std::vector<long> values;
    std::string separators;  // the first character after each number but the last
};

Numbers NumbersOf(std::string_view text) {
    Numbers numbers;
    size_t at = 0;
    while (at < text.size()) {
        if (!IsDigit(text[at])) {
            ++at;
            continue;
        }
        long value = 0;
        while (at < text.size() && IsDigit(text[at]) && value < 100000) {
            value = value * 10 + (text[at++] - '0');
        }
        while (at < text.size() && IsDigit(text[at])) {
            ++at;
        }
        numbers.values.push_back(value);
        if (at < text.size()) {
            numbers.separators += text[at];
        }
    }
    return numbers;
}

long FieldOf(const std::string& time, size_t at, size_t width) {
    return std::strtol(time.substr(at, width).c_str(), nullptr, 10);
}

// A row's time is "YYYY-MM-DD HH:MM:SS", and its numbers are those the line's date-time field
// gives, in their order: day, month, the year when the field has one, hour, minute, second.
std::string CheckTime(const std::string& line, int year, const std::string& time) {
    const std::string_view field =
        line.size() > 9 ? std::string_view(line).substr(9, 14) : std::string_view();
    if (time.empty()) {
        // A field laid out as the logger writes it, of a real day and time, always gives one.
        const bool plain = field.size() == 14 && IsDigit(field[0]) && IsDigit(field[1]) &&
                           field[2] == '-' && IsDigit(field[3]) && IsDigit(field[4]) &&
                           field[5] == ' ' && IsDigit(field[6]) && IsDigit(field[7]) &&
                           field[8] == ':' && IsDigit(field[9]) && IsDigit(field[10]) &&
                           field[11] == ':' && IsDigit(field[12]) && IsDigit(field[13]);
        if (!plain) {
            return "";
        }
        const int day = (field[0] - '0') * 10 + (field[1] - '0');
        const int month = (field[3] - '0') * 10 + (field[4] - '0');
        const int hour = (field[6] - '0') * 10 + (field[7] - '0');
        const int minute = (field[9] - '0') * 10 + (field[10] - '0');
        const int second = (field[12] - '0') * 10 + (field[13] - '0');
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (month >= 1 && month <= 12 && day >= 1 && day <= days[month - 1] && hour < 24 &&
            minute < 60 && second < 60) {
            return "no time for a line of a real day and time: " + std::string(field);
        }
        return "";
    }
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    if (time.size() != shape.size()) {
        return "a time not of the shape YYYY-MM-DD HH:MM:SS: " + time;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd' ? !IsDigit(time[i]) : time[i] != shape[i]) {
            return "a time not of the shape YYYY-MM-DD HH:MM:SS: " + time;
        }
    }
    const Numbers numbers = NumbersOf(field);
    const bool has_year = numbers.separators.size() >= 2 && numbers.separators[1] == '-';
    std::vector<long> expected;
    const size_t wanted = has_year ? 6 : 5;
    if (numbers.values.size() < wanted - 1) {
        return "a time from a field with too few numbers: " + std::string(field);
    }
    expected = {numbers.values[0], numbers.values[1]};
    size_t next = 2;
    const long year_of_row = has_year ? numbers.values[next++] : year;
    expected.push_back(numbers.values[next++]);
    expected.push_back(numbers.values[next++]);
    // Seconds only when the minute is followed by ":" and a number.
    const bool seconds = numbers.values.size() > next && numbers.separators[next - 1] == ':';
    expected.push_back(seconds ? numbers.values[next] : 0);
    const std::vector<long> got = {FieldOf(time, 8, 2), FieldOf(time, 5, 2), FieldOf(time, 11, 2),
                                   FieldOf(time, 14, 2), FieldOf(time, 17, 2)};
    if (got != expected || FieldOf(time, 0, 4) != year_of_row) {
        return "a time that is not the line's: " + time + " for " + std::string(field);
    }
    return "";
}

// The value of a value field, read by the C library as an independent opinion: blanks, an
// optional sign, digits with at most one point, and nothing else.
bool ValueOfField(const std::string& field, double& value) {
    size_t at = field.find_first_not_of(' ');
    if (at == std::string::npos) {
        return false;
    }
    if (field[at] == '+' || field[at] == '-') {
        ++at;
    }
    const std::string number = field.substr(at);
    if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos ||
        number.find_first_of("0123456789") == std::string::npos ||
        number.find('.') != number.rfind('.')) {
        return false;
    }
    value = std::strtod(field.c_str(), nullptr);
    return true;
}

// Values stand in fields of seven characters from character 21, or 24 when the time has
// seconds; after them one blank and either the end or eight status characters.
std::string CheckValues(const std::string& line, const LineRow& row) {
    const size_t from = line.size() > 20 && line[20] == ':' ? 23 : 20;
    const std::string rest = line.size() >= from ? line.substr(from) : "";
    size_t count = 0;
    bool status = false;
    if (!rest.empty() && rest.back() == ' ' && (rest.size() - 1) % 7 == 0) {
        count = (rest.size() - 1) / 7;
    } else if (rest.size() >= 9 && rest[rest.size() - 9] == ' ' && (rest.size() - 9) % 7 == 0) {
        count = (rest.size() - 9) / 7;
        status = true;
    }
    for (size_t i = 0; i < static_cast<size_t>(kValueColumns); ++i) {
        double value = 0;
        const bool readable = i < count && ValueOfField(rest.substr(i * 7, 7), value);
        if (row.values[i].has_value() != readable) {
            return "value " + std::to_string(i + 1) +
                   (readable ? " not read" : " read from nothing");
        }
        if (readable &&
            (!std::isfinite(ValueNumber(*row.values[i])) || ValueNumber(*row.values[i]) != value)) {
            return "value " + std::to_string(i + 1) +
                   " is not its field's: " + rest.substr(i * 7, 7);
        }
    }
    int bits = 0;
    bool readable = status;
    for (size_t i = 0; status && i < 8; ++i) {
        const char c = rest[rest.size() - 8 + i];
        readable = readable && (c == '0' || c == '1');
        bits = bits * 2 + (c == '1' ? 1 : 0);
    }
    if (row.status.has_value() != readable || (readable && *row.status != bits)) {
        return "a status that is not the line's status characters";
    }
    return "";
}

}  // namespace

std::string CheckLineRow(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) {
        return "";
    }
    // strtod reads a point as the decimal point only in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    const int year = 1900 + data[0];
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        // The station code of the file is the line's own: a line of the logger's layout keeps no
        // text of its own.
        const std::string station = line.substr(0, 3);
        const LineRow row = ReadLineRow(line, year, station);
        std::string scratch;
        std::string broken = CheckText(line, std::string(RowText(row, scratch)));
        if (broken.empty() && !row.whole && LineOfFields(station, row) != line) {
            broken = "a row that keeps no text does not give its line back";
        }
        if (broken.empty()) {
            broken = CheckSequence(line, row.sequence);
        }
        if (broken.empty()) {
            broken = CheckTime(line, year, std::string(row.Time()));
        }
        if (broken.empty()) {
            broken = CheckValues(line, row);
        }
        return broken;
    } catch (const std::exception& e) {
        return std::string("an exception: ") + e.what();
    }
}

}  // namespace pelerin
