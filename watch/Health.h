// The health of a station, judged from its latest lines: how old its last line is, how
// regularly its lines come, whether it has fallen silent, whether a value has stopped moving
// (a sensor stuck at one value), whether its logger's clock runs ahead of the run, and whether
// the run found that clock set back or jumped forward.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"

namespace pelerin {

// A line holds at most this many values.
constexpr int kHealthValues = 8;

struct HealthSettings {
    // No line for longer than this: the station is silent.
    int64_t silent_after = 6 * 60 * 60;
    // A value that stays within `flat_tolerance` of its latest for this long is flat.
    int64_t flat_after = 12 * 60 * 60;
    double flat_tolerance = 0;
    // Values that rest by nature (a rain gauge on a dry day): a station code and a value column
    // 1 to 8, or 0 for every value of the station.
    std::vector<std::pair<std::string, int>> flat_exempt;
    // A last line this far after the run: the logger's clock runs ahead.
    int64_t ahead_margin = 3 * 60 * 60;
    // The time zone the logger's clock keeps (PELERIN_LOGGER_TZ); empty: the machine's.
    std::string logger_zone;
};

// Unix seconds of a time on the logger's wall clock, read in `zone` (a tzdata name; empty: the
// machine's own). A line's time becomes time through this alone, so the run, the check, the
// pages and the metrics give a station one age.
int64_t LineTime(const DateTime& wall, const std::string& zone);

// One line of a station: its time in wall seconds (WallSeconds) and its values, NaN where the
// line has none.
struct HealthRow {
    int64_t time = 0;
    double values[kHealthValues] = {};
};

// The window of lines before the last one that the judgment needs.
inline int64_t HealthWindow(const HealthSettings& settings) {
    const int64_t day = 24 * 60 * 60;
    return settings.flat_after > day ? settings.flat_after : day;
}

struct StationHealth {
    std::string station;    // Windows-1252, as the logger sent it
    std::string last_time;  // "YYYY-MM-DD HH:MM:SS"; empty when no line of it has a time
    // At the time of the judgment; negative for a last line dated after it.
    int64_t age_seconds = 0;
    // The median spacing of its lines; 0 when too few lines give one.
    int64_t spacing_seconds = 0;
    // The share, 0 to 1, of the lines its spacing leads one to expect in the 24 hours up to the
    // judgment that arrived; negative when it has no spacing.
    double completeness = -1;
    bool silent = false;
    // The value columns (1 to 8) that are flat, in order.
    std::vector<int> flat_values;
    bool clock_ahead = false;
    // The run that judged it found its logger's clock set back, reset or jumped forward: only
    // the filing sees that, in the transfer's lines as they came.
    bool clock_jump = false;
    // The value columns (1 to 8) that its lines of the judged span hold, in order: the values
    // it records.
    std::vector<int> recorded_values;
};

// Judges a station at `now` (Unix seconds) from its rows, in time order, over at least
// HealthWindow() before its last one; `last_time` is the text of the last one's time. Its age
// is the last line's LineTime in the settings' zone; the rows' spacings stay on its wall clock.
StationHealth JudgeStation(const std::string& station, const std::string& last_time,
                           const std::vector<HealthRow>& rows, int64_t now,
                           const HealthSettings& settings);

// The median of the spacings between the times, once in order, of those that are not zero;
// 0 with fewer than `at_least` of them.
int64_t MedianSpacing(std::vector<int64_t> times, size_t at_least);

// The value columns (1 to 8) of `station` that the settings leave out of the flat-line test.
std::vector<int> FlatExemptColumns(const HealthSettings& settings, const std::string& station);

// The flat value columns as the station database keeps them: "2,5"; empty for none.
std::string FlatValuesText(const std::vector<int>& columns);
std::vector<int> ReadFlatValues(const std::string& text);

}  // namespace pelerin
