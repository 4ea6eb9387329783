// Rows of one group with the same time (two different lines of one time and sequence number,
// one line standing in two files) are told apart by a number, n, so that none is lost to the
// key.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/LineRow.h"

namespace pelerin {

// The earliest and latest time of the rows that have one; both empty when none has. The span
// views the rows' own times: it is valid as long as they are.
struct TimeSpan {
    std::string_view first;
    std::string_view last;
};
TimeSpan TimeSpanOf(const std::vector<LineRow>& rows);
TimeSpan TimeSpanOf(const std::vector<LineRow>&& rows) = delete;

// What the group holds already: the highest n of each time within the rows' span, and of the
// rows without a time (-1: none).
struct StoredNumbers {
    std::map<std::string, int32_t, std::less<>> highest;
    int32_t highest_untimed = -1;
};

// Each row's n: one more than the last of its time, stored or given in this call.
std::vector<int32_t> NumberRows(const std::vector<LineRow>& rows, const StoredNumbers& stored);

// The rows that have a time, in the order of their key (time, then n as NumberRows gives it):
// an index takes rows in its own order fastest, and fills its pages.
std::vector<size_t> TimedInKeyOrder(const std::vector<LineRow>& rows);

}  // namespace pelerin
