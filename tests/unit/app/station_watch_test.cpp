// The run's judgment of its stations from the station database: the clock jumps that only the
// filing saw reach the stations they were found in, and no other; the silent ones in its last
// line.
#include "app/StationWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/LineRow.h"
#include "store/SqliteStore.h"
#include "support/TempDir.h"

namespace pelerin {
namespace {

// The database stays the same for all the rows and only the list of jumped stations changes, so
// the mark must come from that list and not from the stored lines. K09 must neither appear in the
// result nor mark another station, and K01 named twice is marked like K01 named once.
TEST(JudgeStations, AStationIsMarkedForAClockJumpWhenTheRunFoundOneInItsLines) {
    const TempDir dir;
    const auto store = OpenSqliteStore(dir / "nord.sqlite");
    store->Begin("nord");
    store->AddDirectory("nord", dir.Path());
    for (const char* line : {"K01 0001 14-03 09:30 +1/1/6", "K02 0001 14-03 09:30 +2/1/6"}) {
        // The first three characters of the line are its station code, used both for the group and
        // for reading the row.
        store->AddLines(store->Group("nord", dir.Path(), std::string(line, 3)),
                        {ReadLineRow(line, 2026, std::string_view(line, 3))});
    }
    store->Commit();
    const struct {
        const char* legend;
        std::vector<std::string> clock_jumped;
        std::vector<bool> marked;  // K01, K02
    } cases[] = {
        {"no jump in the run", {}, {false, false}},
        {"K02's clock set back", {"K02"}, {false, true}},
        {"a station without a line in the database", {"K09"}, {false, false}},
        {"both, K01 in two transfers of the run", {"K01", "K02", "K01"}, {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const std::vector<StationHealth> stations =
            JudgeStations(*store, "nord", LocalSeconds({2026, 3, 14, 10, 0, 0}), HealthSettings{},
                          c.clock_jumped);
        // Asserted because the checks below index both entries.
        ASSERT_EQ(stations.size(), 2U);
        EXPECT_EQ(stations[0].station, "K01");
        EXPECT_EQ(stations[1].station, "K02");
        EXPECT_EQ((std::vector<bool>{stations[0].clock_jump, stations[1].clock_jump}), c.marked);
    }
}

// The run's last line names a few silent stations and counts many, so it stays one line.
TEST(SilentStations, AFewAreNamedAndManyCounted) {
    constexpr int64_t kHour = 3600;
    constexpr int64_t kDay = 24 * kHour;
    // Puts one reporting station, K00, ahead of the silent ones in every list, so a text that
    // named or counted it would fail, even in the row with none silent.
    const auto stations = [](std::vector<int64_t> silent_for) {
        std::vector<StationHealth> out;
        StationHealth reporting;
        reporting.station = "K00";
        reporting.age_seconds = 600;
        out.push_back(reporting);
        for (const int64_t age : silent_for) {
            StationHealth station;
            // The list already holds K00, so the first silent station gets 1 + 10 and is K11, the
            // next K12.
            station.station = "K" + std::to_string(out.size() + 10);
            station.age_seconds = age;
            station.silent = true;
            out.push_back(station);
        }
        return out;
    };
    // Three are still named and four are counted. A count gives one duration when all are silent
    // equally long, otherwise the shortest and longest whatever their order: 3 days, 7 hours, 225
    // days and 2 days become "7 hours to 225 days". Durations are cut to whole units, so 225 days
    // and an hour reads as 225 days.
    const struct {
        const char* legend;
        std::vector<StationHealth> stations;
        const char* text;
    } cases[] = {
        {"none silent", stations({}), ""},
        {"one", stations({10 * kHour}), "K11 (no line for 10 hours)"},
        {"three, each named", stations({10 * kHour, 3 * kDay, 3 * kDay}),
         "K11 (no line for 10 hours), K12 (no line for 3 days), K13 (no line for 3 days)"},
        {"thirty silent as long", stations(std::vector<int64_t>(30, 225 * kDay + kHour)),
         "30 (no line for 225 days)"},
        {"four of different silences", stations({3 * kDay, 7 * kHour, 225 * kDay, 2 * kDay}),
         "4 (no line for 7 hours to 225 days)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(SilentStations(c.stations), c.text);
    }
}

}  // namespace
}  // namespace pelerin
