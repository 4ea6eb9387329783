// One filed line as a row of the station database: its full date-time and its fields, and
// whether the line comes back from them, so that a row need not keep its text twice.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelerin {

// A line holds at most this many values.
constexpr int kValueColumns = 8;

// A value as a row keeps it, exactly: bits 5 and up hold its digits as one whole number, bits 2
// to 4 how many of them stand after the point, bit 1 that its text is a "-" or a blank and six
// characters (" 1234.5", "-.12345") rather than a blank, a sign and five (" +234.5"), bit 0
// that it is negative.
using StoredValue = int32_t;

// The number a stored value stands for: as the C library reads the value's text.
double ValueNumber(StoredValue value);

// Bits of LineRow::form.
constexpr int kWithSeconds = 1;  // the date-time has ":SS"
constexpr int kWithStatus = 2;   // eight status characters end the line

struct LineRow {
    // The line as filed, in Windows-1252. It points into the bytes that were read, which the
    // caller keeps while the row is in use.
    std::string_view line;
    std::array<char, 19> time{};  // "YYYY-MM-DD HH:MM:SS" when `timed`
    bool timed = false;
    std::optional<int> sequence;
    std::optional<StoredValue> values[kValueColumns];
    std::optional<int> status;  // the eight status characters, the first as bit 7
    int form = 0;
    // The fields do not give the line back character for character (a layout of its own, a
    // station code other than its file's): the row keeps the text.
    bool whole = true;
    // `line` is the database's text already, not Windows-1252: a row moved from an older schema
    // whose text does not go back to Windows-1252.
    bool database_text = false;

    std::string_view Time() const {
        return timed ? std::string_view(time.data(), time.size()) : std::string_view();
    }
};

// `year` is the year the line's day and month lie in; `station` the code of the file that holds
// it (Windows-1252), which the fields leave out.
LineRow ReadLineRow(std::string_view line, int year, std::string_view station);

// The line that a row's fields give, station first; empty when they give none.
std::string LineOfFields(std::string_view station, const LineRow& row);

// Windows-1252 to UTF-8 for a database text, which cannot hold a NUL character.
std::string DatabaseText(std::string_view cp1252);

// True when a text is the same in Windows-1252 and as a database text: ASCII without NUL.
bool IsPlainText(std::string_view text);

// The row's line as the database keeps it: where it stands when it needs no conversion, else
// converted into `scratch`.
std::string_view RowText(const LineRow& row, std::string& scratch);

// A row of pelerin_lines, the table of schema 3 and before, as a row of this one: its line and
// time as they were, its fields read again from the line. `line` and `station` are database
// texts; `storage` keeps the line's bytes for the row.
LineRow MovedLineRow(const std::string& line, const std::string& time, const std::string& station,
                     std::string& storage);

// "+234.5", "-.12345", "0123.4" as they stand in a line; nothing for any other text.
std::optional<StoredValue> ReadValueText(std::string_view text);

}  // namespace pelerin
