#include "report/ChartData.h"

#include <algorithm>
#include <cstdio>

#include "platform/TextCursor.h"

namespace pelerin {

bool ReadIsoTime(const std::string& text, DateTime& time) {
    TextCursor reader(text);
    DateTime t;
    const bool read =
        reader.Number(t.year, 4, 4) && reader.Take('-') && reader.Number(t.month, 2, 2) &&
        reader.Take('-') && reader.Number(t.day, 2, 2) && reader.Take(' ') &&
        reader.Number(t.hour, 2, 2) && reader.Take(':') && reader.Number(t.minute, 2, 2) &&
        reader.Take(':') && reader.Number(t.second, 2, 2) && reader.AtEnd();
    if (!read || !IsValidDate(t.year, t.month, t.day) || !IsValidTime(t.hour, t.minute, t.second)) {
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
    std::vector<int64_t> spacings;
    spacings.reserve(rows.size());
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].time > rows[i - 1].time) {
            spacings.push_back(rows[i].time - rows[i - 1].time);
        }
    }
    if (spacings.size() < 2) {
        return 0;
    }
    const auto middle = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
    std::nth_element(spacings.begin(), middle, spacings.end());
    return *middle;
}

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
