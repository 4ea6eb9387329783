#include "store/RowNumbers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pelerin {
namespace {

// Rows of the given times, "" for a row without one.
std::vector<LineRow> RowsAt(const std::vector<std::string>& times) {
    std::vector<LineRow> rows(times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        rows[i].timed = !times[i].empty();
        std::copy(times[i].begin(), times[i].end(), rows[i].time.begin());
    }
    return rows;
}

const std::string kTen = "2026-03-14 10:00:00";
const std::string kEleven = "2026-03-14 11:00:00";

// No two rows of a group may share time and n: lines of one time (two different lines of one
// time and sequence number, a line standing in two files) and lines without a time all stay.
TEST(RowNumbers, RowsOfOneTimeAreToldApartAfterThoseStored) {
    const struct {
        const char* legend;
        std::vector<std::string> times;
        std::vector<std::pair<std::string, int32_t>> highest;  // what the group holds
        int32_t highest_untimed;
        std::vector<int32_t> numbers;
        std::vector<size_t> order;  // of the rows with a time, by time and n
    } cases[] = {
        {"times in order, one twice", {kTen, kTen, kEleven}, {}, -1, {0, 1, 0}, {0, 1, 2}},
        {"a time again after another", {kTen, kEleven, kTen}, {}, -1, {0, 0, 1}, {0, 2, 1}},
        {"after what the group holds", {kTen, kEleven}, {{kTen, 2}}, -1, {3, 0}, {0, 1}},
        {"rows without a time after those stored", {"", kTen, ""}, {}, 4, {5, 0, 6}, {1}},
        {"out of order, a time stored",
         {kEleven, kTen, kEleven},
         {{kEleven, 0}},
         -1,
         {1, 0, 2},
         {1, 0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const std::vector<LineRow> rows = RowsAt(c.times);
        StoredNumbers stored;
        stored.highest.insert(c.highest.begin(), c.highest.end());
        stored.highest_untimed = c.highest_untimed;
        EXPECT_EQ(NumberRows(rows, stored), c.numbers);
        EXPECT_EQ(TimedInKeyOrder(rows), c.order);
    }
}

TEST(RowNumbers, TheSpanIsOfTheRowsThatHaveATime) {
    // The span views the rows' own times, so the rows outlive it.
    const std::vector<LineRow> rows = RowsAt({kEleven, "", kTen});
    const TimeSpan span = TimeSpanOf(rows);
    EXPECT_EQ(span.first, kTen);
    EXPECT_EQ(span.last, kEleven);
    const std::vector<LineRow> untimed = RowsAt({""});
    EXPECT_TRUE(TimeSpanOf(untimed).first.empty());
}

}  // namespace
}  // namespace pelerin
