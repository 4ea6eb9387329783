// What the chart page reads from the station database besides the readings: each station's
// health as the last run judged it, and the system's runs with their usual interval.
#include "app/ChartContent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/LineRow.h"
#include "store/SqliteStore.h"
#include "support/TempDir.h"

namespace pelerin {
namespace {

TEST(ChartContent, CarriesEachStationsHealthAndTheRunsOfItsSystem) {
    const TempDir dir;
    const auto store = OpenSqliteStore(dir / "nord.sqlite");
    store->Begin("nord");
    store->AddDirectory("nord", dir.Path());
    for (const char* line : {"K01 0001 14-03 09:30 +1/1/6", "K02 0001 14-03 09:30 +2/1/6"}) {
        store->AddLines(store->Group("nord", dir.Path(), std::string(line, 3)),
                        {ReadLineRow(line, 2026, std::string_view(line, 3))});
    }
    // Hourly scheduled runs, one of another system between them, the latest by hand.
    const int64_t hour = 3600;
    for (const int64_t started : {int64_t{0}, hour, 2 * hour + 300, 3 * hour}) {
        RunRecord run;
        run.system = "nord";
        run.started = 1773482400 + started;
        run.period_seconds = started == 3 * hour ? 0 : hour;
        store->AddRun(run);
        run.system = "syd";
        run.started += 60;
        run.period_seconds = 2 * hour;
        store->AddRun(run);
    }
    StationHealth silent;
    silent.station = "K02";
    silent.silent = true;
    StationHealth gone;
    gone.station = "K09";  // judged once, no line of it in the database
    store->SaveHealth("nord", "2026-03-14 12:00:00", {silent, gone}, HealthSettings{});
    store->Commit();

    const ChartPageContent page = ReadChartContent(*store, "nord", RunTally{},
                                                   {2026, 3, 14, 12, 0, 0}, 1773493200, 1773493260);
    EXPECT_EQ(page.run_started, 1773493200);
    EXPECT_EQ(page.run_ended, 1773493260);
    ASSERT_EQ(page.runs.size(), 4U);
    EXPECT_EQ(page.runs.front().started, 1773482400 + 3 * hour) << "the latest first";
    EXPECT_EQ(page.usual_interval, hour);
    ASSERT_EQ(page.stations.size(), 2U);
    EXPECT_EQ(page.stations[0].code, "K01");
    EXPECT_FALSE(page.stations[0].health) << "no judgment of K01";
    EXPECT_EQ(page.stations[1].code, "K02");
    ASSERT_TRUE(page.stations[1].health);
    EXPECT_TRUE(page.stations[1].health->silent);
}

}  // namespace
}  // namespace pelerin
