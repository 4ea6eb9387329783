/*
 * Cuts fields out of a station line by position and reads numbers and date-times from them. The
 * readers go through the text once, left to right, and write the caller's value only when the
 * whole reading succeeds, so a failed call leaves it unchanged.
 */
#include "archive/LineFields.h"

#include "text/TextCursor.h"

namespace pelerin {

namespace {

// More digits than this in a date or time field make the line unreadable.
constexpr size_t kMaxFieldDigits = 4;

}  // namespace

std::string_view LineField(std::string_view line, size_t first, size_t last) {
    // With `first` one past the end, substr would throw. On a line of 6 characters, field 5 to 8
    // gives characters 5 and 6.
    if (first > line.size()) {
        return {};
    }
    return line.substr(first - 1, last - first + 1);
}

bool ReadSequenceNumber(std::string_view text, int& value) {
    TextCursor reader(text);
    reader.Blanks();
    const bool negative = reader.Take('-');
    if (!negative) {
        reader.Take('+');
    }
    int magnitude = 0;
    // Nine digits at most keep the magnitude within a 32-bit int, negated or not.
    if (!reader.Number(magnitude, 1, 9) || !reader.AtEnd()) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

bool ReadDateTime(std::string_view text, int current_year, DateTime& value) {
    TextCursor reader(text);
    DateTime t;
    t.year = current_year;
    reader.Blanks();
    if (!reader.Number(t.day, 1, kMaxFieldDigits) || !reader.Take('-') ||
        !reader.Number(t.month, 1, kMaxFieldDigits)) {
        return false;
    }
    // A second "-" commits the text to a year: without four digits after it, the reading fails
    // rather than falling back to `current_year`.
    if (reader.Take('-') && !reader.Number(t.year, 4, 4)) {
        return false;
    }
    if (!reader.Blanks() || !reader.Number(t.hour, 1, kMaxFieldDigits) || !reader.Take(':') ||
        !reader.Number(t.minute, 1, kMaxFieldDigits)) {
        return false;
    }
    if (reader.Take(':') && !reader.Number(t.second, 1, kMaxFieldDigits)) {
        return false;
    }
    if (!IsValidDate(t.year, t.month, t.day) || !IsValidTime(t.hour, t.minute, t.second)) {
        return false;
    }
    value = t;
    return true;
}

}  // namespace pelerin
