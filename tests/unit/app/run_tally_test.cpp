// What a run tells the chart page of each station: its lines, the lines refused in its name
// and its remarks, over every pass of the run.
#include "app/RunTally.h"

#include <gtest/gtest.h>

namespace pelerin {
namespace {

TEST(RunTally, CountsEachStationsLinesRefusalsAndRemarksInTableOrder) {
    StationTable table;
    table.Append("K02").Add("K02 0001 14-03 09:30 0001.0 ");
    table.Append("K01");
    table.Append(">AB").Add(">AB 0001 14-03 09:30 0001.0 ");
    const LineList refused = {
        "<K01 0001 31-02 09:30 0001.0 ",  // a date that does not exist: with its marker
        ">K01 0002 31-02 09:40 0001.0 ",
        "K01 0003 14-03 09:30 0001.0 ",   // a repeat: without it
        "K09 0001 14-03 09:30 0001.0 ",   // a station of no table
        ">>AB 0002 31-02 09:30 0001.0 ",  // a code that begins like a marker
        ">AB 0003 14-03 09:30 0001.0 0",
    };
    RunTally tally;
    EXPECT_FALSE(tally.Filed());
    tally.TakeStations(table, refused);
    tally.TakeRemarks("K02", LineList{"Hul i data     : 1  09:30 - 3  09:50", "Genstart"});
    // A second pass of the same run adds to the first.
    StationTable again;
    again.Append("K01").Add("K01 0004 14-03 10:00 0001.0 ");
    tally.TakeStations(again, LineList{});
    tally.TakeRemarks("K01", LineList{"Data dublet  K01 0004 14-03 10:00 0001.0 "});

    ASSERT_TRUE(tally.Filed());
    const auto& stations = tally.Stations();
    ASSERT_EQ(stations.size(), 3U);
    const struct {
        const char* code;
        bool in_transfer;
        size_t filed, refused, remarks;
    } expected[] = {{"K02", true, 1, 0, 2}, {"K01", true, 1, 3, 1}, {">AB", true, 1, 2, 0}};
    for (size_t i = 0; i < stations.size(); ++i) {
        SCOPED_TRACE(expected[i].code);
        EXPECT_EQ(stations[i].code, expected[i].code);
        EXPECT_EQ(stations[i].in_transfer, expected[i].in_transfer);
        EXPECT_EQ(stations[i].counts.filed, expected[i].filed);
        EXPECT_EQ(stations[i].counts.refused, expected[i].refused);
        EXPECT_EQ(stations[i].counts.remarks, expected[i].remarks);
    }
}

}  // namespace
}  // namespace pelerin
