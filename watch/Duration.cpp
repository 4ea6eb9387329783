#include "watch/Duration.h"

#include <cstdint>

namespace pelerin {

namespace {

struct Unit {
    char letter;
    int64_t seconds;
};

// From the largest down: the order in which a text must name them.
constexpr Unit kUnits[] = {{'d', 24 * 60 * 60}, {'h', 60 * 60}, {'m', 60}, {'s', 1}};
constexpr int kUnitCount = sizeof(kUnits) / sizeof(kUnits[0]);

constexpr int64_t kLongest = 100LL * 366 * 24 * 60 * 60;

}  // namespace

bool ReadDuration(const std::string& text, int64_t& seconds) {
    int64_t total = 0;
    int next_unit = 0;  // the largest unit the rest of the text may still name
    size_t i = 0;
    while (i < text.size()) {
        int64_t number = 0;
        const size_t digits_from = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            number = number * 10 + (text[i] - '0');
            if (number > kLongest) {
                return false;
            }
        }
        if (i == digits_from) {
            return false;
        }
        int64_t unit = 1;
        if (i < text.size()) {
            int found = next_unit;
            while (found < kUnitCount && kUnits[found].letter != text[i]) {
                ++found;
            }
            if (found == kUnitCount) {
                return false;
            }
            unit = kUnits[found].seconds;
            next_unit = found + 1;
            ++i;
        } else if (digits_from != 0) {
            return false;  // "1h30": the trailing number's unit is not obvious
        }
        total += number * unit;
        if (total > kLongest) {
            return false;
        }
    }
    if (total <= 0) {
        return false;
    }
    seconds = total;
    return true;
}

std::string DurationText(int64_t seconds) {
    if (seconds < 0) {
        return "-" + DurationText(seconds == INT64_MIN ? INT64_MAX : -seconds);
    }
    std::string text;
    int named = 0;
    for (const Unit& unit : kUnits) {
        const int64_t count = seconds / unit.seconds;
        if (count > 0) {
            text += std::to_string(count);
            text += unit.letter;
            seconds -= count * unit.seconds;
            ++named;
        } else if (named > 0) {
            break;  // "2d3h", never "2d0h5m": the second unit follows the first
        }
        if (named == 2) {
            break;
        }
    }
    return text.empty() ? "0s" : text;
}

}  // namespace pelerin
