// One filed line as a row of the station database: its full date-time and its fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelerin {

// A line holds at most this many values.
constexpr int kValueColumns = 8;

struct LineRow {
    std::string line;  // the line in UTF-8
    std::string time;  // "YYYY-MM-DD HH:MM:SS"; empty when the line gives no valid date-time
    std::optional<int> sequence;
    std::optional<double> values[kValueColumns];
    std::optional<int> status;  // the eight status characters, the first as bit 7
};

// `year` is the year the line's day and month lie in.
LineRow ReadLineRow(std::string_view line, int year);

// Windows-1252 to UTF-8 for a database text, which cannot hold a NUL character.
std::string DatabaseText(std::string_view cp1252);

// "+234.5", "-.12345", "0123.4" as they stand in a line; nothing for any other text.
std::optional<double> ReadValueText(std::string_view text);

}  // namespace pelerin
