/*
 * Judges a station from its rows in time order, and turns lists of flat columns into text and
 * back. JudgeStation measures the age of the last line, gets the usual spacing from MedianSpacing,
 * and goes on to completeness and the flat-line test only when there is a spacing. Row times stay
 * in wall-clock seconds, and the zone enters through LineTime when the age is worked out. Columns
 * count from 1 in settings and results but from 0 in a row's values.
 */
#include "watch/Health.h"

#include <algorithm>
#include <cmath>

namespace pelerin {

namespace {

constexpr int64_t kDay = 24 * 60 * 60;

bool Exempt(const HealthSettings& settings, const std::string& station, int column) {
    return std::any_of(settings.flat_exempt.begin(), settings.flat_exempt.end(),
                       [&](const std::pair<std::string, int>& e) {
                           // Column 0 in an exemption stands for every column of that station.
                           return e.first == station && (e.second == 0 || e.second == column);
                       });
}

// The flat-line test: every value of the column over the span up to the last line stays
// within the tolerance of the last one. The last line must hold the value (a missing value is
// not flat), and the values must reach back over the whole span, give or take one spacing, so
// a station that has only just begun is not judged.
bool Flat(const std::vector<HealthRow>& rows, int column, int64_t spacing,
          const HealthSettings& settings) {
    // Needs at least one row; JudgeStation has returned by then if there are none.
    const double latest = rows.back().values[column];
    if (std::isnan(latest)) {
        return false;
    }
    const int64_t span_start = rows.back().time - settings.flat_after;
    int present = 0;
    int64_t earliest = rows.back().time;
    for (auto row = rows.rbegin(); row != rows.rend() && row->time >= span_start; ++row) {
        const double value = row->values[column];
        if (std::isnan(value)) {
            continue;
        }
        if (std::fabs(value - latest) > settings.flat_tolerance) {
            return false;
        }
        ++present;
        // The walk goes backwards in time, so the last assignment leaves the oldest value of the
        // span.
        earliest = row->time;
    }
    // With a 12-hour span and a 600-second spacing, the oldest value must be at least 11 h 50 min
    // older than the last line.
    return present >= 3 && earliest <= span_start + spacing;
}

}  // namespace

int64_t LineTime(const DateTime& wall, const std::string& zone) {
    return ZoneSeconds(wall, zone);
}

StationHealth JudgeStation(const std::string& station, const std::string& last_time,
                           const std::vector<HealthRow>& rows, int64_t now,
                           const HealthSettings& settings) {
    StationHealth health;
    health.station = station;
    health.last_time = last_time;
    if (rows.empty()) {
        return health;
    }
    const int64_t last = rows.back().time;
    // The wall seconds are turned back into a date and time so that LineTime can apply the zone;
    // subtracting them from now directly would put the zone's offset into the age.
    health.age_seconds =
        now - LineTime(AddSeconds(DateTime{1970, 1, 1, 0, 0, 0}, last), settings.logger_zone);
    // The judgment's time on the logger's wall clock, from which the last day is counted.
    const int64_t run_time = last + health.age_seconds;
    health.silent = health.age_seconds > settings.silent_after;
    health.clock_ahead = -health.age_seconds > settings.ahead_margin;
    std::vector<int64_t> times;
    times.reserve(rows.size());
    for (const HealthRow& row : rows) {
        times.push_back(row.time);
    }
    // At least two spacings, so three different times, or the result is 0 and the tests below are
    // left out.
    health.spacing_seconds = MedianSpacing(std::move(times), 2);
    if (health.spacing_seconds > 0) {
        const auto arrived = std::count_if(rows.begin(), rows.end(), [&](const HealthRow& row) {
            return row.time > run_time - kDay;
        });
        const double expected =
            static_cast<double>(kDay) / static_cast<double>(health.spacing_seconds);
        // A 600-second spacing leads one to expect 144 lines, so 108 give 0.75. Extra lines cannot
        // lift the share above 1.
        health.completeness = std::min(1.0, static_cast<double>(arrived) / expected);
        for (int column = 0; column < kHealthValues; ++column) {
            if (!Exempt(settings, station, column + 1) &&
                Flat(rows, column, health.spacing_seconds, settings)) {
                health.flat_values.push_back(column + 1);
            }
        }
    }
    return health;
}

int64_t MedianSpacing(std::vector<int64_t> times, size_t at_least) {
    std::sort(times.begin(), times.end());
    std::vector<int64_t> spacings;
    for (size_t i = 1; i < times.size(); ++i) {
        if (times[i] > times[i - 1]) {
            spacings.push_back(times[i] - times[i - 1]);
        }
    }
    if (spacings.empty() || spacings.size() < at_least) {
        return 0;
    }
    // With an even number of spacings this is the upper of the middle two: 600 and 1200 give 1200.
    const auto middle = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
    std::nth_element(spacings.begin(), middle, spacings.end());
    return *middle;
}

std::vector<int> FlatExemptColumns(const HealthSettings& settings, const std::string& station) {
    std::vector<int> columns;
    for (int column = 1; column <= kHealthValues; ++column) {
        if (Exempt(settings, station, column)) {
            columns.push_back(column);
        }
    }
    return columns;
}

std::string FlatValuesText(const std::vector<int>& columns) {
    std::string text;
    for (const int column : columns) {
        text += (text.empty() ? "" : ",") + std::to_string(column);
    }
    return text;
}

std::vector<int> ReadFlatValues(const std::string& text) {
    std::vector<int> columns;
    int column = 0;
    // The added comma closes the last number, so "2,5" yields 2 and then 5. Empty fields and zeros
    // are dropped.
    for (const char c : text + ",") {
        if (c >= '0' && c <= '9') {
            column = column * 10 + (c - '0');
        } else if (column > 0) {
            columns.push_back(column);
            column = 0;
        }
    }
    return columns;
}

}  // namespace pelerin
