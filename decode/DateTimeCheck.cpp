#include "decode/DateTimeCheck.h"

#include "platform/Clock.h"

namespace pelerin {

namespace {

bool IsDecimal(char c) {
    return c >= '0' && c <= '9';
}

bool IsDecimalBcd(uint8_t byte) {
    return (byte >> 4) <= 9 && (byte & 0x0F) <= 9;
}

int BcdValue(uint8_t byte) {
    return (byte >> 4) * 10 + (byte & 0x0F);
}

class TextCursor {
  public:
    explicit TextCursor(std::string_view text) : text_(text) {}

    // One or more decimal digits.
    bool Number(int& value) {
        const size_t start = at_;
        value = 0;
        while (at_ < text_.size() && IsDecimal(text_[at_])) {
            // Capped so a long run of digits cannot overflow; it is out of range anyway.
            if (value < 10000) {
                value = value * 10 + (text_[at_] - '0');
            }
            ++at_;
        }
        return at_ > start;
    }
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void SkipBlanks() {
        while (Take(' ')) {
        }
    }

  private:
    std::string_view text_;
    size_t at_ = 0;
};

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
    cursor.SkipBlanks();
    if (!cursor.Number(hour)) {
        return false;
    }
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
