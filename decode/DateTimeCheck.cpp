#include "decode/DateTimeCheck.h"

#include "platform/Clock.h"

namespace pelerin {

namespace {

bool IsDecimal(char c) {
    return c >= '0' && c <= '9';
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

int TwoDigits(std::string_view text, size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// "dd-mm hh:mm" or "dd-mm hh:mm:ss" with decimal digits only, as nearly every record has.
bool IsPlainDateTime(std::string_view text) {
    static constexpr std::string_view kShape = "00-00 00:00:00";
    if (text.size() != 11 && text.size() != 14) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (kShape[i] == '0' ? !IsDecimal(text[i]) : text[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsAcceptedDateTime(std::string_view text, int current_year) {
    // The reading below gives the same answer; this spares it for the usual text, once per
    // record of a large transfer.
    if (IsPlainDateTime(text)) {
        return IsValidDate(current_year, TwoDigits(text, 3), TwoDigits(text, 0)) &&
               IsValidTime(TwoDigits(text, 6), TwoDigits(text, 9),
                           text.size() == 14 ? TwoDigits(text, 12) : 0);
    }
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

}  // namespace pelerin
