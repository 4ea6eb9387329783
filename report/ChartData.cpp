/*
 * Turns times into text and back, and finds the usual spacing of a station's rows. ReadIsoTime and
 * IsoTimeText share one fixed layout, so what one writes from a valid four-digit-year time the
 * other reads.
 */
#include "report/ChartData.h"

#include <algorithm>
#include <cstdio>

#include "watch/Health.h"

namespace pelerin {

bool ReadIsoTime(const std::string& text, DateTime& time) {
    // Read at fixed places: a page reads a time for every one of its rows.
    static const char kShape[] = "0000-00-00 00:00:00";
    if (text.size() != sizeof kShape - 1) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) {
            return false;
        }
    }
    // The shape check has passed, so these places hold digits, and four at most cannot overflow.
    const auto number = [&text](size_t at, size_t digits) {
        int value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const DateTime t = {number(0, 4),  number(5, 2),  number(8, 2),
                        number(11, 2), number(14, 2), number(17, 2)};
    // "2023-02-30 12:00:00" has the right shape but is no date. The caller's time is untouched on
    // failure.
    if (!IsValidDate(t.year, t.month, t.day) || !IsValidTime(t.hour, t.minute, t.second)) {
        return false;
    }
    time = t;
    return true;
}

std::string IsoTimeText(const DateTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return text;
}

int64_t UsualInterval(const std::vector<ChartRow>& rows) {
    std::vector<int64_t> times;
    times.reserve(rows.size());
    for (const ChartRow& row : rows) {
        times.push_back(row.time);
    }
    // A median keeps one outage from counting: spacings of 600, 600 and 7200 seconds give 600.
    return MedianSpacing(std::move(times), 2);
}

// Units are cut, not rounded: 3725 seconds are 62 whole minutes, so "1 t 02 min"; 277200 seconds
// are 77 hours, so "3 døgn 5 t".
std::string AgeText(int64_t seconds) {
    if (seconds < 0) {
        return "-" + AgeText(-seconds);
    }
    const int64_t minutes = seconds / 60;
    const int64_t hours = minutes / 60;
    const int64_t days = hours / 24;
    const auto two = [](int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (days > 0) {
        return std::to_string(days) + " døgn " + std::to_string(hours % 24) + " t";
    }
    if (hours > 0) {
        return std::to_string(hours) + " t " + two(minutes % 60) + " min";
    }
    return std::to_string(minutes) + " min";
}

}  // namespace pelerin
