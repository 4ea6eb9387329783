// The run's judgment of its stations from the station database: the clock jumps that only the
// filing saw reach the stations they were found in, and no other.
#include "app/StationWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/LineRow.h"
#include "store/SqliteStore.h"
#include "support/TempDir.h"

namespace pelerin {
namespace {

TEST(JudgeStations, AStationIsMarkedForAClockJumpWhenTheRunFoundOneInItsLines) {
    const TempDir dir;
    const auto store = OpenSqliteStore(dir / "nord.sqlite");
    store->Begin("nord");
    store->AddDirectory("nord", dir.Path());
    for (const char* line : {"K01 0001 14-03 09:30 +1/1/6", "K02 0001 14-03 09:30 +2/1/6"}) {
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
        const std::vector<StationHealth> stations = JudgeStations(
            *store, "nord", {2026, 3, 14, 10, 0, 0}, HealthSettings{}, c.clock_jumped);
        ASSERT_EQ(stations.size(), 2U);
        EXPECT_EQ(stations[0].station, "K01");
        EXPECT_EQ(stations[1].station, "K02");
        EXPECT_EQ((std::vector<bool>{stations[0].clock_jump, stations[1].clock_jump}), c.marked);
    }
}

}  // namespace
}  // namespace pelerin
