/*
 * Checks which texts count as a station code and how the station table looks entries up. Entries
 * are found by exact text, the first match wins, and the order of appending is kept.
 */
#include "decode/StationTable.h"

#include <gtest/gtest.h>

namespace pelerin {
namespace {

TEST(IsStationCode, ThreeDigitsOrUpperCaseLetters) {
    struct Row {
        const char* text;
        bool code;
    };
    // The last text is split in two because the escape \xC6 would otherwise take in the digits 01
    // as well.
    const Row rows[] = {{"K01", true},
                        {"000", true},
                        {"ZZZ", true},
                        {"k01", false},
                        {"K0-", false},
                        {"K0", false},
                        {"K012", false},
                        {"", false},
                        {"K 1", false},
                        {"\xC6"
                         "01",
                         false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(IsStationCode(row.text), row.code);
    }
}

TEST(StationTable, FindsTheFirstExactMatchAndKeepsTableOrder) {
    StationTable table;
    table.Append("K01 ");
    // The reference is held across 1001 further appends, so growth of the table must not move its
    // entries.
    TdataList& first = table.Append("K01");
    table.Append("K01");
    for (int i = 0; i < 1000; ++i) {
        table.Append("S" + std::to_string(i));
    }
    EXPECT_EQ(table.Find("K01"), &first);
    EXPECT_EQ(table.Find("K0"), nullptr);
    EXPECT_EQ(table.Find("K01 "), &table[0]);
    // Three entries come before S0, which puts S999 at index 3 + 999 = 1002.
    EXPECT_EQ(table.Find("S999"), &table[1002]);
    EXPECT_EQ(table[0].StationCode, "K01 ");
    table.Clear();
    EXPECT_EQ(table.Find("K01"), nullptr);
    EXPECT_EQ(table.Count(), 0u);
}

}  // namespace
}  // namespace pelerin
