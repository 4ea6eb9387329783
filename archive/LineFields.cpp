#include "archive/LineFields.h"

namespace pelerin {

namespace {

// Reads a text left to right; a part that is not there fails without moving on.
class FieldReader {
  public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    bool Number(int& value, size_t min_digits = 1, size_t max_digits = 4) {
        size_t digits = 0;
        int result = 0;
        while (pos_ + digits < text_.size() && IsDigit(text_[pos_ + digits])) {
            if (digits == max_digits) {
                return false;
            }
            result = result * 10 + (text_[pos_ + digits] - '0');
            ++digits;
        }
        if (digits < min_digits) {
            return false;
        }
        pos_ += digits;
        value = result;
        return true;
    }
    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // True when at least one blank was skipped.
    bool Blanks() {
        const size_t start = pos_;
        while (Take(' ')) {
        }
        return pos_ > start;
    }
    bool AtEnd() const { return pos_ == text_.size(); }

  private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::string_view LineField(std::string_view line, size_t first, size_t last) {
    if (first > line.size()) {
        return {};
    }
    return line.substr(first - 1, last - first + 1);
}

bool ReadSequenceNumber(std::string_view text, int& value) {
    FieldReader reader(text);
    reader.Blanks();
    const bool negative = reader.Take('-');
    if (!negative) {
        reader.Take('+');
    }
    int magnitude = 0;
    if (!reader.Number(magnitude, 1, 9) || !reader.AtEnd()) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

bool ReadDateTime(std::string_view text, int current_year, DateTime& value) {
    FieldReader reader(text);
    DateTime t;
    t.year = current_year;
    reader.Blanks();
    if (!reader.Number(t.day) || !reader.Take('-') || !reader.Number(t.month)) {
        return false;
    }
    if (reader.Take('-') && !reader.Number(t.year, 4, 4)) {
        return false;
    }
    if (!reader.Blanks() || !reader.Number(t.hour) || !reader.Take(':') ||
        !reader.Number(t.minute)) {
        return false;
    }
    if (reader.Take(':') && !reader.Number(t.second)) {
        return false;
    }
    if (!IsValidDate(t.year, t.month, t.day) || !IsValidTime(t.hour, t.minute, t.second)) {
        return false;
    }
    value = t;
    return true;
}

}  // namespace pelerin
