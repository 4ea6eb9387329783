// The chart page after a run that filed: the stations of the run and of the database.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "app/Pelerin.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "report/ChartPage.h"
#include "store/StoreError.h"

namespace pelerin {

namespace {

static_assert(kChartValues == kValueColumns, "a chart row holds every value of a line");

// The run's stations in the order it met them, then the others the database holds.
ChartPageContent ReadChartContent(StationStore& store, const std::string& system,
                                  const RunTally& tally, const DateTime& now) {
    ChartPageContent page;
    page.system_name = system;
    page.run_time = now;
    for (const RunTally::Station& station : tally.Stations()) {
        page.stations.push_back({station.code, station.in_transfer, station.counts, "", {}});
    }
    const size_t from_run = page.stations.size();
    for (const LastReading& last : store.LastReadings(system)) {
        const auto same = [&](const ChartStation& s) { return s.code == last.station; };
        auto found = std::find_if(page.stations.begin(), page.stations.end(), same);
        if (found == page.stations.end()) {
            found = page.stations.insert(page.stations.end(), {last.station, false, {}, "", {}});
        }
        found->last_time = last.time;
    }
    std::sort(page.stations.begin() + static_cast<std::ptrdiff_t>(from_run), page.stations.end(),
              [](const ChartStation& a, const ChartStation& b) { return a.code < b.code; });

    for (ChartStation& station : page.stations) {
        DateTime last;
        if (!ReadIsoTime(station.last_time, last)) {
            continue;
        }
        ReadingsQuery query;
        query.system = system;
        query.station = station.code;
        query.from = IsoTimeText(AddSeconds(last, -int64_t{kChartDays} * 24 * 60 * 60));
        store.ForEachReading(query, [&station](const Reading& reading) {
            DateTime time;
            if (!ReadIsoTime(reading.time, time)) {
                return;
            }
            ChartRow row;
            row.time = WallSeconds(time);
            for (int i = 0; i < kChartValues; ++i) {
                row.values[i] = reading.values[i] ? *reading.values[i]
                                                  : std::numeric_limits<double>::quiet_NaN();
            }
            station.rows.push_back(row);
        });
    }
    return page;
}

}  // namespace

void TPelerin::WriteChartPage() {
    const std::string page = SystemName + "graf.html";
    // A run that filed nothing has nothing new to show.
    if (!Tally.Filed()) {
        return;
    }
    if (Database.engine == DatabaseChoice::Engine::kNone) {
        std::fputs("pelerin: no chart page: the station database is turned off (--database none)\n",
                   stderr);
        return;
    }
    if (!mirrored_) {
        std::fprintf(stderr, "pelerin: %s is left as it was: %s\n", page.c_str(),
                     StopRequested ? "the run stopped before the station database was brought "
                                     "into line"
                                   : "the station database is behind");
        return;
    }
    try {
        const std::unique_ptr<StationStore> store = OpenDatabase(Database, SystemName);
        const ChartPageContent content =
            ReadChartContent(*store, SystemKey(SystemName), Tally, clock_.Now());
        CopyChartLibrary(PELERIN_CHART_LIBRARY_DIR, DirectoryOf(page));
        SaveFileAtomically(page, ChartPageHtml(content));
    } catch (const StoreError& error) {
        std::fprintf(stderr, "pelerin: %s is left as it was: %s\n", page.c_str(), error.what());
        NoteOutcome(ExitStatus::kDatabase);
    } catch (const FileError& error) {
        std::fprintf(stderr, "pelerin: %s is left as it was: %s\n", page.c_str(), error.what());
        NoteOutcome(ExitStatus::kIoError);
    }
}

}  // namespace pelerin
