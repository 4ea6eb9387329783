/*
 * Builds the chart page's content from two sources: the run's tally, which gives the stations met
 * and their counts, and the station database, which gives last times, health, readings and past
 * runs. The station list has to be complete before the readings are fetched, because each
 * station's last time decides which days are read for it. The run's stations lead in the order
 * met, and the others follow by code.
 */
#include "app/ChartContent.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "report/RunHistory.h"

namespace pelerin {

static_assert(kChartValues == kValueColumns, "a chart row holds every value of a line");

ChartPageContent ReadChartContent(StationStore& store, const std::string& system,
                                  const RunTally& tally, const DateTime& now, int64_t run_started,
                                  int64_t written) {
    ChartPageContent page;
    page.system_name = system;
    page.run_time = now;
    page.run_started = run_started;
    page.run_ended = written;
    page.runs = store.Runs(system, kSidecarRuns);
    page.usual_interval = UsualRunInterval(page.runs);
    for (const RunTally::Station& station : tally.Stations()) {
        page.stations.push_back(
            {station.code, station.in_transfer, station.counts, "", {}, std::nullopt});
    }
    // An index, not an iterator, because the insert below may reallocate the vector. Stations
    // before it belong to the run and keep their order; the sort touches only those after it.
    const size_t from_run = page.stations.size();
    for (const LastReading& last : store.LastReadings(system)) {
        const auto same = [&](const ChartStation& s) { return s.code == last.station; };
        auto found = std::find_if(page.stations.begin(), page.stations.end(), same);
        if (found == page.stations.end()) {
            found = page.stations.insert(page.stations.end(),
                                         {last.station, false, {}, "", {}, std::nullopt});
        }
        found->last_time = last.time;
    }
    std::sort(page.stations.begin() + static_cast<std::ptrdiff_t>(from_run), page.stations.end(),
              [](const ChartStation& a, const ChartStation& b) { return a.code < b.code; });
    for (StationHealth& health : store.Health(system)) {
        const auto same = [&](const ChartStation& s) { return s.code == health.station; };
        const auto found = std::find_if(page.stations.begin(), page.stations.end(), same);
        // Health of a station that neither the run nor the last readings brought in is dropped.
        if (found != page.stations.end()) {
            found->health = std::move(health);
        }
    }

    for (ChartStation& station : page.stations) {
        DateTime last;
        // A station without a readable last time keeps its place on the page but gets no rows.
        if (!ReadIsoTime(station.last_time, last)) {
            continue;
        }
        ReadingsQuery query;
        query.system = system;
        query.station = station.code;
        // The days count back from the station's own last line, not from now, so a station long
        // silent still shows its final days.
        query.from = IsoTimeText(AddSeconds(last, -int64_t{kChartDays} * 24 * 60 * 60));
        // Room for ten-minute lines, the usual interval, so the rows are not moved as they come.
        station.rows.reserve(static_cast<size_t>(kChartDays) * 24 * 6 + 1);
        store.ForEachReading(query, [&station](const Reading& reading) {
            DateTime time;
            if (!ReadIsoTime(reading.time, time)) {
                return;
            }
            ChartRow row;
            row.time = WallSeconds(time);
            for (int i = 0; i < kChartValues; ++i) {
                // A missing value becomes NaN, so the values after it keep their columns.
                row.values[i] = reading.values[i] ? *reading.values[i]
                                                  : std::numeric_limits<double>::quiet_NaN();
            }
            station.rows.push_back(row);
        });
    }
    return page;
}

}  // namespace pelerin
