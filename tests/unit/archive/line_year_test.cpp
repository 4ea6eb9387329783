/*
 * Builds lists of station lines whose text has a day and month but no year, lets DateStationLines
 * date them against a run time and the lines filed before, and compares the years, fault marks and
 * named clock faults with those expected. A table of cases goes through one loop. Two smaller
 * tests take a line with an impossible date through the same call and read single lines with
 * DatedTime once their year is known.
 */
#include "archive/LineYear.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/LineList.h"

namespace pelerin {
namespace {

// Lines of K01 from `from` on, `count` of them `step_minutes` apart, numbered from `sequence`.
void Add(LineList& lines, DateTime from, int count, int sequence, int step_minutes = 60) {
    for (int i = 0; i < count; ++i) {
        const DateTime t = AddSeconds(from, int64_t{i} * step_minutes * 60);
        char line[64];
        // The number runs from 1 to 9999 and starts again at 1: with sequence 9999, i = 0 gives
        // 9998 % 9999 + 1 = 9999 and i = 1 gives 0001. The year in `from` is not written, so the
        // dating has to find it again.
        std::snprintf(line, sizeof line, "K01 %04d %02d-%02d %02d:%02d 0012.3 ",
                      (sequence + i - 1) % 9999 + 1, t.day, t.month, t.hour, t.minute);
        lines.Add(line);
    }
}

FiledLine Filed(DateTime time, int sequence) {
    return FiledLine{true, time, sequence};
}

struct Expected {
    size_t line;  // from 0; a line counted from the end when negative
    int year;
    bool fault;
};

struct DatingCase {
    const char* legend;
    DateTime run;
    // The filed line the transfer follows, whether that line was under a clock fault and, where it
    // was, the last line of the right time: 10 June, true, 9 May for the logger a month ahead.
    StationAnchor anchor;
    // Stretches of hourly lines: from, count, first sequence number.
    std::vector<std::tuple<DateTime, int, int>> stretches;
    std::vector<Expected> expected;
    // The faults named: kind, at, after, how many lines.
    std::vector<ClockFault> faults;
};

TEST(DateStationLines, DatesALoggersLinesAsOneRunAndNamesEveryJumpOfItsClock) {
    // Stands for no earlier line. A jump has as `at` the first line after it and as `after` the
    // line it left, while kAhead has the last line of its stretch and no `after`. In the reset to
    // 1 September five lines run from 00:00 to 04:00, so the jump is at 00:00 and the ahead fault
    // at 04:00.
    const DateTime none;
    const std::vector<DatingCase> cases = {
        {"a logger not read for 13 months: the turn of the year inside the transfer",
         {2027, 6, 15, 12, 0, 0},
         {},
         {{{2026, 5, 10, 0, 0, 0}, 9516, 1}},
         {{0, 2026, false}, {5663, 2026, false}, {5664, 2027, false}, {9515, 2027, false}},
         {}},
        {"a year's lines processed on 21 December: January is of the year before",
         {2026, 12, 21, 12, 0, 0},
         {},
         {{{2025, 12, 21, 0, 0, 0}, 8760, 1}},
         {{0, 2025, false}, {300, 2026, false}, {8759, 2026, false}},
         {}},
        {"a logger not read for exactly a year",
         {2027, 1, 5, 12, 0, 0},
         {},
         {{{2026, 1, 5, 11, 0, 0}, 8761, 1}},
         {{0, 2026, false}, {8760, 2027, false}},
         {}},
        {"three days ahead at the end of December, with no line filed before",
         {2026, 12, 29, 12, 0, 0},
         {},
         {{{2026, 12, 31, 12, 0, 0}, 25, 1}},
         {{0, 2026, true}, {12, 2027, true}, {24, 2027, true}},
         {{ClockFaultKind::kAhead, {2027, 1, 1, 12, 0, 0}, none, 25}}},
        {"the lines run on from the old year's archive into January",
         {2027, 1, 1, 6, 0, 0},
         {Filed({2026, 12, 31, 23, 0, 0}, 100), false, {}},
         {{{2027, 1, 1, 0, 0, 0}, 6, 101}},
         {{0, 2027, false}, {5, 2027, false}},
         {}},
        {"a logger on local time beside a machine on UTC across the turn of the year",
         {2026, 12, 31, 23, 30, 0},
         {Filed({2026, 12, 31, 21, 0, 0}, 10), false, {}},
         {{{2026, 12, 31, 22, 0, 0}, 3, 11}},
         {{0, 2026, false}, {2, 2027, false}},
         {}},
        {"a reset to 1 January in June",
         {2027, 6, 15, 16, 0, 0},
         {Filed({2027, 6, 15, 9, 0, 0}, 100), false, {}},
         {{{2027, 6, 15, 10, 0, 0}, 1, 101}, {{2027, 1, 1, 0, 0, 0}, 6, 102}},
         {{0, 2027, false}, {1, 2027, true}, {6, 2027, true}},
         {{ClockFaultKind::kSetBack, {2027, 1, 1, 0, 0, 0}, {2027, 6, 15, 10, 0, 0}, 6}}},
        {"a reset in March to 1 September: ahead and jumped",
         {2027, 3, 15, 16, 0, 0},
         {Filed({2027, 3, 15, 9, 0, 0}, 500), false, {}},
         {{{2027, 3, 15, 10, 0, 0}, 1, 501}, {{2027, 9, 1, 0, 0, 0}, 5, 502}},
         {{0, 2027, false}, {1, 2027, true}, {5, 2027, true}},
         {{ClockFaultKind::kJumpedForward, {2027, 9, 1, 0, 0, 0}, {2027, 3, 15, 10, 0, 0}, 5},
          {ClockFaultKind::kAhead, {2027, 9, 1, 4, 0, 0}, none, 5}}},
        {"a reset to a date earlier in the same year, between two transfers",
         {2027, 4, 12, 10, 0, 0},
         {Filed({2027, 4, 12, 9, 0, 0}, 200), false, {}},
         {{{2027, 3, 15, 0, 0, 0}, 5, 201}},
         {{0, 2027, true}, {4, 2027, true}},
         {{ClockFaultKind::kSetBack, {2027, 3, 15, 0, 0, 0}, {2027, 4, 12, 9, 0, 0}, 5}}},
        {"a month ahead and set right: the lines run on from the last one of the right time",
         {2027, 5, 11, 12, 0, 0},
         {Filed({2027, 6, 10, 18, 0, 0}, 300), true, Filed({2027, 5, 9, 10, 0, 0}, 266)},
         {{{2027, 5, 10, 19, 0, 0}, 17, 301}},
         {{0, 2027, false}, {16, 2027, false}},
         {}},
        {"still a month ahead: every line is ahead again",
         {2027, 5, 11, 12, 0, 0},
         {Filed({2027, 6, 10, 18, 0, 0}, 300), true, Filed({2027, 5, 9, 10, 0, 0}, 266)},
         {{{2027, 6, 10, 19, 0, 0}, 17, 301}},
         {{0, 2027, true}, {16, 2027, true}},
         {{ClockFaultKind::kAhead, {2027, 6, 11, 11, 0, 0}, none, 17}}},
        {"five and a half months ahead with filed lines to run on from",
         {2027, 6, 10, 12, 0, 0},
         {Filed({2027, 6, 10, 9, 0, 0}, 50), false, {}},
         {{{2027, 6, 10, 10, 0, 0}, 1, 51}, {{2027, 11, 25, 11, 0, 0}, 3, 52}},
         {{0, 2027, false}, {1, 2027, true}, {3, 2027, true}},
         {{ClockFaultKind::kJumpedForward, {2027, 11, 25, 11, 0, 0}, {2027, 6, 10, 10, 0, 0}, 3},
          {ClockFaultKind::kAhead, {2027, 11, 25, 13, 0, 0}, none, 3}}},
        {"a leap forward after which the lines agree with the run is time without records",
         {2027, 6, 20, 12, 0, 0},
         {Filed({2027, 6, 10, 9, 0, 0}, 50), false, {}},
         {{{2027, 6, 20, 10, 0, 0}, 2, 51}},
         {{0, 2027, false}, {1, 2027, false}},
         {}},
        {"three days ahead and set right within the transfer: the lines between are the fault",
         {2027, 5, 20, 12, 0, 0},
         {Filed({2027, 5, 10, 9, 0, 0}, 50), false, {}},
         {{{2027, 5, 10, 10, 0, 0}, 2, 51},
          {{2027, 5, 13, 12, 0, 0}, 3, 53},
          {{2027, 5, 10, 14, 0, 0}, 3, 56}},
         {{1, 2027, false}, {2, 2027, true}, {4, 2027, true}, {5, 2027, false}},
         {{ClockFaultKind::kJumpedForward, {2027, 5, 13, 12, 0, 0}, {2027, 5, 10, 11, 0, 0}, 3}}},
        {"a transfer fetched again from a month filed before runs past the last filed line",
         {2027, 4, 2, 12, 0, 0},
         {Filed({2027, 4, 2, 9, 0, 0}, 200), false, {}},
         {{{2027, 3, 30, 0, 0, 0}, 60, 130}},
         {{0, 2027, false}, {59, 2027, false}},
         {}},
        {"a transfer fetched again repeats the line it runs on from",
         {2027, 1, 2, 6, 0, 0},
         {Filed({2026, 12, 31, 23, 0, 0}, 100), false, {}},
         {{{2026, 12, 31, 23, 0, 0}, 3, 100}},
         {{0, 2026, false}, {2, 2027, false}},
         {}},
    };
    for (const DatingCase& c : cases) {
        SCOPED_TRACE(c.legend);
        LineList lines;
        // The stretches go into one list, so the expected indexes count on across them: with
        // stretches of 2, 3 and 3 lines, index 2 is the first line ahead and 5 the first one set
        // right.
        for (const auto& [from, count, sequence] : c.stretches) {
            Add(lines, from, count, sequence);
        }
        std::vector<ClockFault> faults;
        // The run time goes in with three hours in seconds. In the case of the logger on local
        // time the last line, 00:00 on 1 January, is 30 minutes past the run at 23:30, and still
        // no fault is expected.
        const LineTags tags =
            DateStationLines(lines.Lines(), {c.run, 3 * 60 * 60}, c.anchor, faults);
        // Has to stop on a mismatch, since tags are indexed by position below. An ASSERT leaves
        // the whole test, so the cases after a failing one don't run.
        ASSERT_EQ(tags.size(), lines.Count());
        for (const Expected& e : c.expected) {
            SCOPED_TRACE("line " + std::string(lines.Get(e.line)));
            EXPECT_EQ(tags[e.line].year, e.year);
            EXPECT_EQ(tags[e.line].fault, e.fault);
        }
        ASSERT_EQ(faults.size(), c.faults.size());
        // Compared by position, so the order counts: a stretch that jumped and is also ahead names
        // the jump first.
        for (size_t i = 0; i < faults.size(); ++i) {
            EXPECT_EQ(faults[i].kind, c.faults[i].kind) << i;
            EXPECT_EQ(FormatDateTime(faults[i].at), FormatDateTime(c.faults[i].at)) << i;
            EXPECT_EQ(faults[i].after, c.faults[i].after) << i;
            EXPECT_EQ(faults[i].lines, c.faults[i].lines) << i;
        }
    }
}

TEST(DateStationLines, ALineThatCannotBeReadGoesWithTheLineBeforeIt) {
    LineList lines;
    lines.Add("K01 0001 31-12 23:00 0012.3 ");
    lines.Add("K01 0002 32-12 23:30 0012.3 ");
    lines.Add("K01 0003 01-01 00:00 0012.3 ");
    std::vector<ClockFault> faults;
    const LineTags tags =
        DateStationLines(lines.Lines(), {{2027, 1, 1, 6, 0, 0}, 3 * 60 * 60}, {}, faults);
    EXPECT_EQ(tags[1].year, 2026);
    EXPECT_EQ(tags[2].year, 2027);
    EXPECT_TRUE(faults.empty());
}

// 2027 has no 29 February, so the day becomes 1 March, while the leap year 2028 keeps it. Seconds
// may be absent and then come out as 0. A day that no year has, such as 31 April, and a line too
// short to hold a date both return false.
TEST(DatedTime, ReadsTheLineInTheYearGivenAndTakesA29FebruaryWithoutOneAs1March) {
    DateTime t;
    ASSERT_TRUE(DatedTime("K01 0001 29-02 10:00:30 0012.3 ", 2027, t));
    EXPECT_EQ(t, (DateTime{2027, 3, 1, 10, 0, 30}));
    ASSERT_TRUE(DatedTime("K01 0001 29-02 10:00 0012.3 ", 2028, t));
    EXPECT_EQ(t, (DateTime{2028, 2, 29, 10, 0, 0}));
    EXPECT_FALSE(DatedTime("K01 0001 31-04 10:00 0012.3 ", 2028, t));
    EXPECT_FALSE(DatedTime("K01", 2028, t));
}

}  // namespace
}  // namespace pelerin
