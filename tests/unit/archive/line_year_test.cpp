/*
 * Checks how a line that gives only day and month gets its year from the time of the run.
 * RecordedYear and YearRule answer the same question and are tested against the same rows.
 * AheadCheck builds on such dates to find lines later than a given limit, as a logger clock
 * running fast produces.
 */
#include "archive/LineYear.h"

#include <gtest/gtest.h>

namespace pelerin {
namespace {

// A line of K01 on day-month "dd-mm" at hh:mm.
std::string L(const char* day_month, const char* time = "12:00") {
    // The sequence number is always 0001, as only the date and time matter here.
    return std::string("K01 0001 ") + day_month + " " + time + " 0012.3 ";
}

TEST(RecordedYear, TakesTheLatestYearThatPutsTheLineNoMoreThanAMonthAfterTheRun) {
    struct Case {
        const char* legend;
        DateTime run;
        std::string line;
        int year;
    };
    // With a run on 15-12-2026 at 00:00, a line of 15-01 at 12:00 is still 2027, so the hours do
    // not tip it over, while 16-01 falls back to 2026. "29-02" gets 2027 from a run on 01-03-2027
    // although that year has no such day.
    const Case cases[] = {
        {"a line of the run's own day", {2026, 6, 15, 12, 0, 0}, L("15-06"), 2026},
        {"a line of eleven months back", {2026, 6, 15, 12, 0, 0}, L("17-07"), 2025},
        {"December lines at the first run of January", {2027, 1, 2, 6, 0, 0}, L("31-12"), 2026},
        {"January lines at the first run of January", {2027, 1, 2, 6, 0, 0}, L("01-01"), 2027},
        {"a logger three days ahead at the end of December",
         {2026, 12, 29, 12, 0, 0},
         L("01-01"),
         2027},
        {"a month ahead is still ahead", {2026, 12, 15, 0, 0, 0}, L("15-01"), 2027},
        {"more than a month ahead is the year before", {2026, 12, 15, 0, 0, 0}, L("16-01"), 2026},
        {"March at a January run is last year's", {2027, 1, 2, 6, 0, 0}, L("01-03"), 2026},
        {"29 February of a leap year", {2028, 3, 1, 0, 0, 0}, L("29-02"), 2028},
        {"29 February read in a year without one", {2027, 3, 1, 0, 0, 0}, L("29-02"), 2027},
        {"a line without seconds or with them",
         {2026, 6, 15, 0, 0, 0},
         "K01 0001 15-06 10:00:30 0012.3 ",
         2026},
        {"a date that cannot be read", {2026, 6, 15, 0, 0, 0}, L("31-04"), 1},
        {"no date at all", {2026, 6, 15, 0, 0, 0}, "K01", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // The last argument is what comes back when no date can be read. Year 1 cannot be mistaken
        // for a year worked out from these runs.
        EXPECT_EQ(RecordedYear(c.line, c.run, 1), c.year);
        // The rule is set up once for a run and then asked line by line; it has to agree with the
        // single call.
        EXPECT_EQ(YearRule(c.run).YearOf(c.line, 1), c.year);
    }
}

TEST(AheadCheck, FindsTheLinesDatedAfterTheLimitAndNoOthers) {
    const DateTime run{2026, 12, 29, 12, 0, 0};
    // The limit is 12:00 plus three hours. A line at 15:00 exactly is still within it, one at
    // 15:01 is ahead.
    const AheadCheck check(run, AddSeconds(run, 3 * 60 * 60));
    struct Case {
        const char* legend;
        std::string line;
        bool ahead;
    };
    // The year is settled first. "30-12" is the day after this run and so ahead, while "30-01"
    // would be over a month away in 2027, counts as January 2026 and is not.
    const Case cases[] = {
        {"before the run", L("29-12", "11:50"), false},
        {"within the margin", L("29-12", "15:00"), false},
        {"a minute past the margin", L("29-12", "15:01"), true},
        {"in the next year", L("01-01", "12:00"), true},
        {"a December of the year before", L("30-12", "12:00"), true},
        {"eleven months back", L("30-01", "12:00"), false},
        {"unreadable", L("32-12"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        DateTime when;
        EXPECT_EQ(check.IsAhead(c.line, when), c.ahead);
    }
    DateTime when;
    ASSERT_TRUE(check.IsAhead(L("01-01", "12:00"), when));
    // The date handed back carries the year that was worked out. The outer parentheses keep the
    // macro from splitting the braces at their commas.
    EXPECT_EQ(when, (DateTime{2027, 1, 1, 12, 0, 0}));
}

}  // namespace
}  // namespace pelerin
