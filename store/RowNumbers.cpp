/*
 * Numbers rows that share a time so that their keys stay distinct, continuing from what the group
 * already stores. The span of the rows' times tells which stored numbers matter; numbering then
 * follows the order of the rows, and the key order relies on that same order. Times are compared
 * as text, through views into the rows.
 */
#include "store/RowNumbers.h"

#include <algorithm>
#include <unordered_map>

namespace pelerin {

namespace {

// A time missing from the stored numbers starts at 0, so they must cover the whole span of the
// rows, or a new row could take a key already in use.
int32_t FirstFree(const StoredNumbers& stored, std::string_view time) {
    const auto found = stored.highest.find(time);
    return found == stored.highest.end() ? 0 : found->second + 1;
}

}  // namespace

TimeSpan TimeSpanOf(const std::vector<LineRow>& rows) {
    TimeSpan span;
    for (const LineRow& row : rows) {
        if (!row.timed) {
            continue;
        }
        const std::string_view time = row.Time();
        if (span.first.empty() || time < span.first) {
            span.first = time;
        }
        if (span.last.empty() || time > span.last) {
            span.last = time;
        }
    }
    return span;
}

std::vector<int32_t> NumberRows(const std::vector<LineRow>& rows, const StoredNumbers& stored) {
    std::vector<int32_t> numbers(rows.size());
    int32_t untimed = stored.highest_untimed;
    // Files hold their lines in time order nearly always: the rows of a time then stand together
    // and need no table.
    bool in_order = true;
    std::string_view before;
    for (const LineRow& row : rows) {
        if (row.timed) {
            // Equal times count as in order; a single step back sends all the rows through the
            // table.
            in_order = in_order && row.Time() >= before;
            before = row.Time();
        }
    }
    std::unordered_map<std::string_view, int32_t> next;
    std::string_view last_time;
    int32_t last_number = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const LineRow& row = rows[i];
        if (!row.timed) {
            numbers[i] = ++untimed;
        } else if (in_order) {
            const std::string_view time = row.Time();
            // With 2 stored as the highest for a time, three rows of it get 3, 4 and 5. An untimed
            // row between them does not break the run, as it leaves last_time alone.
            last_number =
                !last_time.empty() && time == last_time ? last_number + 1 : FirstFree(stored, time);
            last_time = time;
            numbers[i] = last_number;
        } else {
            const auto [at, made] = next.try_emplace(row.Time(), 0);
            if (made) {
                at->second = FirstFree(stored, row.Time());
            }
            // The table holds the next free number, so the row takes it and the entry moves on by
            // one.
            numbers[i] = at->second++;
        }
    }
    return numbers;
}

std::vector<size_t> TimedInKeyOrder(const std::vector<LineRow>& rows) {
    std::vector<size_t> order;
    order.reserve(rows.size());
    bool in_order = true;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].timed) {
            in_order = in_order && (order.empty() || rows[order.back()].Time() <= rows[i].Time());
            // The result holds indexes into rows, which stay where they are.
            order.push_back(i);
        }
    }
    if (!in_order) {
        // Stable: rows of one time keep the order in which they were numbered.
        std::stable_sort(order.begin(), order.end(),
                         [&rows](size_t a, size_t b) { return rows[a].Time() < rows[b].Time(); });
    }
    return order;
}

}  // namespace pelerin
