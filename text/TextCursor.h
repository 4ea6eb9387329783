// Reads a text left to right: numbers, single characters and blanks. A part that is not
// there fails without moving on.
#pragma once

#include <climits>
#include <cstddef>
#include <string_view>

#include "text/TextParts.h"

namespace pelerin {

class TextCursor {
  public:
    static constexpr size_t kAnyDigits = SIZE_MAX;

    explicit TextCursor(std::string_view text) : text_(text) {}

    // `min_digits` to `max_digits` decimal digits; more digits than that fail.
    bool Number(int& value, size_t min_digits = 1, size_t max_digits = kAnyDigits) {
        size_t digits = 0;
        int result = 0;
        while (pos_ + digits < text_.size() && IsDigit(text_[pos_ + digits])) {
            if (digits == max_digits) {
                return false;
            }
            // A long run of digits stops growing before it overflows; it is out of any range.
            if (result <= (INT_MAX - 9) / 10) {
                result = result * 10 + (text_[pos_ + digits] - '0');
            }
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
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace pelerin
