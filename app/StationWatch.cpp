/*
 * Judges stations from the lines the store holds and words the silent ones for a run's last line.
 * JudgeStations walks the latest reading of each station and hands it to JudgeStationAt, which
 * rereads the lines leading up to it and passes them as rows to JudgeStation. The status check
 * calls JudgeStationAt directly, so the two judge by the same steps. Nothing is kept between
 * calls: the store, the time and the settings come from the caller.
 */
#include "app/StationWatch.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "report/ChartData.h"

namespace pelerin {

namespace {

// More silent stations than this in a run's last line are counted, not named.
constexpr size_t kNamedSilent = 3;

}  // namespace

StationHealth JudgeStationAt(StationStore& store, const std::string& system,
                             const LastReading& last, int64_t now, const HealthSettings& settings) {
    DateTime last_time;
    std::vector<HealthRow> rows;
    bool recorded[kHealthValues] = {};
    if (ReadIsoTime(last.time, last_time)) {
        ReadingsQuery query;
        query.system = system;
        query.station = last.station;
        // The window is counted back from the station's own last line, not from `now`, so a
        // station silent for months still has rows to be judged by.
        query.from = IsoTimeText(AddSeconds(last_time, -HealthWindow(settings)));
        store.ForEachReading(query, [&rows, &recorded](const Reading& reading) {
            DateTime time;
            if (!ReadIsoTime(reading.time, time)) {
                // Leaves only the callback: this reading is dropped and the next one is still
                // read.
                return;
            }
            HealthRow row;
            row.time = WallSeconds(time);
            for (int i = 0; i < kHealthValues; ++i) {
                // A missing value becomes NaN, so the row keeps its place in time and the gap
                // cannot pass for a measured zero.
                row.values[i] = reading.values[i] ? *reading.values[i]
                                                  : std::numeric_limits<double>::quiet_NaN();
                recorded[i] = recorded[i] || reading.values[i].has_value();
            }
            rows.push_back(row);
        });
    }
    StationHealth health =
        JudgeStation(last.station, rows.empty() ? "" : last.time, rows, now, settings);
    for (int i = 0; i < kHealthValues; ++i) {
        if (recorded[i]) {
            // Values are numbered from 1 here: index 0 is recorded as 1.
            health.recorded_values.push_back(i + 1);
        }
    }
    return health;
}

std::vector<StationHealth> JudgeStations(StationStore& store, const std::string& system,
                                         int64_t now, const HealthSettings& settings,
                                         const std::vector<std::string>& clock_jumped) {
    std::vector<StationHealth> stations;
    for (const LastReading& last : store.LastReadings(system)) {
        DateTime last_time;
        if (!ReadIsoTime(last.time, last_time)) {
            continue;
        }
        StationHealth health = JudgeStationAt(store, system, last, now, settings);
        health.clock_jump =
            std::find(clock_jumped.begin(), clock_jumped.end(), last.station) != clock_jumped.end();
        stations.push_back(std::move(health));
    }
    return stations;
}

// Whole units, rounded down. A larger unit starts at two of it, so 47 hours stays "47 hours", 48
// become "2 days", and 119 minutes are not yet hours.
std::string SpanText(int64_t seconds) {
    const auto count = [](int64_t n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    if (seconds >= 2 * 24 * 60 * 60) {
        return count(seconds / (24 * 60 * 60), "day");
    }
    if (seconds >= 2 * 60 * 60) {
        return count(seconds / (60 * 60), "hour");
    }
    return count(seconds / 60, "minute");
}

std::string SilentStations(const std::vector<StationHealth>& stations) {
    std::vector<const StationHealth*> silent;
    for (const StationHealth& station : stations) {
        if (station.silent) {
            silent.push_back(&station);
        }
    }
    if (silent.size() > kNamedSilent) {
        const auto [least, most] = std::minmax_element(
            silent.begin(), silent.end(), [](const StationHealth* a, const StationHealth* b) {
                return a->age_seconds < b->age_seconds;
            });
        const std::string shortest = SpanText((*least)->age_seconds);
        const std::string longest = SpanText((*most)->age_seconds);
        // The texts are compared, not the seconds: ages that round to the same span are given
        // once.
        return std::to_string(silent.size()) + " (no line for " +
               (shortest == longest ? longest : shortest + " to " + longest) + ")";
    }
    std::string text;
    for (const StationHealth* station : silent) {
        text += (text.empty() ? "" : ", ") + station->station + " (no line for " +
                SpanText(station->age_seconds) + ")";
    }
    return text;
}

}  // namespace pelerin
