/*
 * Decides whether a day, month and time form a real moment in a given year. Text is read number by
 * number with a cursor; a record whose bytes are plain decimal is judged from those bytes
 * directly. Both ways end in IsValidDate and IsValidTime, and must keep giving the same answer.
 */
#include "decode/DateTimeCheck.h"

#include "platform/Clock.h"
#include "text/TextCursor.h"

namespace pelerin {

namespace {

bool IsDecimalBcd(uint8_t byte) {
    return (byte >> 4) <= 9 && (byte & 0x0F) <= 9;
}

// Holds only for bytes that pass IsDecimalBcd: 0x31 gives 31, but 0x1A would give 20.
int BcdValue(uint8_t byte) {
    return (byte >> 4) * 10 + (byte & 0x0F);
}

}  // namespace

bool IsAcceptedDateTime(std::string_view text, int current_year) {
    TextCursor cursor(text);
    int day = 0;
    int month = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!cursor.Number(day) || !cursor.Take('-') || !cursor.Number(month)) {
        return false;
    }
    cursor.Blanks();
    if (!cursor.Number(hour)) {
        return false;
    }
    // Minutes and seconds may be absent and then count as 0, but a colon must be followed by a
    // number.
    if (cursor.Take(':')) {
        if (!cursor.Number(minute)) {
            return false;
        }
        if (cursor.Take(':') && !cursor.Number(second)) {
            return false;
        }
    }
    return IsValidDate(current_year, month, day) && IsValidTime(hour, minute, second);
}

bool IsAcceptedRecordDateTime(const Record& record, std::string_view text, int current_year) {
    const bool seconds = record.header.has_seconds;
    // Nearly every record holds decimal digits only; its text would read as exactly these
    // numbers, so the reading is spared once per record of a large transfer.
    if (IsDecimalBcd(record.day) && IsDecimalBcd(record.month) && IsDecimalBcd(record.hour) &&
        IsDecimalBcd(record.minute) && (!seconds || IsDecimalBcd(record.second))) {
        return IsValidDate(current_year, BcdValue(record.month), BcdValue(record.day)) &&
               IsValidTime(BcdValue(record.hour), BcdValue(record.minute),
                           seconds ? BcdValue(record.second) : 0);
    }
    return IsAcceptedDateTime(text, current_year);
}

}  // namespace pelerin
